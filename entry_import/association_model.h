#pragma once
// The product association dialog TfrmAssociaCod: ties the current XITEM row to an ERP product
// and remembers the tie in SIFPROD for the supplier's later invoices. The row stays in edit
// state while the dialog is open: confirming posts it, "&Fechar" or Esc cancels every change
// made here. It also writes the XML's NCM, the barcode and a sale price into the product, and
// opens the registration of a new product prefilled from the row.
//
// Glossary of the controls (the screen's names):
//   edtCodProduto product code (F8 searches), edtNomeProduto its description, edtCFOP entry
//   CFOP (F8), edtDBTipoLanc accounting entry type (F8) with edtDescTipoLanc beside it,
//   cxDBTextEdit5/cxDBTextEdit1 the XML's code and description, edtNCM, edtUN, edtCSSON,
//   edtCODBAR, edtPrecoVenda sale price, edtNumeroOrig original number; cxDBCurrencyEdit4
//   quantity, 16/18 PIS rate/CST, 21/23 COFINS rate/CST; the other cxDBCurrencyEdit boxes show
//   the taxes read-only. Buttons: btnNCM, btnGravarEAN, btn1 (price), btnCadastrarProduto,
//   eBitBtn24 confirm, eBitBtn25 close.
#include <map>
#include <string>

#include "ui/form_model.h"

namespace store {
class DbfTable;
}
namespace startup {
class TDM1;
}

namespace entry_import {

class TfrmImportacaoXML;

class TfrmAssociaCod : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Associação produto do XML ao produto do Norvix";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: edt... a text box (edtCodProduto, edtCFOP and edtDBTipoLanc: F8 searches);
    // cxDBTextEdit.../cxDBCurrencyEdit... a box over a field of the row; grp... a group; btn...
    // and eBitBtn... a button.
    static constexpr const char* kEdtCodProduto = "edtCodProduto";
    static constexpr const char* kEdtNomeProduto = "edtNomeProduto";
    static constexpr const char* kEdtCFOP = "edtCFOP";
    static constexpr const char* kEdtDBTipoLanc = "edtDBTipoLanc";
    static constexpr const char* kEdtDescTipoLanc = "edtDescTipoLanc";
    static constexpr const char* kCxDBTextEdit5 = "cxDBTextEdit5";
    static constexpr const char* kCxDBTextEdit1 = "cxDBTextEdit1";
    static constexpr const char* kEdtNCM = "edtNCM";
    static constexpr const char* kEdtUN = "edtUN";
    static constexpr const char* kEdtCSSON = "edtCSSON";
    static constexpr const char* kEdtCODBAR = "edtCODBAR";
    static constexpr const char* kGrpICMS = "grpICMS";
    static constexpr const char* kGrpValores = "grpValores";
    static constexpr const char* kGrpIPI = "grpIPI";
    static constexpr const char* kGrpICMSST = "grpICMSST";
    static constexpr const char* kGrpPIS = "grpPIS";
    static constexpr const char* kGrpCOFINS = "grpCOFINS";
    static constexpr const char* kCxDBCurrencyEdit1 = "cxDBCurrencyEdit1";
    static constexpr const char* kCxDBCurrencyEdit2 = "cxDBCurrencyEdit2";
    static constexpr const char* kCxDBCurrencyEdit3 = "cxDBCurrencyEdit3";
    static constexpr const char* kCxDBCurrencyEdit5 = "cxDBCurrencyEdit5";
    static constexpr const char* kCxDBCurrencyEdit6 = "cxDBCurrencyEdit6";
    static constexpr const char* kCxDBCurrencyEdit4 = "cxDBCurrencyEdit4";
    static constexpr const char* kCxDBCurrencyEdit7 = "cxDBCurrencyEdit7";
    static constexpr const char* kCxDBCurrencyEdit8 = "cxDBCurrencyEdit8";
    static constexpr const char* kCxDBCurrencyEdit9 = "cxDBCurrencyEdit9";
    static constexpr const char* kCxDBCurrencyEdit10 = "cxDBCurrencyEdit10";
    static constexpr const char* kCxDBCurrencyEdit11 = "cxDBCurrencyEdit11";
    static constexpr const char* kCxDBCurrencyEdit12 = "cxDBCurrencyEdit12";
    static constexpr const char* kCxDBCurrencyEdit13 = "cxDBCurrencyEdit13";
    static constexpr const char* kCxDBCurrencyEdit14 = "cxDBCurrencyEdit14";
    static constexpr const char* kCxDBCurrencyEdit15 = "cxDBCurrencyEdit15";
    static constexpr const char* kCxDBCurrencyEdit17 = "cxDBCurrencyEdit17";
    static constexpr const char* kCxDBCurrencyEdit19 = "cxDBCurrencyEdit19";
    static constexpr const char* kCxDBCurrencyEdit20 = "cxDBCurrencyEdit20";
    static constexpr const char* kCxDBCurrencyEdit18 = "cxDBCurrencyEdit18";
    static constexpr const char* kCxDBCurrencyEdit16 = "cxDBCurrencyEdit16";
    static constexpr const char* kCxDBCurrencyEdit22 = "cxDBCurrencyEdit22";
    static constexpr const char* kCxDBCurrencyEdit24 = "cxDBCurrencyEdit24";
    static constexpr const char* kCxDBCurrencyEdit23 = "cxDBCurrencyEdit23";
    static constexpr const char* kCxDBCurrencyEdit21 = "cxDBCurrencyEdit21";
    static constexpr const char* kCxDBCurrencyEdit25 = "cxDBCurrencyEdit25";
    static constexpr const char* kCxDBCurrencyEdit26 = "cxDBCurrencyEdit26";
    static constexpr const char* kEdtPrecoVenda = "edtPrecoVenda";
    static constexpr const char* kEdtNumeroOrig = "edtNumeroOrig";
    static constexpr const char* kBtnNCM = "btnNCM";
    static constexpr const char* kBtnGravarEAN = "btnGravarEAN";
    static constexpr const char* kBtn1 = "btn1";
    static constexpr const char* kBtnCadastrarProduto = "btnCadastrarProduto";
    static constexpr const char* kEBitBtn24 = "eBitBtn24";
    static constexpr const char* kEBitBtn25 = "eBitBtn25";

