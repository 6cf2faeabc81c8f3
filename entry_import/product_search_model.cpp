/*
 * Builds the product search dialog's form model and the rows behind its grid. The constructor
 * declares one filter edit per column, the grid, the filter label and the two buttons, and wires
 * their events to applyFilter, confirma and cancela. FormCreate must run before any filter is set,
 * because it reads the rows and attaches ProductRows to the grid's GridRows. Each filter pass
 * sends the changed box texts to GridRows, makes the first remaining row current and rewrites the
 * label. pesquisaItem chains these calls around a modal show and reads the code back through cell.
 */
#include "entry_import/product_search_model.h"

#include <algorithm>
#include <map>

#include "nfe/nfe_values.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

const std::vector<ui::GridColumn>& TfrmPesqItem::columns() {
    // Built on the first call and kept. The constructor, ProductRows and filterText all index this
    // one list, so a column's position is at once its filter slot, its grid column and its fields_
    // entry. Positions 0 and 1 must stay code and description, the two that ProductRows keeps in
    // memory.
    static const std::vector<ui::GridColumn> columns = {
        {"Código Produto", "CODITEM"}, {"Descrição Produto", "DESCRICAO"}, {"Un.", "UNIDADE"},
        {"CST", "CODTRIBUT"},          {"Código Grupo", "CODIGO_GRU"},     {"Descrição Grupo", "DESC_GRU"},
        {"No. Original", "DESCNUM"},   {"Saldo", "SALATUAL"},              {"Peso Líquido", "PESO_LIQ"},
        {"Peso Bruto", "PESO_BRU"},    {"Status", "STATUS_ITM"},           {"Valor de Venda", "VENDANORM"},
    };
    return columns;
}

TfrmPesqItem::TfrmPesqItem(ui::UiPort& ui, store::SqlConnection& db)
    : ui::FormModel(ui, "TfrmPesqItem", kCaption), db_(db) {
    const auto& cols = columns();
    for (const auto& col : cols) {
        // Each box is named "filtro" + field (filtroDESCRICAO for the description), the name that
        // setFilter, applyFilter and formShow use to find it again.
        ui::Control& box = addControl(filterControl(col.field), ui::ControlKind::Edit);
        box.label = col.caption;
        box.hint = kFilterHint;
        // A keystroke in any box runs the whole filter pass over all columns, and applyFilter
        // skips the boxes whose text is unchanged.
        onChange(box.name, [this] { applyFilter(); });
        onKeyDown(box.name, [this](ui::Key& key) {
            if (key == ui::Key::Enter) key = ui::Key::None, confirma();
        });
    }
    ui::Control& grid = addControl(kGrid, ui::ControlKind::Grid);
    grid.columns = cols;
    grid.emptyText = "Nenhum Registro Encontrado";
    onClick(kGrid, [this] { confirma(); });
    onKeyDown(kGrid, [this](ui::Key& key) {
        if (key == ui::Key::Enter) key = ui::Key::None, confirma();
    });
    addControl(kLblFiltro, ui::ControlKind::Label);
    addControl(kBtnConfirmar, ui::ControlKind::Button, "&Confirmar");
    addControl(kBtnFechar, ui::ControlKind::Button, "&Fechar");
    onClick(kBtnConfirmar, [this] { confirma(); });
    onClick(kBtnFechar, [this] { cancela(); });
    ui::GridRows& rows = gridRows(kGrid);
    rows.setFilterMode(ui::FilterMode::AllWords);
    rows.setWholeResult(true);  // every row is read at once: the grid may sort
}

void TfrmPesqItem::FormCreate() {
    confirmado = false;
    source_.read(db_);
    gridRows(kGrid).setSource(&source_);
    // Brings the row count, the current row and the label in line with the rows just read.
    applyFilter();
}

