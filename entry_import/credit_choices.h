#pragma once
// The credit choices of the import screen: which taxes of the invoice the company takes as
// credit ("Recalcular" over the ICMS, PIS and COFINS boxes), whether the goods move stock, the
// own-use treatment ("Uso Consumo") and copying each item's NCM into its ERP product.
// They work by zeroing fields of the work tables; only reading the XML again restores them.
#include <string_view>

namespace entry_import {

class TfrmImportacaoXML;

// Any of the four boxes changed: the hint, once per run.
void creditBoxChanged(TfrmImportacaoXML& f);
void btnRecalcularClick(TfrmImportacaoXML& f);
void zeraICMS(TfrmImportacaoXML& f);
void zeraCOFINS(TfrmImportacaoXML& f);
void zeraPIS(TfrmImportacaoXML& f);
void btnConsumoClick(TfrmImportacaoXML& f);
void zeraTudo(TfrmImportacaoXML& f);
void btnAssociarNCMClick(TfrmImportacaoXML& f);

// Adds the credit boxes to the group "Aproveitar Crédito:" and hangs the handlers above.
void attachCreditChoiceHandlers(TfrmImportacaoXML& f);

inline constexpr std::string_view kMsgDicaRecalcular = "Click no botão Recaular para efetuar os novos cálculos!";
inline constexpr std::string_view kMsgAlteracoesOk = "Alterações realizadas com sucesso!";
inline constexpr std::string_view kMsgNcmOk = "NCM associados com sucesso!";
inline constexpr std::string_view kMsgAssocieProdutos = "Favor associar os produtos!";

}  // namespace entry_import
