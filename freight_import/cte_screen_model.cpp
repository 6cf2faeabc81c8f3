/*
 * Builds and drives the CT-e screen model. The constructor makes the controls, binds the two grids
 * to in-memory row sources and attaches the handlers, in that order. listsChanged turns cdsXML and
 * cdsProdutos into raw grid cells, reloads both grids and puts the NF-e grid's current row back on
 * a chosen NF-e even under a filter or sort. FormCreate resets the reader state and fills defaults
 * from the company INI, the data module's settings and the tool INI. FormKeyDown maps F3–F5 to the
 * three pages and Esc to closing.
 */
#include "freight_import/cte_screen_model.h"

#include <algorithm>
#include <charconv>

#include "entry_import/authenticity_check.h"
#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_values.h"
#include "freight_import/freight_tables.h"
#include "nfe/nfe_values.h"
#include "startup/ini_file.h"
#include "startup/tool_ini.h"
#include "store/date.h"
#include "store/text.h"

namespace freight_import {

namespace {

// A list's value as a grid cell: numbers in C form, dates ISO (see ui/grid_rows.h).
std::string numberCell(double value) {
    // std::to_chars writes the shortest text that reads back as the same double, with no locale,
    // so 1234.5 becomes "1234.5"; 64 bytes hold any double, and currency or decimal places come
    // from the grid's formats, not from here.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A date that does not parse, including an empty one, gives an empty cell instead of failing.
std::string dateCell(const std::string& dmy) {
    const auto date = store::parseDate(dmy);
    return date ? date->toIso() : std::string();
}

}  // namespace

// Controls are made first, then the grid sources are bound, then the handlers are attached.
TfrmImportacaoNFeCTe::TfrmImportacaoNFeCTe(startup::TDM1& dm_, ui::UiPort& ui)
    : ui::FormModel(ui, "TfrmImportacaoNFeCTe", kCaption), dm(dm_) {
    addControls();
    attachGrids();
    attachCteHandlers(*this);
}

// True only when both fixed-recipient keys are set and the configured CNPJ equals this company's
// CNPJ; the emptiness checks also hold before FormCreate has read the INI.
bool TfrmImportacaoNFeCTe::empresaDestinoFixo() const {
    return !cnpjEmpresaDestFixo.empty() && !codigoDestFixo.empty() && cnpjEmpresaDestFixo == dm.settings.vgbCGCEmp;
}

// Both sources are rebuilt from scratch in list order, so source row i is always cdsXML[i] or
// cdsProdutos[i]; each pushed row's cells follow the order of notasColumns or produtosColumns.
void TfrmImportacaoNFeCTe::listsChanged(int currentNota) {
    notasSource_.rows.clear();
    notasSource_.rows.reserve(cdsXML.size());
    for (const NotaCte& n : cdsXML)
        notasSource_.rows.push_back({n.NUMERO_NF, n.SERIE_NF, dateCell(n.DATA_NF), n.CHAVE_NFE, numberCell(n.PESO_NFE),
                                     numberCell(n.VLR_PROD)});
    produtosSource_.rows.clear();
    produtosSource_.rows.reserve(cdsProdutos.size());
    for (const ProdutoCte& p : cdsProdutos)
        produtosSource_.rows.push_back({p.NUMERO_NF, p.CODITEM, p.DESC_ITEM, p.CFOP, numberCell(p.QTDE),
                                        numberCell(p.VL_UNIT), numberCell(p.VLR_TOTAL)});
    // Reload only after both sources are refilled, so neither grid shows a half-built list.
    ui::GridRows& notas = gridRows(kGridNotas);
    notas.reload();
    gridRows(kGridProdutos).reload();

    // The current row is a row as shown: find the NF-e asked for under the filter and order.
    int current = control(kGridNotas).itemIndex;
    if (currentNota >= 0)
        for (int row = 0; row < notas.rowCount(); ++row)
            if (notas.sourceRow(row) == currentNota) current = row;
    // Clamps after rows were removed: an old index 4 with four rows left becomes 3; an empty grid
    // gives -1, no current row.
    mutableControl(kGridNotas).itemIndex = std::min(current, notas.rowCount() - 1);
    changed(kGridNotas);
    changed(kGridProdutos);
}

// Built once; the field names and their order must match the cells pushed in listsChanged.
const std::vector<ui::GridColumn>& TfrmImportacaoNFeCTe::notasColumns() {
    static const std::vector<ui::GridColumn> columns = {
        {"Número NFe", "NUMERO_NF"}, {"Série", "SERIE_NF"},      {"Data Emissão", "DATA_NF"},
        {"Chave NFe", "CHAVE_NFE"},  {"Peso Bruto", "PESO_NFE"}, {"Valor Produtos", "VLR_PROD"},
    };
    return columns;
}

const std::vector<ui::GridColumn>& TfrmImportacaoNFeCTe::produtosColumns() {
    static const std::vector<ui::GridColumn> columns = {
        {"Número NF", "NUMERO_NF"}, {"Código do Produto", "CODITEM"}, {"Descrição Produto", "DESC_ITEM"},
        {"CFOP", "CFOP"},           {"Quantidade", "QTDE"},           {"Valor Unitário", "VL_UNIT"},
        {"Valor Total", "VLR_TOTAL"},
    };
    return columns;
}

// Each format sits at the same position as its column and its cell.
void TfrmImportacaoNFeCTe::attachGrids() {
    using ui::CellKind;
    constexpr ui::CellFormat text{CellKind::Text};
    // Weights with the NF-e's three decimals, quantities with four, amounts as "R$ 1.234,56".
    notasSource_.formats = {text, text, {CellKind::Date}, text, {CellKind::Number, 3}, {CellKind::Number, 2}};
    produtosSource_.formats = {text, text, text, text, {CellKind::Number, 4}, {CellKind::Number, 2, "R$ "},
                               {CellKind::Number, 2, "R$ "}};
    // Both grids are wired the same way; the source pointers stay valid because they are members
    // of this model.
    for (const auto& [grid, source] :
         {std::pair{kGridNotas, &notasSource_}, std::pair{kGridProdutos, &produtosSource_}}) {
        ui::GridRows& rows = gridRows(grid);
        rows.setWholeResult(true);  // a few hundred rows at most: filter and sorting over all
        rows.setSource(source);
    }
}

// The lambdas give each kind of box its common settings: shown boxes are read-only and skipped by
// Tab; code boxes take digits only, have a length limit and start disabled; date boxes take digits
// and slashes; lists get fixed entries.
void TfrmImportacaoNFeCTe::addControls() {
    using K = ui::ControlKind;
    using R = ui::InputRule;
    auto box = [this](const char* name, K kind, const char* label, const char* parent) -> ui::Control& {
        ui::Control& c = addControl(name, kind);
        c.label = label;
        c.parent = parent;
        return c;
    };
    auto shown = [&box](const char* name, const char* label, const char* parent) -> ui::Control& {
        ui::Control& c = box(name, K::Edit, label, parent);
        c.readOnly = true;
        c.tabStop = false;
        return c;
    };
    auto code = [&box](const char* name, const char* label, int maxLength, const char* parent) -> ui::Control& {
        ui::Control& c = box(name, K::SearchEdit, label, parent);
        c.maxLength = maxLength;
        c.rule = R::Digits;
        c.enabled = false;
        return c;
    };
    auto date = [&box](const char* name, const char* label) {
        ui::Control& c = box(name, K::DateEdit, label, kGbDadosCTe);
        c.rule = R::DigitsAndSlash;
        c.maxLength = 10;  // dd/mm/aaaa
    };
    auto list = [&box](const char* name, const char* label, const std::vector<std::string>& items) {
        box(name, K::ComboBox, label, kGbDadosCTe).items = items;
    };

    // CT-e group.
    addControl(kGbDadosCTe, K::Group, "Dados do CT-e:");
    addControl(kBtnArquivoXML, K::Button, "&XML").parent = kGbDadosCTe;
    {
        ui::Control& c = addControl(kBtnImpSITE, K::Button, "&Site\nReceita");
        c.parent = kGbDadosCTe;
        c.tabStop = false;
    }
    // Code lengths: 4 for the movement type, 5 for salesman, carrier, sender and recipient, 3 for
    // the state/rate boxes.
    code(kBtnTipoMov, "Nat. da Operação (F8):", 4, kGbDadosCTe);
    shown(kEdtDescTipoMov, "", kGbDadosCTe);
    shown(kEdtCfopTipoMov, "CFOP:", kGbDadosCTe);
    date(kEdtEmissaoCTe, "Data de Emissão:");
    code(kBtnVendedor, "Vendedor (F8):", 5, kGbDadosCTe);
    shown(kEdtDescVendedor, "", kGbDadosCTe);
    list(kCbbFrete, "Frete:", kFreteItems);
    list(kCbbFaturar, "Faturar:", kFaturarItems);
    code(kBtnCodTransp, "Motorista/Transp. (F8):", 5, kGbDadosCTe);
    shown(kEdtDescTransportador, "", kGbDadosCTe);
    {
        ui::Control& c = box(kEdtVlrFrete, K::Edit, "Valor do Frete:", kGbDadosCTe);
        c.maxLength = 12;
        c.rule = R::NoMinus;
    }
    shown(kEdtPlaca, "Placa:", kGbDadosCTe);
    list(kCbbTipoTransp, "Tipo de Transporte:", kTipoTranspItems);
    list(kCbbCST, "CST ICMS:", kCstItems);
    date(kEdtPrevEntrega, "Previsão de Entrega:");

    // Pages.
    {
        // The page order gives the indices FormKeyDown uses: F3 for 0, F4 for 1, F5 for 2.
        ui::Control& pages = addControl(kPageControl, K::PageControl);
        pages.items = {"Dados NF-e", "Notas Fiscais", "Produtos NF-e"};
        pages.itemIndex = 0;
    }
    addControl(kPageDados, K::Group, "Dados NF-e").parent = kPageControl;
    addControl(kGbCliente, K::Group, "Dados do Cliente:").parent = kPageDados;
    code(kBtnCodRemetente, "Remetente (F8):", 5, kGbCliente);
    shown(kEdtNomeRemetente, "", kGbCliente);
    shown(kEdtCidadeRemetente, "Cidade:", kGbCliente);
    shown(kEdtUFRemetente, "Estado:", kGbCliente);
    code(kBtnEstRemetente, "Alíquota/UF:", 3, kGbCliente);
    shown(kEdtStatusRem, "Status:", kGbCliente);
    code(kBtnCodDest, "Destinatário (F8):", 5, kGbCliente);
    shown(kEdtNomeDest, "", kGbCliente);
    shown(kEdtCidadeDest, "Cidade:", kGbCliente);
    shown(kEdtUFDest, "Estado:", kGbCliente);
    code(kBtnEstDestinatario, "Alíquota/UF:", 3, kGbCliente);
    shown(kEdtStatusDest, "Status:", kGbCliente);
    addControl(kGbNotas, K::Group, "Dados das Notas Fiscais:").parent = kPageDados;
    // Fifteen header boxes of the NF-e, all read-only.
    for (const auto& [name, label] :
         {std::pair{kEdtEmissaoNFe, "Data Emissão:"}, std::pair{kEdtCfopNFe, "CFOP:"},
          std::pair{kEdtQtdeNFe, "Quantidade.:"}, std::pair{kEdtModeloNFe, "Modelo:"},
          std::pair{kEdtNumeroNFe, "Número:"}, std::pair{kEdtSerieNFe, "Série:"},
          std::pair{kEdtNaturezaCarga, "Natureza da Carga:"}, std::pair{kEdtEspecie, "Espécie:"},
          std::pair{kEdtMarca, "Marca:"}, std::pair{kEdtChaveNFe, "Chave:"},
          std::pair{kEdtVlrTotalNFe, "Valor Total:"}, std::pair{kEdtVlrProdutos, "Valor dos Produtos:"},
          std::pair{kEdtPesoBruto, "Peso Bruto:"}, std::pair{kEdtPesoLiq, "Peso Líquido:"},
          std::pair{kEdtQtdeVolume, "Quantidade/Volume:"}})
        shown(name, label, kGbNotas);

    addControl(kPageNotas, K::Group, "Notas Fiscais").parent = kPageControl;
    {
        // The add, delete and import buttons all start disabled.
        ui::Control& c = addControl(kBtnVariosXML, K::Button, "&XML");
        c.parent = kPageNotas;
        c.enabled = false;
    }
    {
        ui::Control& c = addControl(kBtnExcluirXML, K::Button, "&Excluir");
        c.parent = kPageNotas;
        c.enabled = false;
    }
    {
        ui::Control& grid = addControl(kGridNotas, K::Grid);
        grid.parent = kPageNotas;
        grid.columns = notasColumns();
        grid.hint = "Click aqui para definir um filtro.";
    }
    box(kEdtDir, K::SearchEdit, "Diretório (Importação Várias NFe):", kPageNotas);
    addControl(kBtnVisualizaDir, K::Button, "&Importar\nDiretório").parent = kPageNotas;

    addControl(kPageProdutos, K::Group, "Produtos NF-e").parent = kPageControl;
    {
        ui::Control& grid = addControl(kGridProdutos, K::Grid);
        grid.parent = kPageProdutos;
        grid.columns = produtosColumns();
        grid.hint = "Click aqui para definir um filtro.";
    }

    // Buttons.
    addControl(kBtnImportar, K::Button, "&Importar").enabled = false;
    addControl(kBtnFechar, K::Button, "&Fechar");

    // The verdict of the NF-e last read, under the CT-e group.
    entry_import::addAuthenticityLines(*this);
}

// Runs in order: reset state and lists, read the company INI, apply the type defaults, then let
// the INI values override them, pick the default CST and fill the folder and fixed-recipient
// settings.
void TfrmImportacaoNFeCTe::FormCreate() {
    // 1.
    AvisoCNPJdiferente = false;
    ImportaDiretorio = false;
    setItemIndex(kPageControl, 0);
    CriaTabela(dm);
    cdsXML.clear();
    cdsProdutos.clear();
    VlrProdutos = VlrTotalNFe = PesoBruto = PesoLiq = TotalVolume = 0;

    // 2.
    const startup::IniFile companyIni(dm.locations.companyIni);
    // Trimmed values of section CONF_IMP_CTE; an empty value leaves the list as the earlier steps
    // set it.
    const std::string frete = std::string(store::trimmed(companyIni.readString("CONF_IMP_CTE", "FRETE")));
    const std::string faturar = std::string(store::trimmed(companyIni.readString("CONF_IMP_CTE", "FATURAR")));

    // 3.
    const std::string tipoNF = std::string(store::trimmed(dm.settings.vgbTipoNF));
    // Defaults from the NF-e type; the INI choices below run later and win: with SINF004 and
    // FRETE=1, Frete ends as "1 - Pago".
    if (tipoNF == "SINF004") {
        choose(kCbbFrete, "2 - A pagar");
        choose(kCbbFaturar, "R - Remetente");
    } else if (tipoNF == "SINF016") {
        choose(kCbbFrete, "2 - A pagar");
    }
    if (std::string(store::trimmed(dm.settings.vgbTipoFAT)) == "SIFAT016")
        setText(kEdtPrevEntrega, store::Date::today().toDmy());
    // Any FRETE other than exactly "1" chooses "2 - A pagar".
    if (!frete.empty()) choose(kCbbFrete, frete == "1" ? "1 - Pago" : "2 - A pagar");
    // Only an exact D, R or C passes as a letter, so "DR" or "X" chooses "P"; here choose gets the
    // letter alone, while the type defaults above pass the full entry.
    if (!faturar.empty()) {
        const std::string letter = faturar.substr(0, 1);
        if (faturar == "D" || faturar == "R" || faturar == "C") choose(kCbbFaturar, letter);
        else choose(kCbbFaturar, "P");
    }

    // 4.
    const std::string cst = std::string(store::trimmed(dm.settings.cstPadrao));
    // A CST outside these seven codes leaves the CST list untouched.
    for (const char* known : {"00", "20", "40", "41", "51", "60", "90"})
        if (cst == known) choose(kCbbCST, cst);

    // 5.
    const startup::IniFile ini = startup::toolIni(dm.locations.programFolder);
    // The folder box shows the last XML path, or the program folder when there is none.
    const std::string caminho = startup::lastXmlPath(dm.locations.programFolder);
    setText(kEdtDir, caminho.empty() ? dm.locations.programFolder.string() : caminho);
    cnpjEmpresaDestFixo = std::string(store::trimmed(ini.readString("CTE", "CNPJ_EMPRESA_DEST_FIXO")));
    codigoDestFixo = clientCode(ini.readString("CTE", "CLIENTE_DEST_FIXO"));
    // Both keys or neither: if either is empty, the comma expression clears both.
    if (cnpjEmpresaDestFixo.empty() || codigoDestFixo.empty()) cnpjEmpresaDestFixo.clear(), codigoDestFixo.clear();
}

void TfrmImportacaoNFeCTe::formShow() { setFocus(kBtnArquivoXML); }

// Handled keys are set to None so they are consumed; any other key returns unchanged.
void TfrmImportacaoNFeCTe::FormKeyDown(ui::Key& key) {
    switch (key) {
    case ui::Key::F3: setItemIndex(kPageControl, 0); break;
    case ui::Key::F4: setItemIndex(kPageControl, 1); break;
    case ui::Key::F5: setItemIndex(kPageControl, 2); break;
    case ui::Key::Esc: close(); break;
    default: return;
    }
    key = ui::Key::None;
}

}  // namespace freight_import
