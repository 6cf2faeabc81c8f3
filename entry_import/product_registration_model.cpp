/*
 * Builds the product registration dialog's controls and keeps each bound control in step with a
 * field of the ITEM record held in dm.ibditem. Typing into a control runs the handler set up in
 * bind, which filters, cuts or maps the text, writes it to the record and then runs any handler
 * registered through onChosen. In the other direction, setField and loadFromRecord write or read
 * the record and render each control through shown, which turns decimal points into commas and
 * maps stored codes back to list entries. FormCreate expects the record already appended and
 * prefilled: it fills the lookup lists, sets what is enabled, presets fields and finally loads
 * every control. formClose cancels the record unless posted is set.
 */
#include "entry_import/product_registration_model.h"

#include <cstdio>

#include "entry_import/association_model.h"
#include "entry_import/import_screen_model.h"
#include "nfe/nfe_values.h"
#include "startup/data_module.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

// Characters "Número Original:" refuses.
bool refusedInDescNum(char c) {
    // A plain byte lookup: withoutRefused drops every character found here from the edtDescNum
    // text.
    static const std::string refused = "\"@!#$%&()*+,;<=>?[{}";
    return refused.find(c) != std::string::npos;
}

// Copies the text one character at a time and skips refused characters, so "AB#1" becomes "AB1".
// When the two characters at i together equal "§", both are skipped: ++i passes the first and the
// loop's increment passes the second.
std::string withoutRefused(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "§") == 0) {
            ++i;
            continue;
        }
        if (!refusedInDescNum(text[i])) out += text[i];
    }
    return out;
}

// Collects the first column of each row as text, in query order, to become a combo box's item
// list.
std::vector<std::string> lookupCodes(startup::TDM1& dm, const char* sql) {
    std::vector<std::string> codes;
    try {
        store::SqlQuery q(dm.DB());
        q.add(sql);
        for (q.open(); !q.eof(); q.next()) codes.push_back(q.textAt(0));
    } catch (const std::exception&) {
        // A lookup table the company lacks leaves its list empty.
    }
    return codes;
}

// Reads one column of the first dadossis row, trimmed. No row, or any exception, gives an empty
// string, so a caller that compares with "S" treats it as off.
std::string readSetting(startup::TDM1& dm, const char* field) {
    try {
        store::SqlQuery q(dm.DB());
        q.add(std::string("select ") + field + " from dadossis");
        q.open();
        return q.eof() ? std::string() : std::string(store::trimmed(q.text(field)));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Pairs of shown text and stored code. The first entry stores "0", and shown also maps a stored
// "00" back to it.
const std::vector<std::pair<std::string, std::string>>& TfrmCadProduto::icmsCstList() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"00 - Tributado Integralmente", "0"},
        {"10 - Trib. c/ Cob. ICMS p/ Substituição", "10"},
        {"20 - Redução da Base de Cálculo", "20"},
        {"30 - Isent. n/ Trib. c/ Cob. IMCS Sub. Trib.", "30"},
        {"40 - Isentas", "40"},
        {"41 - Não Tributadas", "41"},
        {"50 - Suspensão", "50"},
        {"51 - Diferida", "51"},
        {"60 - ICMS Cob. Anteriormente p/ Subst.", "60"},
        {"70 - Redução Base Cálc. com. ICMS Subst", "70"},
        {"90 - Outras", "90"},
    };
    return list;
}

// Bound with FirstChar, so only the leading character reaches TP_PRODUTO. For example, "U -
// Material Uso Consumo" stores "U", the value FormCreate presets for consumption goods.
const std::vector<std::string>& TfrmCadProduto::productTypes() {
    static const std::vector<std::string> list = {
        "1 - Mercadorias",          "2 - Serviço",           "3 - Outros / Sem Pagam.", "4 - Reforma",
        "5 - Insumos /Mat. Prima",  "6 - PIS /COFINS",       "7 - Ativo Imobilizado",   "8 - Ressarcimento S.T.",
        "9 - Transf. Crédito",      "A - Produto Acabado",   "T - Produto Intermediário", "B - SubProduto",
        "P - Produto em Processo",  "C - Combustível",       "E - Energia Elétrica",    "D - Despesa",
        "L - Embalagem",            "U - Material Uso Consumo", "I - Merc. Desc. Incond.", "O - Outros Insumos",
        "S - Serviço/Mão de Obra"};
    return list;
}

