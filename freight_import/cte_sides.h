#pragma once
// The two sides of a CT-e on the screen, the sender (the NF-e's issuer) and the recipient: their
// boxes and their words, so the reader and the checks treat both alike.
#include <string_view>

#include "freight_import/cte_screen_model.h"

namespace freight_import {

struct Side {
    const char* code;    // client code box
    const char* name;
    const char* city;
    const char* state;
    const char* status;
    const char* rate;    // state/rate box
    std::string_view askRegister;
    std::string_view askRate;
    const char* rateCondition;  // the state/rate search's condition before the quoted state
    std::string_view cnpjDiffers;
    std::string_view cpfDiffers;
    std::string_view rateUnknown;
    std::string_view rateOtherState;
};

inline constexpr Side kSender = {
    Cte::kBtnCodRemetente,
    Cte::kEdtNomeRemetente,
    Cte::kEdtCidadeRemetente,
    Cte::kEdtUFRemetente,
    Cte::kEdtStatusRem,
    Cte::kBtnEstRemetente,
    "Remetente não encontrado. Deseja cadastrá-lo?",
    "Favor informar Alíquota/Estado do Remetente!",
    "  UF_EST = ",
    "CNPJ do Remetente no XML diferente do Remetente informado!",
    "CPF do Remetente no XML diferente do Remetente informado!",
    "Alíquota/Estado do Remetente não cadastrado!",
    "Alíquota do Estado diferente do Estado do Remetente!",
};

inline constexpr Side kRecipient = {
    Cte::kBtnCodDest,
    Cte::kEdtNomeDest,
    Cte::kEdtCidadeDest,
    Cte::kEdtUFDest,
    Cte::kEdtStatusDest,
    Cte::kBtnEstDestinatario,
    "Destinatário não encontrado. Deseja cadastrá-lo?",
    "Favor informar Alíquota/Estado do Destinatário!",
    " UF_EST = ",
    "CNPJ do Destinatário no XML diferente do Destinatário informado!",
    "CPF do Destinatário no XML diferente do Destinatário informado!",
    "Alíquota/Estado do Destinatário não cadastrado!",
    "Alíquota do Estado diferente do Estado do Destinatário!",
};

}  // namespace freight_import
