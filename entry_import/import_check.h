#pragma once
// "Impor&tar": the import check and hand-off. Validates the NF-e on the screen against the ERP's
// books (dates, supplier, entries already posted, associations, entry types, CFOPs), completes
// the header, remembers the final CFOPs in the associations, sends the recipient's confirmation,
// archives the XML under its access key and closes the program, leaving the work tables for the
// ERP to post.
#include <string_view>

namespace entry_import {

class TfrmImportacaoXML;

void btnImportarClick(TfrmImportacaoXML& f);
// The checks of Impor&tar up to the confirmation: the boxes, the entries already posted (which
// end the program), the base differences, associations, entry types, the header completion, the
// associations' CFOPs and the CFOP checks. True when the import may go on; otherwise the
// person has been told why. Errors propagate.
bool verificaImportacao(TfrmImportacaoXML& f);
void attachImportCheckHandlers(TfrmImportacaoXML& f);
// Deletes the file of a portal import (a downloaded temporary file); a chosen file is kept.
void removeDownloadedFile(TfrmImportacaoXML& f);

// Messages, exact.
inline constexpr std::string_view kMsgDataEntradaInferior = "Data de Entrada inferior a Data de Emissão!";
inline constexpr std::string_view kMsgNotaJaImportada = "Nota Fiscal já importada!\r\nLançamento ";
inline constexpr std::string_view kMsgNumeroJaLancado =
    "Nota Fiscal já importada!\r\nNumero Nota Fiscal já se encontra nos lançamento!\rLançamento ";
inline constexpr std::string_view kMsgImportacaoCancelada = "Importação CANCELADA!";
inline constexpr std::string_view kMsgDiferencaBase =
    "Diferença na Base de Cálculo do PIS/COFINS nos produtos do arquivo XML:";
inline constexpr std::string_view kMsgVerifiqueTags = "Verifique as tags <vOutro> e <vProd> dos produtos no arquivo XML.";
inline constexpr std::string_view kMsgAssocieTodosProdutos = "Favor associar todos os produtos antes de importar o XML!";
inline constexpr std::string_view kMsgInformeTipoLancamento =
    "Favor informar o Tipo de Lançamento Contábil em todos dos produtos!";
inline constexpr std::string_view kMsgCadastreCfop = "Importação XML não realizada!\r\rFavor cadastrar o CFOP: ";
inline constexpr std::string_view kMsgCfopEstado =
    "Importação XML não realizada!\r\rCFOP dos produtos diferente do Estado do Fornecedor.";

}  // namespace entry_import
