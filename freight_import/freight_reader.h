#pragma once
// The NF-e reader of the CT-e screen, `carregaxml`: reads one NF-e file (sArquivo, or the file
// chosen in the open dialog) as a load of the CT-e being prepared. It checks that the NF-e may
// be carried (not in this CT-e yet, not on an issued CT-e, carried by this company unless the
// person accepts, same parties as the CT-e's other NF-es), identifies or registers sender and
// recipient as clients, registers a new predominant CFOP and proposes the CT-e's movement type,
// salesman, carrier and freight value.
//
// The file is read and checked whole before anything changes: every number, and every value the
// ERP's books must not hold (nfe::validateInvoice; codes longer than their field), refused with
// the element and its value in the message. The NF-e list, the item list and the running totals
// change only when the file is accepted, at the very end, so a file refused or failing at any
// step leaves them exactly as they were. Errors propagate to the calling handler, which treats a
// refused file as an unreadable one.
#include <string>
#include <string_view>
#include <vector>

#include "freight_import/cte_lists.h"
#include "nfe/nfe_document.h"

namespace freight_import {

class TfrmImportacaoNFeCTe;

void carregaxml(TfrmImportacaoNFeCTe& f);

// What the reader takes from one file, every number already converted, so that a file that
// cannot be read fails before anything changes.
struct Load {
    nfe::Invoice invoice;
    std::string chave, data, serie, numero;
    std::string carrierCnpj;  // empty when the carrier has none (or only a CPF)
    double vProd = 0, vNF = 0;
    double pesoB = 0, pesoL = 0, qVol = 0;
    std::string esp, marca, placa;
    std::vector<ProdutoCte> items;
    double quantidade = 0;
    std::string cfopPredominante;  // dotted
};

// Reads and checks the file whole; throws nfe::NfeError (a value it cannot take or must not
// hold) or store::StoreError.
Load readLoad(const std::string& path);

// Messages, exact.
inline constexpr std::string_view kMsgXmlJaImportado = "XML já importado para geração do CTe.";
inline constexpr std::string_view kMsgCteEmitido = "Conhecimento já emitido para esta NFe.  \r\rNúmero do CRTC: ";
inline constexpr std::string_view kMsgCteCancelado =
    "Conhecimento já emitido para esta NFe.  \r\rCRTC Cancelado - Número: ";
inline constexpr std::string_view kMsgSerie = " Série: ";
inline constexpr std::string_view kMsgTransportadorDiferente =
    "CNPJ do Transportador no XML diferente dos dados da empresa! Deseja Importá-lo?";
inline constexpr std::string_view kMsgRemetenteDiferente = "CNPJ do Remetente deve ser iguais em todos os XML!";
inline constexpr std::string_view kMsgDestinatarioDiferente = "CNPJ do Destinatário deve ser iguais em todos os XML!";
// The counter could not be taken: the party is left unregistered and the reading goes on.
inline constexpr std::string_view kMsgClienteSemCodigo =
    "O cliente não foi cadastrado: não foi possível obter o próximo código em SICHAVES.";

}  // namespace freight_import
