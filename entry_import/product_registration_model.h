#pragma once
// The product registration dialog TfrmCadProduto: completes the ITEM record that the association
// dialog appended and prefilled from the NF-e item, on two pages, and on confirmation posts it,
// gives the item its code and confirms the association. The record stays in insert state until
// then: cancel (or Esc) leaves nothing in ITEM.
//
// Glossary of the controls: edtCodigo, edtDescricao, cbAtivo (status), cxDBLookupComboBox2
// (unit); page "Informações (F4)": edtDescNum, edtLocaliza, edtMarca, edtReferencia,
// edtPrecoVenda, cxDBLookupComboBox1 (group), edtPesoLiq, edtPesoBru, edtCodBarra, edtCodANP,
// cxDBLookupComboBox3 (state/rate), edtCFOP, edtMargem, edtEstMinimo, edtEstMaximo; page
// "Tributação (F5)": cbOrigem, cbbCODTRIBUT (ICMS CST), EDbComboBox3 (product type), edtRedST,
// edtRedICMS, edtMVA, edtAliqInterna, cbCSTSimples, edtCST (IPI), edtNCM, edtCodGen, edtCodLST,
// edtTIPI, btnPISSaida, btnCofinsSaida, edtTribReceita, and in cxGroupBox2 btnPisEnt and
// btnCofEnt; buttons eBitBtn21 (confirm) and eBitBtn22 (cancel).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/form_model.h"

namespace store {
class DbfTable;
}
namespace startup {
class TDM1;
}

namespace entry_import {

class TfrmAssociaCod;

class TfrmCadProduto : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Cadastro de Produtos";
    static constexpr const char* kPages = "cxPageControl1";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: btn... a code box with its search button (btnPISSaida, btnCofinsSaida, btnPisEnt,
    // btnCofEnt: F8 searches); edt... a text box; cb.../cbb.../EDbComboBox.../cxDBLookupComboBox...
    // a list; cxTabSheet... a page; cxGroupBox... a group; eBitBtn... a button.
    static constexpr const char* kEdtCodigo = "edtCodigo";
    static constexpr const char* kEdtDescricao = "edtDescricao";
    static constexpr const char* kCbAtivo = "cbAtivo";
    static constexpr const char* kCxDBLookupComboBox2 = "cxDBLookupComboBox2";
    static constexpr const char* kCxTabSheet1 = "cxTabSheet1";
    static constexpr const char* kCxTabSheet2 = "cxTabSheet2";
    static constexpr const char* kEdtDescNum = "edtDescNum";
    static constexpr const char* kEdtLocaliza = "edtLocaliza";
    static constexpr const char* kEdtMarca = "edtMarca";
    static constexpr const char* kEdtReferencia = "edtReferencia";
    static constexpr const char* kEdtPrecoVenda = "edtPrecoVenda";
    static constexpr const char* kCxDBLookupComboBox1 = "cxDBLookupComboBox1";
    static constexpr const char* kEdtPesoLiq = "edtPesoLiq";
    static constexpr const char* kEdtPesoBru = "edtPesoBru";
    static constexpr const char* kEdtCodBarra = "edtCodBarra";
    static constexpr const char* kEdtCodANP = "edtCodANP";
    static constexpr const char* kCxDBLookupComboBox3 = "cxDBLookupComboBox3";
    static constexpr const char* kEdtCFOP = "edtCFOP";
    static constexpr const char* kEdtMargem = "edtMargem";
    static constexpr const char* kEdtEstMinimo = "edtEstMinimo";
    static constexpr const char* kEdtEstMaximo = "edtEstMaximo";
    static constexpr const char* kCbOrigem = "cbOrigem";
    static constexpr const char* kCbbCODTRIBUT = "cbbCODTRIBUT";
    static constexpr const char* kEDbComboBox3 = "EDbComboBox3";
    static constexpr const char* kEdtRedST = "edtRedST";
    static constexpr const char* kEdtRedICMS = "edtRedICMS";
    static constexpr const char* kEdtMVA = "edtMVA";
    static constexpr const char* kEdtAliqInterna = "edtAliqInterna";
    static constexpr const char* kCbCSTSimples = "cbCSTSimples";
    static constexpr const char* kEdtCST = "edtCST";
    static constexpr const char* kEdtNCM = "edtNCM";
    static constexpr const char* kEdtCodGen = "edtCodGen";
    static constexpr const char* kEdtCodLST = "edtCodLST";
    static constexpr const char* kEdtTIPI = "edtTIPI";
    static constexpr const char* kCxGroupBox1 = "cxGroupBox1";
    static constexpr const char* kBtnPISSaida = "btnPISSaida";
    static constexpr const char* kBtnCofinsSaida = "btnCofinsSaida";
    static constexpr const char* kEdtTribReceita = "edtTribReceita";
    static constexpr const char* kCxGroupBox2 = "cxGroupBox2";
    static constexpr const char* kBtnPisEnt = "btnPisEnt";
    static constexpr const char* kBtnCofEnt = "btnCofEnt";
    static constexpr const char* kEBitBtn21 = "eBitBtn21";
    static constexpr const char* kEBitBtn22 = "eBitBtn22";

    // association: the dialog that opened this one; dm.ibditem holds the appended record.
    explicit TfrmCadProduto(TfrmAssociaCod& association);

    TfrmAssociaCod& association;
    startup::TDM1& dm;
    store::DbfTable& record();

    // Creation steps: lookup lists, availability, the CST list, the consumption flag.
    void FormCreate();
    void FormActivate();
    void FormKeyDown(ui::Key& key);

    void setField(const std::string& field, const std::string& value);
    std::string field(const std::string& field);
    void loadFromRecord();

    // The two lists whose entries store a value other than their first character.
    static const std::vector<std::pair<std::string, std::string>>& icmsCstList();  // shown, stored
    static const std::vector<std::string>& productTypes();
    static const std::vector<std::string>& csosnList();

    bool posted = false;  // the record reached ITEM
    // Runs after a list entry chosen in a bound list has been written to the record.
    void onChosen(const std::string& control, std::function<void()> handler) { chosen_[control] = std::move(handler); }

protected:
    void formShow() override { FormActivate(); }
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }
    void formClose() override;

private:
    struct Binding {
        std::string field;
        enum class Kind { Text, FirstChar, FirstThree, IcmsCst } kind = Kind::Text;
    };
    void addControls();
    void bind(const std::string& control, const std::string& field, Binding::Kind kind = Binding::Kind::Text);
    std::string shown(const std::string& control, const Binding& b);
    std::map<std::string, Binding> bound_;
    std::map<std::string, std::function<void()>> chosen_;
};