    // screen: the import screen whose current XITEM row (in edit state) the dialog works on.
    explicit TfrmAssociaCod(TfrmImportacaoXML& screen);

    TfrmImportacaoXML& screen;
    startup::TDM1& dm;
    store::DbfTable& row();  // the current XITEM row

    // A box bound to a field of the row: its text mirrors the field; typing writes the field.
    const std::map<std::string, std::string>& boundFields() const { return bound_; }
    // Writes a field of the row and shows it in its box.
    void setField(const std::string& field, const std::string& value);
    void setNumberField(const std::string& field, double value);
    std::string field(const std::string& field);
    // Reloads every bound box from the row.
    void loadFromRow();

    void FormShow();
    void FormKeyDown(ui::Key& key);

    // The dialog ended by its confirmation (the row posted) rather than discarded.
    bool confirmed = false;
    // Set by the product check: whether the price box may be written.
    bool precoEditavel = true;

protected:
    void formShow() override { FormShow(); }
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }
    void formClose() override;

private:
    void addControls();
    void bind(const std::string& control, const std::string& field);
    std::string shown(const std::string& field);
    std::map<std::string, std::string> bound_;  // control -> field
};

// ---- handlers (association_actions.cpp) ----------------------------------------------------
void edtCodProdutoExit(TfrmAssociaCod& f);
void edtCodProdutoPropertiesButtonClick(TfrmAssociaCod& f);
void edtCFOPExit(TfrmAssociaCod& f);
void edtCFOPPropertiesButtonClick(TfrmAssociaCod& f);
void edtDBTipoLancExit(TfrmAssociaCod& f);
void edtDBTipoLancPropertiesButtonClick(TfrmAssociaCod& f);
void cxDBCurrencyEdit16Exit(TfrmAssociaCod& f);  // PIS rate
void cxDBCurrencyEdit21Exit(TfrmAssociaCod& f);  // COFINS rate
void cxDBCurrencyEdit18Exit(TfrmAssociaCod& f);  // PIS CST
void cxDBCurrencyEdit23Exit(TfrmAssociaCod& f);  // COFINS CST
void cxDBCurrencyEdit4Exit(TfrmAssociaCod& f);   // quantity
void eBitBtn24Click(TfrmAssociaCod& f);
void eBitBtn25Click(TfrmAssociaCod& f);
void btnNCMClick(TfrmAssociaCod& f);
void btnGravarEANClick(TfrmAssociaCod& f);
void btn1Click(TfrmAssociaCod& f);
void btnCadastrarProdutoClick(TfrmAssociaCod& f);
// Stores the association of the row in SIFPROD and the expense/consumption credit rule.
void armazenacodsif(TfrmAssociaCod& f);
void attachAssociationHandlers(TfrmAssociaCod& f);