void TfrmPesqItem::ProductRows::read(const store::SqlConnection& db) {
    // The rows of kSql, read through the table store rather than the SQL engine: a person waits
    // for them on every F8, and the engine's pass over 200,000 products takes seconds where a
    // walk of the table takes a fraction of one. Same rows, same columns, same order. Only the
    // code and the description are read now (the order and the preset filter need them); the
    // other cells are read from their record when shown or filtered on.
    groups_.clear();
    {
        store::DbfTable sigrupo;
        sigrupo.open(db.folder(), "SIGRUPO.DBF");
        const int code = sigrupo.fieldIndex("CODIGO_GRU"), description = sigrupo.fieldIndex("DESC_GRU");
        for (sigrupo.first(); !sigrupo.eof(); sigrupo.next()) groups_[sigrupo.text(code)] = sigrupo.text(description);
    }
    item_.close();
    item_.open(db.folder(), "ITEM.DBF");
    const auto& cols = columns();
    // -1 marks a column that ITEM lacks, and text returns "" for it. The code column (index 0) is
    // read below without this check.
    fields_.assign(cols.size(), -1);
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (item_.hasField(cols[c].field)) fields_[c] = item_.fieldIndex(cols[c].field);
    groupField_ = item_.hasField("GRUPO") ? item_.fieldIndex("GRUPO") : -1;
    const int status = item_.fieldIndex("STATUS_ITM");
    const std::size_t expected = item_.physicalCount();
    std::vector<std::string> codes, descriptions;
    std::vector<std::uint32_t> recnos;
    codes.reserve(expected);
    descriptions.reserve(expected);
    recnos.reserve(expected);
    for (item_.first(); !item_.eof(); item_.next()) {
        // Only status "I" is left out; every other status, blank included, enters the rows.
        if (item_.text(status) == "I") continue;
        codes.push_back(std::string(store::trimmed(item_.text(fields_[0]))));
        descriptions.push_back(fields_[1] >= 0 ? item_.text(fields_[1]) : std::string());
        recnos.push_back(item_.recno());
    }
    // "trim(coditem) coditem ... order by coditem": the trimmed code, in byte order.
    std::vector<int> order(codes.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<int>(r);
    // Sorts indices rather than the strings, so the three parallel vectors are moved once, in the
    // loop below. stable_sort keeps table order among equal codes: two records both coded "10"
    // show in the order they were read.
    std::stable_sort(order.begin(), order.end(), [&codes](int a, int b) {
        return codes[static_cast<std::size_t>(a)] < codes[static_cast<std::size_t>(b)];
    });
    cells_.assign(2, {});
    cells_[0].reserve(order.size());
    cells_[1].reserve(order.size());
    recnos_.clear();
    recnos_.reserve(order.size());
    for (int r : order) {
        cells_[0].push_back(std::move(codes[static_cast<std::size_t>(r)]));
        cells_[1].push_back(std::move(descriptions[static_cast<std::size_t>(r)]));
        recnos_.push_back(recnos[static_cast<std::size_t>(r)]);
    }
}

std::string TfrmPesqItem::ProductRows::text(int row, int column) const {
    if (row < 0 || row >= rowsLoaded() || column < 0 || column >= static_cast<int>(columns().size())) return {};
    const auto c = static_cast<std::size_t>(column);
    // Code and description come from memory. Every other column costs a seek to the row's ITEM
    // record, which is why item_ is mutable.
    if (c < 2) return cells_[c][static_cast<std::size_t>(row)];
    if (!item_.isOpen() || !item_.go(recnos_[static_cast<std::size_t>(row)])) return {};
    if (columns()[c].field == "DESC_GRU") {
        if (groupField_ < 0) return {};
        // The text of ITEM's GRUPO is looked up among the SIGRUPO code texts read in read(). With
        // no GRUPO field or no match, the cell is "".
        auto it = groups_.find(item_.text(groupField_));
        return it == groups_.end() ? std::string() : it->second;
    }
    if (columns()[c].field == "CODIGO_GRU" || fields_[c] < 0) return {};  // not in the query
    return item_.text(fields_[c]);
}

std::string TfrmPesqItem::cell(int row, int column) const {
    // row counts among the rows that passed the filter, in the grid's current sort; sourceRow
    // turns it into the ProductRows row.
    return source_.text(rows().sourceRow(row), column);
}

void TfrmPesqItem::setFilter(const std::string& field, const std::string& text) {
    setText(filterControl(field), text);
    applyFilter();
}

void TfrmPesqItem::applyFilter() {
    ui::GridRows& rows = gridRows(kGrid);
    const auto& cols = columns();
    // Only the boxes that changed: each change filters the rows again (narrowing where it can).
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const std::string& typed = text(filterControl(cols[c].field));
        if (store::foldForFilter(typed) != rows.filter(static_cast<int>(c))) rows.setFilter(static_cast<int>(c), typed);
    }
    ui::Control& grid = mutableControl(kGrid);
    // After a filter change the first remaining row becomes current, or -1 when none passed, which
    // confirma treats as no choice.
    grid.itemIndex = rows.rowCount() == 0 ? -1 : 0;
    mutableControl(kLblFiltro).text = filterText();
    changed(kGrid);
    changed(kLblFiltro);
}

std::string TfrmPesqItem::filterText() const {
    std::string out;
    for (const auto& col : columns()) {
        const std::string& t = text(filterControl(col.field));
        if (t.empty()) continue;
        if (!out.empty()) out += " E ";
        // Example: "para" in the description box and "PC" in the unit box give "Descrição Produto
        // contém 'para' E Un. contém 'PC'", in column order.
        out += col.caption + " contém '" + t + "'";
    }
    return out;
}

std::string TfrmPesqItem::codigo() const {
    const int row = currentRow();
    // Empty unless confirmed and the current row still exists; column 0 holds the trimmed code.
    if (!confirmado || row < 0 || row >= rowCount()) return {};
    return cell(row, 0);
}

void TfrmPesqItem::confirma() {
    const int row = currentRow();
    // A confirm with no current row closes the dialog just as a cancel would.
    confirmado = row >= 0 && row < rowCount();
    close();
}

void TfrmPesqItem::cancela() {
    confirmado = false;
    close();
}

void TfrmPesqItem::formShow() {
    // The filter row is where a person starts: the description's box takes the focus.
    setFocus(filterControl("DESCRICAO"));
}

void TfrmPesqItem::formKeyDown(ui::Key& key) {
    if (key != ui::Key::Esc) return;
    key = ui::Key::None;
    cancela();
}

std::string pesquisaItem(ui::UiPort& ui, store::SqlConnection& db, const std::string& descricao) {
    TfrmPesqItem dialog(ui, db);
    // Must come before setFilter, because applyFilter filters the source that FormCreate attaches.
    // confirmado is read only after showModal returns.
    dialog.FormCreate();
    dialog.setFilter("DESCRICAO", descricao);
    ui.showModal(dialog);
    return dialog.confirmado ? dialog.codigo() : std::string();
}

}  // namespace entry_import