// ---- handlers (product_registration_actions.cpp) --------------------------------------------
void edtCodigoExit(TfrmCadProduto& f);
void cbbCODTRIBUTExit(TfrmCadProduto& f);
void EDbComboBox3Exit(TfrmCadProduto& f);
void EDbComboBox3Select(TfrmCadProduto& f);
void edtCFOPExit(TfrmCadProduto& f);
void edtCFOPPropertiesButtonClick(TfrmCadProduto& f);
void edtCSTExit(TfrmCadProduto& f);
void edtTribReceitaExit(TfrmCadProduto& f);
void eBitBtn21Click(TfrmCadProduto& f);
void eBitBtn22Click(TfrmCadProduto& f);
// Creates and fills the PIS/COFINS CST list in the ERP folder when missing or empty.
void CriaTabelaCST(TfrmCadProduto& f);
void attachRegistrationHandlers(TfrmCadProduto& f);

// The 33 rows of the PIS/COFINS CST list, in order (code, description).
const std::vector<std::pair<std::string, std::string>>& tabelaCstPisCofins();

// Messages, exact.
inline constexpr std::string_view kMsgInformeAliquotaEstado = "Informe a Alíquota do Estado no Produto [Código Estado]!";
inline constexpr std::string_view kMsgInformeCodigo = "Informe o código do produto antes de cadastrá-lo!";
inline constexpr std::string_view kMsgCodigoJaCadastrado = "Código do produto já cadastrado. Favor utilizar outro código!";
inline constexpr std::string_view kMsgInformeDescricao = "Informe a descrição do produto antes de cadastrá-lo!";
inline constexpr std::string_view kMsgInformePreco = "Informe o preço do produto antes de cadastrá-lo!";
inline constexpr std::string_view kMsgCfopSaida = "Favor informar CFOP de Saída!";
inline constexpr std::string_view kMsgCstIpi = "Favor informar CST IPI entre 50,51,52,53,54,55,90.";
inline constexpr std::string_view kMsgTribReceita = "Informar Código Tributação da Receita entre 100 a 999.";

}  // namespace entry_import
