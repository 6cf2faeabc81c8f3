#pragma once
// The NF-e reader of the import screen, `carregaxml`: reads the file named by the label
// cxLabel2 into the work tables (one XDADOS row, one XITEM row per item), matches or registers
// the issuer as an ERP supplier, fills the screen's supplier and date boxes, takes each item's
// remembered association and proposes a movement type.
//
// The whole document is read and checked (required elements, numbers, dates) before any table
// is written, so a file that cannot be read leaves the work tables empty and no ERP table
// changed. Errors propagate: the caller (btnXMLClick) shows them after its own words.
#include <string_view>

namespace entry_import {

class TfrmImportacaoXML;

void carregaxml(TfrmImportacaoXML& f);

// Messages, exact.
inline constexpr std::string_view kMsgDestinatarioDiferente =
    "Destinatário no XML diferente dos dados da empresa!\r\n \r\nDeseja Importá-lo?";
inline constexpr std::string_view kMsgFornecedorNaoCadastrado = "Fornecedor não cadastrado. Deseja cadastrá-lo?";
inline constexpr std::string_view kMsgFornecedorOcupado =
    "Existe usuário cadastrando/alterando Fornecedor, Tente mais tarde!";
inline constexpr std::string_view kMsgCadastrarEstadoAliquota = "Favor cadastrar um Estado/Alíquota para o estado ";

}  // namespace entry_import