// Bound with FirstThree, so picking "102 - Tributada sem permissão de crédito" stores "102".
const std::vector<std::string>& TfrmCadProduto::csosnList() {
    static const std::vector<std::string> list = {
        "101 - Tributada com permissão de crédito",       "102 - Tributada sem permissão de crédito",
        "103 - Isenção do ICMS para faixa de receita bruta", "201 - Trib. com permissão de crédito com ST",
        "202 - Trib. sem permissão de crédito com ST",    "203 - Isenção ICMS faixa de receita bruta e com ST",
        "300 - Imune",                                    "400 - Não tributada",
        "500 - ICMS cobrado anteriormente por ST",        "900 - Outros"};
    return list;
}

// dm is taken from the association dialog, so record() reads and writes the same ibditem table the
// prefill appended to. Controls and their bindings exist before attachRegistrationHandlers runs.
TfrmCadProduto::TfrmCadProduto(TfrmAssociaCod& association_)
    : ui::FormModel(association_.ui(), "TfrmCadProduto", kCaption), association(association_), dm(association_.dm) {
    addControls();
    attachRegistrationHandlers(*this);
}

// Every read and write in this dialog goes to the current record of dm.ibditem's table.
store::DbfTable& TfrmCadProduto::record() { return dm.ibditem.table(); }

// Binding a name a second time replaces its entry in bound_. FormCreate does this to give edtMarca
// and edtReferencia a field.
void TfrmCadProduto::bind(const std::string& name, const std::string& f, Binding::Kind kind) {
    bound_[name] = Binding{f, kind};
    onChange(name, [this, name] {
        // The binding is looked up by name when the handler runs, not captured, so a later bind of
        // the same name takes effect here.
        const Binding& b = bound_[name];
        const ui::Control& c = control(name);
        std::string value = c.text;
        // The filtered text is also put back into the box, so typing "12#3" leaves "123" both on
        // screen and in DESCNUM.
        if (name == kEdtDescNum) {
            value = withoutRefused(value);
            mutableControl(name).text = value;
        }
        switch (b.kind) {
        case Binding::Kind::Text: break;
        // substr on an empty text gives an empty text. "A - Ativo" stores "A" and "102 - ..."
        // stores "102".
        case Binding::Kind::FirstChar: value = value.substr(0, 1); break;
        case Binding::Kind::FirstThree: value = value.substr(0, 3); break;
        // Swaps the shown entry for its stored code, e.g. "20 - Redução da Base de Cálculo"
        // becomes "20". Text that matches no entry is written as typed.
        case Binding::Kind::IcmsCst:
            for (const auto& [text, stored] : icmsCstList())
                if (text == c.text) value = stored;
            break;
        }
        // A field the table lacks is skipped, so that binding only edits the box.
        if (record().hasField(b.field)) try {
                record().setText(b.field, value);
            } catch (const store::ValueError&) {
                // Not a value of the field (yet): the box keeps what was typed.
            }
        // The onChosen handler runs after the write is attempted, even when the field is missing
        // or the write was refused.
        if (auto it = chosen_.find(name); it != chosen_.end() && it->second) it->second();
    });
}

