/*
 * Builds the model behind the NF-e entry import screen. The constructor names the work tables from
 * command-line parameters 2 and 3, wraps the item and header tables in row sources for the two
 * grids, creates every control and hangs the handlers on them. FormCreate runs once after
 * construction. It stops the program when the tax regime is empty, returns early in CT-e mode, and
 * otherwise reads the company INI, names and creates the work tables and applies the user's theme.
 * The Valores page reads its amounts from the first header row through amountText. Escape and the
 * close button empty the work tables when the window may close, and FormClose empties them unless
 * importConfirmed is set.
 */
#include "entry_import/import_screen_model.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_handlers.h"
#include "startup/ini_file.h"
#include "startup/locations.h"
#include "store/date.h"
#include "store/sql_connection.h"
#include "store/text.h"
#include "startup/user_theme.h"

namespace entry_import {

namespace {

std::string trim(std::string_view s) { return std::string(store::trimmed(s)); }

// Columns of the item grid, each a caption and the work-table field it shows. The list is built
// once on first call and shared by the grid control and itemRows, so both keep the same column
// order.
const std::vector<ui::GridColumn>& itemGridColumns() {
    static const std::vector<ui::GridColumn> columns = {
        {"Cód. Prod. XML", "CODPXML"},       {"Descrição Produto XML", "DESC_ITEM"},
        {"Cód. Produto", "CODITEM"},         {"Descrição Produto", "DESCPROD"},
        {"CFOP", "CFOP"},                    {"CST", "CST", 2},
        {"CSSON", "CSSON"},                  {"NCM", "NCM"},
        {"CST IPI", "CSTIPI"},               {"UN", "UN"},
        {"Quantidade", "QTDE"},              {"Vlr. Unitário", "VRUNIT"},
        {"Valor Total", "VRTOTAL"},          {"Tipo Lancamento", "TP_LC_CT"},
        {"Desconto", "VRDESC"},              {"Base ICMS", "BASEICMS"},
        {"Valor ICMS", "VRICMS"},            {"Base IPI", "BCIPI"},
        {"Valor IPI", "VALORIPI"},           {"Alíquota ICMS", "ALIQICMS"},
        {"Alíquota IPI", "ALIQIPI"},         {"Base Reduzida", "BASERED"},
        {"MVA", "MVA"},                      {"Valor ICMS ST", "VRICMSST"},
        {"Alíquota ICMS ST", "ALIQICMSST"},  {"CST Cofins", "CSTCOFINS"},
        {"Valor Cofins", "VCOFINS"},         {"Alíquota Cofins", "VALIQPROC"},
        {"CST Pis", "CSTPIS"},               {"Base Pis", "VBCPIS"},
        {"Valor Pis", "VPIS"},               {"Valor Frete", "VRFRETE"},
        {"Valor Seguro", "VRSEGURO"},        {"Valor Outras", "VROUTRAS"},
        {"Aproveita ICMS", "APROV_ICMS"},    {"Aproveita ST", "APROV_ST"},
        {"Código de Barra", "CODBAR"},       {"Código Barra 2", "CODBART"},
        {"ICMS IPI", "ICMSSIPI"},            {"CNPJ", "CNPJ"},
    };
    return columns;
}

// Columns of the header grid, built once and shared, like the item list, by the grid control and
// headerRows.
const std::vector<ui::GridColumn>& headerGridColumns() {
    static const std::vector<ui::GridColumn> columns = {
        {"Chave XML", "CHAVE"},          {"Data Emissão", "DTEMI"},      {"Data Entrada", "DTENT"},
        {"Número NF", "NF"},             {"Série", "SERIE"},             {"Cód. Fornecedor", "CODFOR"},
        {"Razão Social/Nome", "NOMEE"},  {"Nome Fantasia", "FANTE"},     {"CNPJ", "CNPJE"},
        {"CPF", "CPFE"},                 {"Endereço", "ENDE"},           {"Número", "NUME"},
        {"Complemento", "COMPE"},        {"Bairro", "BAIRROE"},          {"Cidade", "MUNE"},
        {"Estado", "UFE"},               {"CEP", "CEPE"},                {"Telefone", "FONEE"},
        {"Insc. Estadual", "IEE"},       {"Base ICMS", "BCICMS"},        {"Vr. ICMS", "VRICMS"},
        {"Base ICMS ST", "BCICMSST"},    {"Vlr. ICMS ST", "VRICMSST"},   {"Vlr. Produto", "VRPROD"},
        {"Vlr. Frete", "VRFRETE"},       {"Vlr. Seguro", "VRSEGURO"},    {"Vlr. Desconto", "VRDESC"},
        {"Vlr. Outras", "VROUTRAS"},     {"Vlr. IPI", "VRIPI"},          {"Vlr. Total NF", "VRTOTNOTA"},
        {"Vlr. PIS", "VPIS"},            {"Vlr. COFINS", "VCOFINS"},     {"Transportador", "TNOME"},
        {"Placa", "TPLACA"},             {"Peso Bruto", "TPESBRUTO"},    {"Peso Líquido", "TPESOLIQ"},
        {"Movimento", "CODMOV"},         {"ICMS Simples", "ICMSIMP"},
    };
    return columns;
}

// Parameters are counted from 1, as the header's constructor comment numbers them. A number past
// the end gives an empty string, so a short command line leaves the later table names and the user
// empty.
std::string parameter(const std::vector<std::string>& p, std::size_t n) { return n <= p.size() ? p[n - 1] : std::string(); }

}  // namespace

TfrmImportacaoXML::TfrmImportacaoXML(startup::TDM1& dm_, ui::UiPort& ui, std::vector<std::string> parameters_)
    : ui::FormModel(ui, "TfrmImportacaoXML", kCaption),
      dm(dm_),
      workTables(dm_, parameter(parameters_, 2), parameter(parameters_, 3)),
      parameters(std::move(parameters_)),
      itemRows(workTables.items(), itemGridColumns()),
      headerRows(workTables.header(), headerGridColumns()) {
    // Handlers are hung on controls by name, so every control must exist before attachHandlers
    // runs.
    addControls();
    attachHandlers();
    // DESCPROD is computed rather than read from the work table. Each row looks its CODITEM up in
    // the ERP's item table with one query per row. No matching item gives an empty description.
    itemRows.compute("DESCPROD", {ui::CellKind::Text, 0}, [this](const store::DbfTable& record) {
        try {
            store::SqlQuery description(dm.DB());
            description.add("select descricao from item where coditem = :coditem");
            description.setParam("coditem", record.text("CODITEM"));
            description.open();
            return description.eof() ? std::string() : description.text("descricao");
        } catch (const std::exception&) {
            return std::string();  // no item table in the company folder: the column stays empty
        }
    });
    for (const char* grid : {kItemGrid, kHeaderGrid}) gridRows(grid).setWholeResult(true);
    gridRows(kItemGrid).setSource(&itemRows);
    gridRows(kHeaderGrid).setSource(&headerRows);
}

void TfrmImportacaoXML::refreshGrids() {
    // Each grid reloads only when its row source reports that its table changed, so a refresh that
    // finds no change leaves the grid as it is.
    if (itemRows.reloadIfChanged()) gridRows(kItemGrid).reload();
    if (headerRows.reloadIfChanged()) gridRows(kHeaderGrid).reload();
}

const std::vector<TfrmImportacaoXML::Amount>& TfrmImportacaoXML::amounts() {
    // The order here is the order in which the view lays out the amounts, one per row.
    static const std::vector<Amount> list = {
        {"Valor NF:", "VRTOTNOTA"},         {"Valor Produtos:", "VRPROD"},   {"Frete:", "VRFRETE"},
        {"Valor Desconto:", "VRDESC"},      {"Base Cal. ICMS:", "BCICMS"},   {"Valor ICMS:", "VRICMS"},
        {"Base Cal. ICMS ST:", "BCICMSST"}, {"Valor ICMS ST:", "VRICMSST"}, {"Valor IPI:", "VRIPI"},
        {"Valor PIS:", "VPIS"},             {"Valor COFINS:", "VCOFINS"},    {"Valor ICMS Simples:", "ICMSIMP"},
    };
    return list;
}

std::string TfrmImportacaoXML::amountText(std::string_view field) const {
    // Amounts come from the first header row only. Before a file is read there is no such row, and
    // every amount shows as empty text.
    if (headerRows.rowsLoaded() == 0) return {};
    double value = 0;
    const std::string raw = headerRows.value(0, field);
    // from_chars reads a dot-decimal number such as "2035.45", shown as "R$ 2.035,45". An empty or
    // unparsable value leaves value at 0.
    if (!raw.empty()) std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return "R$ " + ui::brazilianNumber(value, 2);
}

void TfrmImportacaoXML::addControls() {
    using K = ui::ControlKind;
    using R = ui::InputRule;
    // box creates a control and sets the four fields each input box needs. It returns the control
    // so callers can go on to set readOnly or tabStop.
    auto box = [this](const char* name, K kind, const char* label, int maxLength, R rule, bool enabled) -> ui::Control& {
        ui::Control& c = addControl(name, kind);
        c.label = label;
        c.maxLength = maxLength;
        c.rule = rule;
        c.enabled = enabled;
        return c;
    };
    // Header zone, in tab order.
    addControl(kBtnXML, K::Button, "Arquivo &XML");
    box(kEdtTipoMov, K::SearchEdit, "Tipo de Mov. (F8):", 4, R::Digits, false);
    box(kBtnFilial, K::SearchEdit, "Filial(F8):", 3, R::Digits, false);
    box(kEdtData, K::DateEdit, "Data de Entrada:", 10, R::DigitsAndSlash, false);
    box(kBtnCodFor, K::SearchEdit, "Código Fornecedor:", 5, R::Digits, false);
    // The credit group starts disabled while its four check boxes start checked: ICMS, PIS, COFINS
    // and stock movement are all on until a handler changes them.
    addControl(kCxGroupBox1, K::Group, "Aproveitar Crédito:").enabled = false;
    for (const auto& [name, caption] : {std::pair{kCbICMS, "ICMS"}, std::pair{kCbPIS, "PIS"},
                                        std::pair{kCbCOFINS, "COFINS"},
                                        std::pair{kCbMovEst, "Produto Movimenta Estoque"}}) {
        ui::Control& c = addControl(name, K::CheckBox, caption);
        c.parent = kCxGroupBox1;
        c.checked = true;
    }
    addControl(kBtnRecalcular, K::Button, "&Recalcular").enabled = false;
    box(kEdtDataEmi, K::Edit, "Data de Emissão:", 0, R::Digits, false).readOnly = true;
    box(kEdtFor, K::Edit, "Nome/Razão Social Fornecedor:", 0, R::Any, true).readOnly = true;
    box(kEdtCidade, K::Edit, "Cidade:", 0, R::Any, true).readOnly = true;
    box(kEdtEstado, K::Edit, "", 0, R::Any, true).readOnly = true;
    {
        // The movement type's description and CFOP are read-only and skipped by Tab.
        ui::Control& c = box(kEdtDescTM, K::Edit, "Descrição Movimento:", 0, R::Any, true);
        c.readOnly = true;
        c.tabStop = false;
    }
    {
        ui::Control& c = box(kEdtCFOPTM, K::Edit, "CFOP:", 0, R::Any, true);
        c.readOnly = true;
        c.tabStop = false;
    }
    {
        ui::Control& c = addControl(kBtnAssociarCFOPTM, K::Button, "&Associar\nCFOP TM");
        c.hint = "Associar CFOP Tipo Movimento";
        c.enabled = false;
    }
    addControl(kBtnImpSITE, K::Button, "&Site Receita");
    // The inbox of NF-e addressed to the company (F6), beside the portal's button.
    addControl(kInboxButton, K::Button, "Caixa NF-e (F6)").hint = "NF-e emitidas para a empresa";
    box(kBtnAliqFornecedor, K::SearchEdit, "Alíquota/Estado:", 3, R::Digits, false);
    {
        // The file label starts at the empty-file caption. FormKeyDown compares against that
        // caption to know whether a file is on screen, so while the label keeps it, Escape closes
        // without asking.
        ui::Control& c = addControl(kCxLabel2, K::Label, kFileLabelEmpty);
        c.text = kFileLabelEmpty;
    }

    // Page control: three visible pages and the hidden manifestation page.
    {
        // Only three page captions are listed here while four pages are created below; the fourth,
        // Manifesto, is created hidden.
        ui::Control& pages = addControl(kPageControl, K::PageControl);
        pages.items = {"Produtos", "Dados", "Valores"};
        pages.itemIndex = 0;
    }
    const char* pageNames[] = {kCxTabSheet1, kCxTabSheet2, kCxTabSheet3, kCxTabSheet4};
    const char* pageCaptions[] = {"Produtos", "Dados", "Valores", "Manifesto"};
    for (int i = 0; i < 4; ++i) {
        ui::Control& page = addControl(pageNames[i], K::Group, pageCaptions[i]);
        page.parent = kPageControl;
        page.visible = i < 3;
    }
    {
        // Only the item grid sets an empty-grid text here; the view shows it while the grid has no
        // rows.
        ui::Control& grid = addControl(kItemGrid, K::Grid);
        grid.parent = kCxTabSheet1;
        grid.columns = itemGridColumns();
        grid.emptyText = kItemGridEmpty;
    }
    {
        ui::Control& grid = addControl(kHeaderGrid, K::Grid);
        grid.parent = kCxTabSheet2;
        grid.columns = headerGridColumns();
    }

    // Button bar.
    {
        ui::Control& c = addControl(kBtnImportar, K::Button, "Impor&tar");
        c.hint = "Confirma a seleção.";
        c.enabled = false;
    }
    addControl(kBtnConsumo, K::Button, "&Uso\nConsumo").enabled = false;
    addControl(kBtnAssociarNCM, K::Button, "Associar\n &NCM").enabled = false;
    addControl(kBtnFechar, K::Button, "&Fechar").causesValidation = false;
}

void attachWindowHandlers(TfrmImportacaoXML& form) {
    // Only the close button's handler is hung here; attachHandlers calls this before the other
    // groups.
    form.onClick(TfrmImportacaoXML::kBtnFechar, [&form] { form.btnFecharClick(); });
}

// Each attach function hangs one group of handlers on controls that addControls already created.
void TfrmImportacaoXML::attachHandlers() {
    attachWindowHandlers(*this);
    attachScreenHandlers(*this);
    attachMovementTypeHandlers(*this);
    attachCreditChoiceHandlers(*this);
    attachImportCheckHandlers(*this);
    attachAuthenticityHandlers(*this);
    attachPortalHandlers(*this);
}

void TfrmImportacaoXML::FormCreate() {
    const std::string p2 = store::upperCase(parameter(parameters, 2));
    const std::string p3 = store::upperCase(parameter(parameters, 3));
    // CT-e mode is on when parameter 2 or 3 reads XDADOSCT in any letter case. It is decided first
    // because it determines how much of the remaining setup runs.
    cteMode = p2 == "XDADOSCT" || p3 == "XDADOSCT";

    // 5. The root without drive, kept for the INI path and the CT-e reader.
    diretorioRaiz = startup::rootWithoutDrive(parameter(parameters, 1));

    // 6. Nothing can be imported without the company's tax regime.
    if (trim(dm.settings.vgbtipo).empty()) {
        // The clerk is told first, then EndProgram carrying 1 leaves FormCreate with nothing else
        // set up.
        ui::information(ui(), startup::kMsgTributacaoVaziaStartup);
        throw ui::EndProgram{1};
    }

    // 7. CT-e mode: this window stays hidden; the caller opens the CT-e screen.
    if (cteMode) {
        // In CT-e mode the user comes from parameter 3, not 4, and only the theme is applied. No
        // company INI is read and no entry work table is named or created.
        dm.settings.vgbUsuario = parameter(parameters, 3);
        aplicaTema(dm.settings.vgbUsuario);
        return;
    }

    // 8. Company INI settings, first page, entry date today.
    const startup::IniFile companyIni(dm.locations.companyIni);
    DIRXMLENT = companyIni.readString("AMBIENTE", "DIRXMLENT");
    dm.settings.cadForMaiusculo = companyIni.readString("GERAL", "CadForMaiusculo");
    setItemIndex(kPageControl, 0);
    // The entry date defaults to today.
    setText(kEdtData, store::Date::today().toDmy());

    // 9. The work tables under the names of the command line.
    workTables.assignNames();

    // 10-11. User, theme and fresh work tables.
    dm.settings.vgbUsuario = parameter(parameters, 4);
    // The theme is read with the user exactly as given, before an empty user falls back to IMP. An
    // empty parameter 4 therefore reads the theme for an empty name, while later code sees IMP.
    LeSkinUsuario(dm.settings.vgbUsuario);
    if (dm.settings.vgbUsuario.empty()) dm.settings.vgbUsuario = "IMP";

    // 12.
    PodeFechar = true;
    // The page is set back to the first, and the consumption flag and recalculation hint are
    // reset, so each creation starts with no hint shown.
    setItemIndex(kPageControl, 0);
    consumo = false;
    dicaRecalcular = false;
}

std::string TfrmImportacaoXML::aplicaTema(const std::string& usuario) {
    const startup::UserTheme theme = startup::applyUserTheme(dm.locations.userIni, usuario, ui());
    // Two values are kept apart: skinName holds the theme actually applied, and the caller gets
    // the raw value read from the user INI.
    skinName = theme.applied;
    return theme.iniValue;
}

std::string TfrmImportacaoXML::LeSkinUsuario(const std::string& usuario) {
    const std::string value = aplicaTema(usuario);
    // Called from FormCreate after assignNames, so both tables are created under the command
    // line's names.
    workTables.CriaTabelaTempProd();
    workTables.CriaTabelaTempDados();
    return value;
}

void TfrmImportacaoXML::formShow() {
    setFocus(kBtnXML);
    // std::exchange empties arquivoInicial before the file is read, so a later show does not read
    // the handed-over file again.
    if (!arquivoInicial.empty()) carregaArquivoEscolhido(*this, std::exchange(arquivoInicial, {}));
}

void TfrmImportacaoXML::FormKeyDown(ui::Key& key) {
    // F6 is swallowed in every case. The inbox opens only when usable() allows its button, so a
    // button that cannot be used leaves F6 with no effect.
    if (key == ui::Key::F6) {
        key = ui::Key::None;
        if (usable(kInboxButton)) press(kInboxButton);
        return;
    }
    // Other keys pass through untouched. Escape is swallowed and always ends in close(), which
    // consults FormCloseQuery, so a No to the question leaves PodeFechar false and the window
    // open.
    if (key != ui::Key::Esc) return;
    key = ui::Key::None;
    if (text(kCxLabel2) == kFileLabelEmpty) {
        PodeFechar = true;
    } else {
        PodeFechar = ui().question(kQuestionTitle, "Deseja realmente cancelar importação?");
        // Whatever the answer, an empty movement-type box is filled with 0010.
        if (text(kEdtTipoMov).empty()) setText(kEdtTipoMov, "0010");
    }
    setFocus(kBtnXML);
    if (PodeFechar) {
        try {
            // A failure to empty the tables is shown but does not stop the close.
            workTables.emptyAll();
        } catch (const std::exception& e) {
            ui::error(ui(), e.what());
        }
    }
    close();
}

void TfrmImportacaoXML::formKeyDown(ui::Key& key) { FormKeyDown(key); }

void TfrmImportacaoXML::FormClose() {
    // Only an import handed over by the import check may leave rows for the ERP: a window
    // closed any other way must not have the ERP post an entry nobody confirmed.
    if (!importConfirmed) {
        try {
            workTables.emptyAll();
        } catch (const std::exception& e) {
            ui::error(ui(), e.what());
        }
    }
    // The data module's table objects are closed whether or not the work tables were emptied: six
    // tables here plus the auxiliary query, against four in the close button.
    for (startup::TableObject* t : {&dm.ibdxDados, &dm.ibdProduto, &dm.ibdSIFPROD, &dm.ibditem, &dm.ibdCLIENTES,
                                    &dm.ibdDADOSSIS})
        t->close();
    dm.IBQAux().close();
}

void TfrmImportacaoXML::formClose() { FormClose(); }

void TfrmImportacaoXML::btnFecharClick() {
    // The close button skips both the question and the importConfirmed check. It always empties
    // the work tables and sets PodeFechar, so close() is allowed.
    PodeFechar = true;
    try {
        workTables.emptyAll();
    } catch (const std::exception& e) {
        ui::error(ui(), e.what());
    }
    for (startup::TableObject* t : {&dm.ibdProduto, &dm.ibdxDados, &dm.ibditem, &dm.ibdSIFPROD}) t->close();
    close();
}

}  // namespace entry_import
