#pragma once
// The import screen's own handlers beyond the window's life: choosing and reading a file
// (with the remembered folder), the supplier box and its search, the branch box and its search,
// the state/rate box, the entry date, Enter moving to the next box, and the item grid.
#include <string>
#include <string_view>

namespace entry_import {

class TfrmImportacaoXML;

void btnXMLClick(TfrmImportacaoXML& f);
// Reads a file fetched from the portal as the portal import does: the proposed movement type
// waits for the box to be left, the branch box is neither filled nor enabled, the file label is
// hidden and the remembered folder is kept. Errors are shown as a file read's are.
void carregaArquivoSite(TfrmImportacaoXML& f, const std::string& path);

// Reads a file handed over by another window (the inbox) as a file chosen in the open-file
// dialog is read.
void carregaArquivoEscolhido(TfrmImportacaoXML& f, const std::string& path);

// The inbox window, opened by btnCaixaNFe and F6; main registers it (the inbox is a folder of
// its own, built on this one). Without one the button stays hidden.
using InboxOpener = void (*)(TfrmImportacaoXML& f);
void registerInboxOpener(InboxOpener opener);

void btnCodForExit(TfrmImportacaoXML& f);
void btnCodForPropertiesButtonClick(TfrmImportacaoXML& f);
void btnFilialExit(TfrmImportacaoXML& f);
void btnFilialPropertiesButtonClick(TfrmImportacaoXML& f);
void btnAliqFornecedorExit(TfrmImportacaoXML& f);
void btnAliqFornecedorPropertiesButtonClick(TfrmImportacaoXML& f);
void edtDataExit(TfrmImportacaoXML& f);

// Enter or a double-click on an item row: the XITEM row of the grid's current row is put in
// edit state and handed to the product association dialog, which ends that state itself.
// Tests may register another dialog; nullptr brings back the association dialog.
using ItemDialog = void (*)(TfrmImportacaoXML& f);
void registerItemDialog(ItemDialog dialog);
void abreItemDaGrade(TfrmImportacaoXML& f);

void attachScreenHandlers(TfrmImportacaoXML& f);

inline constexpr std::string_view kMsgErroAbrirXml = " Erro ao abrir o Arquivo XML \r";
inline constexpr std::string_view kEmptyGridWaiting = "Aguarde, arquivo XML sendo importado...";
inline constexpr std::string_view kMsgInformeFornecedor = "Favor informar o Fornecedor!";
inline constexpr std::string_view kMsgFornecedorNaoExiste = "Código do Fornecedor não cadastrado!";
inline constexpr std::string_view kMsgCnpjDiferente = "CNPJ do Fornecedor diferente do arquivo XML!";
inline constexpr std::string_view kMsgCpfDiferente = "CPF do Fornecedor diferente do arquivo XML!";
inline constexpr std::string_view kMsgFilialNaoCadastrada = "Filial não Cadastrada no sistema!";
inline constexpr std::string_view kMsgAliquotaNaoCadastrada = "Alíquota/Estado do Fornecedor não cadastrado!";
inline constexpr std::string_view kMsgAliquotaOutroEstado = "Alíquota do Estado diferente do Estado do Fornecedor!";

}  // namespace entry_import