// box adds a control with its label, input rule, length and parent page or group. It binds the
// control only when a field name is given. list always binds, using the given kind.
void TfrmCadProduto::addControls() {
    using K = ui::ControlKind;
    using R = ui::InputRule;
    auto box = [this](const char* name, K kind, const char* label, const char* f, R rule = R::Any, int maxLength = 0,
                      const char* parent = "") -> ui::Control& {
        ui::Control& c = addControl(name, kind);
        c.label = label;
        c.rule = rule;
        c.maxLength = maxLength;
        c.parent = parent;
        if (f) bind(name, f);
        return c;
    };
    auto list = [this](const char* name, const char* label, const char* f, std::vector<std::string> items,
                       Binding::Kind kind, const char* parent) -> ui::Control& {
        ui::Control& c = addControl(name, K::ComboBox);
        c.label = label;
        c.items = std::move(items);
        c.parent = parent;
        bind(name, f, kind);
        return c;
    };
    // The input rule and length follow the item-code settings. FormCreate sets maxLength again at
    // its end.
    box(kEdtCodigo, K::Edit, "Código: ", "CODITEM", dm.settings.numericItemCodes() ? R::DigitsAndSpace : R::LettersDigits,
        dm.settings.itemCodeLength());
    box(kEdtDescricao, K::Edit, "Descrição:", "DESCRICAO", R::Any, 50);
    list(kCbAtivo, "Status:", "STATUS_ITM", {"A - Ativo", "I - Inativo"}, Binding::Kind::FirstChar, "");
    list(kCxDBLookupComboBox2, "Unidade:", "UNIDADE", {}, Binding::Kind::Text, "");

    {
        // Two pages, with the first selected. F4 and F5 in FormKeyDown switch between them.
        ui::Control& pages = addControl(kPages, K::PageControl);
        pages.items = {"Informações (F4)", "Tributação (F5)"};
        pages.itemIndex = 0;
        addControl(kCxTabSheet1, K::Group, "Informações (F4)").parent = kPages;
        addControl(kCxTabSheet2, K::Group, "Tributação (F5)").parent = kPages;
    }
    const char* p1 = kCxTabSheet1;
    box(kEdtDescNum, K::Edit, "Número Original:", "DESCNUM", R::Any, 20, p1);
    box(kEdtLocaliza, K::Edit, "Localização:", "LOCALIZA", R::LettersDigits, 20, p1);
    // Created unbound: FormCreate binds Marca and Referencia only when the company type is "05".
    box(kEdtMarca, K::Edit, "Marca:", nullptr, R::Any, 20, p1);
    box(kEdtReferencia, K::Edit, "Referência:", nullptr, R::Any, 20, p1);
    box(kEdtPrecoVenda, K::Edit, "Preço de Venda:", "VENDANORM", R::NoMinus, 12, p1);
    list(kCxDBLookupComboBox1, "Grupo do Produto:", "GRUPO", {}, Binding::Kind::Text, p1);
    box(kEdtPesoLiq, K::Edit, "Peso Líquido:", "PESO_LIQ", R::NoMinus, 0, p1);
    box(kEdtPesoBru, K::Edit, "Peso Bruto:", "PESO_BRU", R::NoMinus, 0, p1);
    box(kEdtCodBarra, K::Edit, "Código de Barras:", "COD_BARRA", R::Digits, 14, p1);
    box(kEdtCodANP, K::Edit, "Código ANP:", "COD_ANP", R::Digits, 9, p1);
    list(kCxDBLookupComboBox3, "Código do Estado:", "ICMS_EST", {}, Binding::Kind::Text, p1);
    box(kEdtCFOP, K::SearchEdit, "CFOP(F8):", "COD_CFO", R::DigitsAndDot, 5, p1);
    box(kEdtMargem, K::Edit, "Margem de Lucro:", "MARG_LUCRO", R::NoMinus, 0, p1);
    box(kEdtEstMinimo, K::Edit, "Estoque Mínimo:", "ESTMINIMO", R::NoMinus, 0, p1);
    box(kEdtEstMaximo, K::Edit, "Estoque Máximo:", "ESTMAXIMO", R::NoMinus, 0, p1);

    const char* p2 = kCxTabSheet2;
    list(kCbOrigem, "Origem:", "CDTRIBI",
         {"0 - Nacional", "1 - Estrangeira Imp. Dir.", "2 - Estrangeira Merc. Int."}, Binding::Kind::FirstChar, p2);
    {
        // The combo shows the first column of icmsCstList, while the IcmsCst binding stores the
        // second.
        std::vector<std::string> shownCsts;
        for (const auto& [text, stored] : icmsCstList()) shownCsts.push_back(text);
        list(kCbbCODTRIBUT, "Código Tributário:", "CODTRIBUT", shownCsts, Binding::Kind::IcmsCst, p2);
    }
    list(kEDbComboBox3, "Tipo de Produto:", "TP_PRODUTO", productTypes(), Binding::Kind::FirstChar, p2);
    box(kEdtRedST, K::Edit, "Taxa Red. ST.:", "REDST_ITM", R::NoMinus, 0, p2);
    box(kEdtRedICMS, K::Edit, "Taxa Redução:", "RED_ITM", R::NoMinus, 0, p2);
    box(kEdtMVA, K::Edit, "MVA:", "TX_MVA", R::NoMinus, 0, p2);
    box(kEdtAliqInterna, K::Edit, "Alíquota Interna:", "ALQINT_MVA", R::NoMinus, 0, p2);
    list(kCbCSTSimples, "CST Simples:", "CST_SIMP", csosnList(), Binding::Kind::FirstThree, p2);
    box(kEdtCST, K::Edit, "CST IPI:", "CST_IPI", R::Digits, 2, p2);
    box(kEdtNCM, K::Edit, "NCM:", "COD_NCM", R::Digits, 8, p2);
    box(kEdtCodGen, K::Edit, "Código Gênero:", "COD_GEN", R::Digits, 2, p2);
    box(kEdtCodLST, K::Edit, "Código LST:", "COD_LST", R::Digits, 4, p2);
    box(kEdtTIPI, K::Edit, "TIPI:", "COD_TIPI", R::Digits, 3, p2);
    // These group boxes parent the PIS/COFINS code boxes. FormCreate can hide cxGroupBox2, and
    // FormActivate enables or disables the codes.
    addControl(kCxGroupBox1, K::Group, "CST PIS/COFINS - Saídas").parent = p2;
    box(kBtnPISSaida, K::SearchEdit, "PIS (F8):", "COD_PIS", R::Digits, 2, kCxGroupBox1);
    box(kBtnCofinsSaida, K::SearchEdit, "COFINS (F8):", "COD_COFINS", R::Digits, 2, kCxGroupBox1);
    box(kEdtTribReceita, K::Edit, "Trib. Receita:", "CDCOF_REC", R::Digits, 3, kCxGroupBox1);
    addControl(kCxGroupBox2, K::Group, "CST PIS/COFINS - Entradas").parent = p2;
    box(kBtnPisEnt, K::SearchEdit, "PIS (F8):", "CST_PIS", R::Digits, 2, kCxGroupBox2);
    box(kBtnCofEnt, K::SearchEdit, "COFINS (F8):", "CST_COFINS", R::Digits, 2, kCxGroupBox2);

    // Unbound buttons. Esc runs the same handler as the cancel button, eBitBtn22Click.
    addControl(kEBitBtn21, K::Button, "&Confirmar");
    addControl(kEBitBtn22, K::Button, "&Cancelar");
}