// Opens the dialog on the import screen's current XITEM row (already in edit state).
void abreAssociacao(TfrmImportacaoXML& screen);

// The own-code CNPJ setting: section and key of the tool's "ImportacaoXML.ini".
inline constexpr const char* kIniSecaoProduto = "PRODUTO";
inline constexpr const char* kIniCnpjCodigoProprio = "CNPJ_CODIGO_XML";

// Messages, exact.
inline constexpr std::string_view kMsgProdutoNaoCadastrado = "Código do Produto não cadastrado!";
inline constexpr std::string_view kMsgProdutoInativo = "Produto Inativo. Não é possível associar produto inativo!";
inline constexpr std::string_view kMsgCfopNaoCadastrado = "CFOP informado não cadastrado!";
inline constexpr std::string_view kMsgCfopEntrada = "Favor informar CFOP de Entrada!";
inline constexpr std::string_view kMsgTipoLancNaoCadastrado = "Tipo de Lançamento Contábil não cadastrado!";
inline constexpr std::string_view kMsgTipoLancNaoAssociado = "Tipo de Lançamento Contábil não esta associando ao CFOP ";
inline constexpr std::string_view kMsgCadastrarTipoLanc = "Favor cadastrar Tipo de Lançamento Contábil para o CFOP ";
inline constexpr std::string_view kMsgCstEntrada = "Favor informar um CST de entrada!";
inline constexpr std::string_view kMsgQuantidade = "Favor informar quantidade maior que Zero!";
inline constexpr std::string_view kMsgInformeCfop = "Favor informar o Código CFOP!";
inline constexpr std::string_view kMsgInformeProduto = "Favor informar o Código do Produto!";
inline constexpr std::string_view kMsgInformeTipoLanc = "Favor informar o Tipo de Lançamento Contábil!";
inline constexpr std::string_view kMsgNcmJaCadastrado = "Código NCM já cadastrado no sistema!";
inline constexpr std::string_view kMsgNcmCadastrado = "Código NCM cadastrado com sucesso!";
inline constexpr std::string_view kMsgEanJaCadastrado = "Código EAN já cadastrado no sistema!";
inline constexpr std::string_view kMsgEanCadastrado = "Código EAN cadastrado com sucesso!";
inline constexpr std::string_view kMsgPrecoAtualizado = "Preço atualizado com sucesso!";
inline constexpr std::string_view kSilogPreco = "Importação XML: Alterou Preço de Venda do Produto ";
// A record another station holds: nothing of the step was written.
inline constexpr std::string_view kMsgRegistroBloqueado =
    "O registro está em uso por outra estação (tabela ";
inline constexpr std::string_view kMsgRegistroBloqueadoFim = "). Nada foi gravado; tente novamente.";

}  // namespace entry_import
