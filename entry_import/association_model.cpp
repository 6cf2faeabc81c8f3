/*
 * Builds the association dialog's model over the current record of the import's items work table.
 * Each box is bound to a row field and typing writes that field at once. setField and
 * setNumberField write the row and refresh every box bound to the same field. CODITEM is routed to
 * the work tables' setCodItem and codItem instead of the row. FormShow puts the row in edit state,
 * fills the boxes and runs the product check; the confirmation posts the row and formClose cancels
 * any edit still open.
 */
#include "entry_import/association_model.h"

#include <cmath>
#include <cstdio>

#include "entry_import/import_screen_model.h"
#include "nfe/nfe_values.h"
#include "store/dbf_table.h"
#include "store/text.h"

namespace entry_import {

namespace {

// A number of the row as the boxes show it: comma decimals, `decimals` places (-1: the field's).
std::string numberText(store::DbfTable& t, const std::string& field, int decimals) {
    // A blank field gives an empty box. With -1, a field of 2 decimals holding 3.5 shows "3,50".
    if (t.isBlank(field)) return {};
    const double value = t.number(field);
    if (decimals < 0) decimals = t.fields()[static_cast<std::size_t>(t.fieldIndex(field))].decimals;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string out = buffer;
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

}  // namespace

TfrmAssociaCod::TfrmAssociaCod(TfrmImportacaoXML& screen_)
    : ui::FormModel(screen_.ui(), "TfrmAssociaCod", kCaption), screen(screen_), dm(screen_.dm) {
    addControls();
    attachAssociationHandlers(*this);
}

// Every read and write of the row goes through here, so the dialog always works on the items
// table's current record.
store::DbfTable& TfrmAssociaCod::row() { return screen.workTables.items().table(); }

// Each box maps to one field, and binding a box again replaces its field. The change handler looks
// the field up at each change.
void TfrmAssociaCod::bind(const std::string& name, const std::string& f) {
    bound_[name] = f;
    // Typing in a bound box writes the row at once, as a data-aware box does.
    onChange(name, [this, name] {
        const std::string& target = bound_[name];
        std::string value = text(name);
        // The product code is uppercased both in the box and in the stored value.
        if (name == kEdtCodProduto) {
            value = store::upperCase(value);
            mutableControl(name).text = value;
        }
        try {
            if (target == "CODITEM") screen.workTables.setCodItem(value);
            else row().setText(target, value);
        } catch (const store::ValueError&) {
            // Not a value of the field (yet): the box keeps what was typed, the row its value.
        }
    });
}

// Writes the number, then re-renders each box bound to the field through shown(), so the box shows
// the field's formatting rather than the raw double.
void TfrmAssociaCod::setNumberField(const std::string& f, double value) {
    row().setNumber(f, value);
    for (const auto& [control, bf] : bound_)
        if (bf == f) setText(control, shown(f));
}

void TfrmAssociaCod::addControls() {
    using K = ui::ControlKind;
    using R = ui::InputRule;
    // A null or empty field leaves the box unbound. readOnly is only the starting state, which
    // FormShow and the product check change for some boxes.
    auto box = [this](const char* name, K kind, const char* label, const char* field, bool readOnly,
                      R rule = R::Any, int maxLength = 0, const char* parent = "") -> ui::Control& {
        ui::Control& c = addControl(name, kind);
        c.label = label;
        c.readOnly = readOnly;
        c.rule = rule;
        c.maxLength = maxLength;
        c.parent = parent;
        if (field && *field) bind(name, field);
        return c;
    };
    // Item codes accept digits and spaces when codes are numeric and letters and digits otherwise,
    // capped at the configured code length.
    const bool numericCodes = dm.settings.numericItemCodes();
    box(kEdtCodProduto, K::SearchEdit, "Código do Produto (F8):", "CODITEM", false,
        numericCodes ? R::DigitsAndSpace : R::LettersDigits, dm.settings.itemCodeLength());
    box(kEdtNomeProduto, K::Edit, "Descrição Produto:", nullptr, true);
    box(kEdtCFOP, K::SearchEdit, "CFOP (F8):", "CFOP", false, R::DigitsAndDot, 4);
    // The entry-type box is enabled only with accounting integration, and FormShow sets this
    // again.
    box(kEdtDBTipoLanc, K::SearchEdit, "Tipo de Lançamento Contábil (F8):", "TP_LC_CT", false, R::DigitsAndDot, 5)
        .enabled = dm.settings.accountingIntegration();
    box(kEdtDescTipoLanc, K::Edit, "", nullptr, true).tabStop = false;
    box(kCxDBTextEdit5, K::Edit, "Código do Produto XML:", "CODPXML", true);
    box(kCxDBTextEdit1, K::Edit, "Descrição Produto XML:", "DESC_ITEM", true);
    box(kEdtNCM, K::Edit, "Código de NCM:", "NCM", true);
    box(kEdtUN, K::Edit, "UN:", "UN", true);
    box(kEdtCSSON, K::Edit, "CSSON:", "CSSON", false, R::Digits, 3);
    box(kEdtCODBAR, K::Edit, "Código de Barras:", "CODBAR", false, R::Digits, 14);

    const std::pair<const char*, const char*> groups[] = {
        {kGrpICMS, "ICMS"}, {kGrpValores, "Valores Gerais"}, {kGrpIPI, "IPI"},
        {kGrpICMSST, "ICMS ST"}, {kGrpPIS, "PIS"}, {kGrpCOFINS, "COFINS"}};
    // The groups are added before the boxes that name them as their parent.
    for (const auto& [name, caption] : groups) addControl(name, K::Group, caption);
    // ICMS
    box(kCxDBCurrencyEdit1, K::Edit, "CST:", "CST", true, R::Any, 0, kGrpICMS);
    box(kCxDBCurrencyEdit2, K::Edit, "Alíquota:", "ALIQICMS", true, R::Any, 0, kGrpICMS);
    box(kCxDBCurrencyEdit3, K::Edit, "Base de Cálculo:", "BASEICMS", true, R::Any, 0, kGrpICMS);
    box(kCxDBCurrencyEdit5, K::Edit, "Valor do Imposto:", "VRICMS", true, R::Any, 0, kGrpICMS);
    box(kCxDBCurrencyEdit6, K::Edit, "Base Redução:", "BASERED", true, R::Any, 0, kGrpICMS);
    // Valores Gerais: only the quantity is editable.
    box(kCxDBCurrencyEdit4, K::Edit, "Quantidade:", "QTDE", false, R::NoMinus, 0, kGrpValores);
    box(kCxDBCurrencyEdit7, K::Edit, "Valor Unitário:", "VRUNIT", true, R::Any, 0, kGrpValores);
    box(kCxDBCurrencyEdit8, K::Edit, "Desconto:", "VRDESC", true, R::Any, 0, kGrpValores);
    box(kCxDBCurrencyEdit9, K::Edit, "Valor Total Bruto:", "VRTOTAL", true, R::Any, 0, kGrpValores);
    // IPI
    box(kCxDBCurrencyEdit10, K::Edit, "CST:", "CSTIPI", true, R::Any, 0, kGrpIPI);
    box(kCxDBCurrencyEdit11, K::Edit, "Alíquota:", "ALIQIPI", true, R::Any, 0, kGrpIPI);
    box(kCxDBCurrencyEdit12, K::Edit, "Base de Cálculo:", "BCIPI", true, R::Any, 0, kGrpIPI);
    box(kCxDBCurrencyEdit13, K::Edit, "Valor do Imposto:", "VALORIPI", true, R::Any, 0, kGrpIPI);
    // ICMS ST
    box(kCxDBCurrencyEdit14, K::Edit, "Base de Cálculo:", "VBCST", true, R::Any, 0, kGrpICMSST);
    box(kCxDBCurrencyEdit15, K::Edit, "Alíquota:", "ALIQICMSST", true, R::Any, 0, kGrpICMSST);
    box(kCxDBCurrencyEdit17, K::Edit, "Valor do Imposto:", "VRICMSST", true, R::Any, 0, kGrpICMSST);
    box(kCxDBCurrencyEdit19, K::Edit, "Base Red. ST", "PREDBCST", true, R::Any, 0, kGrpICMSST);
    box(kCxDBCurrencyEdit20, K::Edit, "MVA:", "MVA", true, R::Any, 0, kGrpICMSST);
    // PIS and COFINS: CST and rate editable only for the tax regimes 1 to 3 (set on showing).
    box(kCxDBCurrencyEdit18, K::Edit, "CST:", "CSTPIS", true, R::Digits, 2, kGrpPIS);
    box(kCxDBCurrencyEdit16, K::Edit, "Alíquota:", "PPIS", true, R::NoMinus, 0, kGrpPIS);
    box(kCxDBCurrencyEdit22, K::Edit, "Base de Cálculo:", "VBCPIS", true, R::Any, 0, kGrpPIS);
    box(kCxDBCurrencyEdit24, K::Edit, "Valor do Imposto:", "VPIS", true, R::Any, 0, kGrpPIS);
    box(kCxDBCurrencyEdit23, K::Edit, "CST:", "CSTCOFINS", true, R::Digits, 2, kGrpCOFINS);
    box(kCxDBCurrencyEdit21, K::Edit, "Alíquota:", "PCOFINS", true, R::NoMinus, 0, kGrpCOFINS);
    box(kCxDBCurrencyEdit25, K::Edit, "Base de Cálculo:", "VBCCOFINS", true, R::Any, 0, kGrpCOFINS);
    box(kCxDBCurrencyEdit26, K::Edit, "Valor do Imposto:", "VCOFINS", true, R::Any, 0, kGrpCOFINS);

    // The price and original-number boxes are unbound: the product check fills them from ITEM, and
    // only the price button writes the price back.
    box(kEdtPrecoVenda, K::Edit, "Preço de Venda:", nullptr, false, R::NoMinus, 12);
    box(kEdtNumeroOrig, K::Edit, "Número Original:", nullptr, true);

    addControl(kBtnNCM, K::Button, "&Gravar NCM");
    addControl(kBtnGravarEAN, K::Button, "Gravar EAN");
    addControl(kBtn1, K::Button, "&Gravar Preço");
    addControl(kBtnCadastrarProduto, K::Button, "C&adastrar\nProduto");
    addControl(kEBitBtn24, K::Button, "&Confirmar");
    addControl(kEBitBtn25, K::Button, "&Fechar").hint = "Fecha o formulario atual.";
}

// A field the row lacks shows empty, and a non-numeric field shows its text. CST is zero-filled to
// 3 digits and other whole numbers are shown as integers. VRUNIT gets four decimals, so 2.5 shows
// "2,5000", and other decimal fields get their own places.
std::string TfrmAssociaCod::shown(const std::string& f) {
    store::DbfTable& t = row();
    if (!t.hasField(f)) return {};
    if (f == "CODITEM") return screen.workTables.codItem();
    const auto& def = t.fields()[static_cast<std::size_t>(t.fieldIndex(f))];
    if (def.type != 'N') return t.text(f);
    if (f == "CST") return t.isBlank(f) ? std::string() : nfe::zeroFill(std::to_string(t.integer(f)), 3, f);
    if (def.decimals == 0) return t.isBlank(f) ? std::string() : std::to_string(t.integer(f));
    return numberText(t, f, f == "VRUNIT" ? 4 : -1);
}

void TfrmAssociaCod::loadFromRow() {
    // Boxes are filled directly through mutableControl, with a single changed() afterwards.
    for (const auto& [control, f] : bound_) mutableControl(control).text = shown(f);
    changed();
}

// CODITEM goes to the work tables and any other field to the row as text. Then every box bound to
// the field is refreshed with its formatted value.
void TfrmAssociaCod::setField(const std::string& f, const std::string& value) {
    if (f == "CODITEM") screen.workTables.setCodItem(value);
    else row().setText(f, value);
    for (const auto& [control, bf] : bound_)
        if (bf == f) setText(control, shown(f));
}

std::string TfrmAssociaCod::field(const std::string& f) {
    if (f == "CODITEM") return screen.workTables.codItem();
    return row().text(f);
}

void TfrmAssociaCod::FormShow() {
    store::DbfTable& items = row();
    // The row is put in edit state before the boxes are filled, so typing and the handlers write
    // to a record that is already being edited.
    if (!items.editing()) items.edit();
    loadFromRow();
    // An item associated at reading time is checked at once (a product inactivated since).
    edtCodProdutoExit(*this);
    setFocus(kEdtCodProduto);
    // The four PIS/COFINS CST and rate boxes are editable only under companyRatesRegime.
    const bool taxEdits = dm.settings.companyRatesRegime();
    for (const char* name : {kCxDBCurrencyEdit18, kCxDBCurrencyEdit16, kCxDBCurrencyEdit23, kCxDBCurrencyEdit21})
        mutableControl(name).readOnly = !taxEdits;
    mutableControl(kEdtCodProduto).maxLength = dm.settings.itemCodeLength();
    setEnabled(kEdtDBTipoLanc, dm.settings.accountingIntegration());
    changed();
}

void TfrmAssociaCod::FormKeyDown(ui::Key& key) {
    // Esc is consumed and acts as the close button, discarding the row's changes.
    if (key != ui::Key::Esc) return;
    key = ui::Key::None;
    eBitBtn25Click(*this);
}

void TfrmAssociaCod::formClose() {
    // However the window closes, the row leaves edit state: kept only by the confirmation.
    store::DbfTable& items = row();
    if (items.editing()) items.cancel();
}

}  // namespace entry_import