// Renders a record value as control text. A missing field gives "". In a numeric ('N') field every
// point becomes a comma, so "12.50" shows as "12,50". Controls that are not combos get that text
// directly.
std::string TfrmCadProduto::shown(const std::string& name, const Binding& b) {
    store::DbfTable& t = record();
    if (!t.hasField(b.field)) return {};
    std::string value = t.text(b.field);
    const auto& def = t.fields()[static_cast<std::size_t>(t.fieldIndex(b.field))];
    if (def.type == 'N') {
        for (char& c : value)
            if (c == '.') c = ',';
    }
    const ui::Control& c = control(name);
    if (c.kind != ui::ControlKind::ComboBox) return value;
    // A stored code is mapped back to its entry, with "00" also matching the "0" entry. An unknown
    // code shows nothing.
    if (b.kind == Binding::Kind::IcmsCst) {
        for (const auto& [text, stored] : icmsCstList())
            if (stored == value || (value == "00" && stored == "0")) return text;
        return {};
    }
    // FirstThree and FirstChar compare that many leading characters of each item with the stored
    // value, so "A" selects "A - Ativo". Text needs an exact match. An empty value matches no
    // item.
    for (const auto& item : c.items) {
        const std::size_t n = b.kind == Binding::Kind::FirstThree ? 3 : b.kind == Binding::Kind::FirstChar ? 1 : item.size();
        if (!value.empty() && (b.kind == Binding::Kind::Text ? item == value : item.compare(0, n, value) == 0)) return item;
    }
    // With no match, Text lists still show the raw value, e.g. a unit code missing from SIESTUNI.
    // The coded lists show nothing.
    return b.kind == Binding::Kind::Text ? value : std::string();
}

// Re-renders every bound control. Each combo gets the index of the item equal to its new text, or
// -1. changed() is called once at the end.
void TfrmCadProduto::loadFromRecord() {
    for (const auto& [name, b] : bound_) {
        ui::Control& c = mutableControl(name);
        c.text = shown(name, b);
        if (c.kind == ui::ControlKind::ComboBox) {
            c.itemIndex = -1;
            for (std::size_t i = 0; i < c.items.size(); ++i)
                if (c.items[i] == c.text) c.itemIndex = static_cast<int>(i);
        }
    }
    changed();
}

// Writes the record first, then refreshes each control bound to that field and calls changed for
// it. A missing field does nothing. Unlike the bind handler, this does not catch an exception from
// setText, so it reaches the caller.
void TfrmCadProduto::setField(const std::string& f, const std::string& value) {
    if (!record().hasField(f)) return;
    record().setText(f, value);
    for (const auto& [name, b] : bound_)
        if (b.field == f) {
            ui::Control& c = mutableControl(name);
            c.text = shown(name, b);
            if (c.kind == ui::ControlKind::ComboBox) {
                c.itemIndex = -1;
                for (std::size_t i = 0; i < c.items.size(); ++i)
                    if (c.items[i] == c.text) c.itemIndex = static_cast<int>(i);
            }
            changed(name);
        }
}

// Gives an empty string for a field the table lacks.
std::string TfrmCadProduto::field(const std::string& f) { return record().hasField(f) ? record().text(f) : std::string(); }

// The lookup items are filled before loadFromRecord, so the record's unit, group and state codes
// can find their combo index. Bindings and presets are also made before that load, so it shows
// them.
void TfrmCadProduto::FormCreate() {
    // 1. The lookup lists.
    mutableControl(kCxDBLookupComboBox2).items = lookupCodes(dm, "select codigo_uni from SIESTUNI order by codigo_uni");
    mutableControl(kCxDBLookupComboBox1).items = lookupCodes(dm, "select codigo_gru from SIGRUPO order by codigo_gru");
    mutableControl(kCxDBLookupComboBox3).items = lookupCodes(dm, "select codigo_est from SIESTEST order by codigo_est");
    // 2.
    setEnabled(kCbCSTSimples, dm.settings.vgbtipo == "5");
    // 3. The settings table read afresh.
    const bool stateRate = readSetting(dm, "CFG_ALPROD") == "S";
    setVisible(kCxDBLookupComboBox3, true);
    setEnabled(kCxDBLookupComboBox3, stateRate);
    // 4.
    if (readSetting(dm, "CFG_EFDPC") == "S") {
        CriaTabelaCST(*this);
        const std::string type = readSetting(dm, "TP_EMPRESA");
        // The entry PIS/COFINS group is hidden for company types "4", "5" and "6". An empty
        // TP_EMPRESA, including a failed read, leaves it shown.
        setVisible(kCxGroupBox2, type != "4" && type != "5" && type != "6");
        dm.AdsConnectionRaiz().setFolder(startup::childNoCase(dm.locations.drive, "QAP"));
        // Blanks the PIS/COFINS codes, including any the prefill copied from the NF-e item.
        for (const char* f : {"COD_COFINS", "COD_PIS", "CST_COFINS", "CST_PIS"}) setField(f, "");
    } else {
        setVisible(kCxGroupBox2, false);
    }
    // 5. Goods for own use.
    if (association.screen.consumo) {
        // Consumption goods get type "U" and MOV_EST "N". FormActivate then focuses the product
        // type list.
        setField("TP_PRODUTO", "U");
        setField("MOV_EST", "N");
    }
    // 6.
    const bool fashion = dm.settings.vgbTipoEmpresa == "05";
    if (fashion) {
        // Rebinding makes these boxes write MARCA and REF_ITM. Other company types leave them
        // unbound and disabled, and hide only Referencia.
        bind(kEdtMarca, "MARCA");
        bind(kEdtReferencia, "REF_ITM");
    }
    setEnabled(kEdtMarca, fashion);
    setEnabled(kEdtReferencia, fashion);
    setVisible(kEdtReferencia, fashion);
    // 7.
    for (const char* name : {kEdtRedST, kEdtRedICMS, kEdtMVA, kEdtAliqInterna}) setEnabled(name, false);
    // The weights are set to "0" whatever the record held, before the full load below shows them.
    setField("PESO_BRU", "0");
    setField("PESO_LIQ", "0");
    // Shows everything written so far, including the fields just bound to edtMarca and
    // edtReferencia.
    loadFromRecord();
    // Runs the CST list's exit handler once on the loaded values, before the user touches the
    // list.
    cbbCODTRIBUTExit(*this);
    // 8.
    setEnabled(kEdtCodANP, dm.settings.fuelCompany());
    // 9.
    const bool cfopItem = dm.settings.cfopPerItem();
    // The CFOP box is shown and enabled only when the CFOP is kept per item.
    setVisible(kEdtCFOP, cfopItem);
    setEnabled(kEdtCFOP, cfopItem);
    // 10.
    mutableControl(kEdtCodigo).maxLength = dm.settings.itemCodeLength();
}

// Runs on every show through formShow. Each show returns to the first page, and consumption goods
// start at the product type list.
void TfrmCadProduto::FormActivate() {
    setFocus(association.screen.consumo ? kEDbComboBox3 : kEdtCodigo);
    setItemIndex(kPages, 0);
    // Any vgbEFDPIS other than "N", including an empty one, enables the five PIS/COFINS controls.
    // With "N", the four codes are blanked again on every show.
    const bool efd = dm.settings.vgbEFDPIS != "N";
    for (const char* name : {kBtnPISSaida, kBtnCofinsSaida, kBtnPisEnt, kBtnCofEnt, kEdtTribReceita})
        setEnabled(name, efd);
    if (!efd)
        for (const char* f : {"COD_COFINS", "COD_PIS", "CST_COFINS", "CST_PIS"}) setField(f, "");
}

// Esc and F4/F5 are consumed by setting key to None. Esc is routed to the cancel button's handler,
// and F4/F5 pick page 0 or 1. Other keys pass untouched.
void TfrmCadProduto::FormKeyDown(ui::Key& key) {
    if (key == ui::Key::Esc) {
        key = ui::Key::None;
        eBitBtn22Click(*this);
    } else if (key == ui::Key::F4 || key == ui::Key::F5) {
        setItemIndex(kPages, key == ui::Key::F4 ? 0 : 1);
        key = ui::Key::None;
    }
}

void TfrmCadProduto::formClose() {
    // However the window closes, a record not confirmed never reaches ITEM.
    if (!posted && record().editing()) record().cancel();
}

}  // namespace entry_import
