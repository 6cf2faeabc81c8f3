#include "entry_import/product_search_model.h"

#include <algorithm>
#include <map>

#include "nfe/nfe_values.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

// The words of a filter, folded; a row passes when its cell holds every one of them, in any
// order, so the whole description of the NF-e finds the product written another way round.
std::vector<std::string> filterWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : store::foldForFilter(text)) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word)), word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Whether every word of `now` contains a word of `before`: then only the rows that passed
// `before` can pass `now` (typing on narrows; it never widens).
bool narrows(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    if (before.empty()) return true;
    for (const auto& b : before) {
        bool kept = false;
        for (const auto& n : now)
            if (n.find(b) != std::string::npos) kept = true;
        if (!kept) return false;
    }
    return true;
}

}  // namespace

const std::vector<ui::GridColumn>& TfrmPesqItem::columns() {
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
        ui::Control& box = addControl(filterControl(col.field), ui::ControlKind::Edit);
        box.label = col.caption;
        box.hint = kFilterHint;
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
    applied_.resize(cols.size());
    cells_.resize(cols.size());
    folded_.resize(cols.size());
}

void TfrmPesqItem::FormCreate() {
    confirmado = false;
    readRows();
    for (auto& f : folded_) f.clear();
    for (auto& a : applied_) a.clear();
    visible_.resize(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) visible_[static_cast<std::size_t>(r)] = r;
    setItemIndex(kGrid, rows_ > 0 ? 0 : -1);
    applyFilter();
}

void TfrmPesqItem::readRows() {
    // The rows of kSql, read through the table store rather than the SQL engine: a person waits
    // for them on every F8, and the engine's pass over 200,000 products takes seconds where a
    // walk of the table takes a fraction of one. Same rows, same columns, same order. Only the
    // code and the description are read now (the order and the preset filter need them); the
    // other cells are read from their record when shown or filtered on.
    groups_.clear();
    {
        store::DbfTable sigrupo;
        sigrupo.open(db_.folder(), "SIGRUPO.DBF");
        const int code = sigrupo.fieldIndex("CODIGO_GRU"), description = sigrupo.fieldIndex("DESC_GRU");
        for (sigrupo.first(); !sigrupo.eof(); sigrupo.next()) groups_[sigrupo.text(code)] = sigrupo.text(description);
    }
    item_.close();
    item_.open(db_.folder(), "ITEM.DBF");
    const auto& cols = columns();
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
        if (item_.text(status) == "I") continue;
        codes.push_back(std::string(store::trimmed(item_.text(fields_[0]))));
        descriptions.push_back(fields_[1] >= 0 ? item_.text(fields_[1]) : std::string());
        recnos.push_back(item_.recno());
    }
    // "trim(coditem) coditem ... order by coditem": the trimmed code, in byte order.
    std::vector<int> order(codes.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<int>(r);
    std::stable_sort(order.begin(), order.end(), [&codes](int a, int b) {
        return codes[static_cast<std::size_t>(a)] < codes[static_cast<std::size_t>(b)];
    });
    rows_ = static_cast<int>(order.size());
    for (auto& column : cells_) column.clear();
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

std::string TfrmPesqItem::sourceCell(int sourceRow, std::size_t column) const {
    if (column < 2) return cells_[column][static_cast<std::size_t>(sourceRow)];
    if (!item_.isOpen() || !item_.go(recnos_[static_cast<std::size_t>(sourceRow)])) return {};
    if (columns()[column].field == "DESC_GRU") {
        if (groupField_ < 0) return {};
        auto it = groups_.find(item_.text(groupField_));
        return it == groups_.end() ? std::string() : it->second;
    }
    if (columns()[column].field == "CODIGO_GRU" || fields_[column] < 0) return {};  // not in the query
    return item_.text(fields_[column]);
}

std::string TfrmPesqItem::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(cells_.size())) return {};
    return sourceCell(visible_[static_cast<std::size_t>(row)], static_cast<std::size_t>(column));
}

void TfrmPesqItem::setFilter(const std::string& field, const std::string& text) {
    setText(filterControl(field), text);
    applyFilter();
}

void TfrmPesqItem::applyFilter() {
    const auto& cols = columns();
    std::vector<std::vector<std::string>> wanted(cols.size());
    bool narrowing = true;
    for (std::size_t c = 0; c < cols.size(); ++c) {
        wanted[c] = filterWords(text(filterControl(cols[c].field)));
        if (!narrows(applied_[c], wanted[c])) narrowing = false;
        if (!wanted[c].empty() && static_cast<int>(folded_[c].size()) != rows_) {
            folded_[c].clear();
            folded_[c].reserve(static_cast<std::size_t>(rows_));
            for (int r = 0; r < rows_; ++r) folded_[c].push_back(store::foldForFilter(sourceCell(r, c)));
        }
    }
    std::vector<int> from;
    if (!narrowing) {
        from.resize(static_cast<std::size_t>(rows_));
        for (int r = 0; r < rows_; ++r) from[static_cast<std::size_t>(r)] = r;
    } else {
        from = std::move(visible_);
    }
    std::vector<int> kept;
    kept.reserve(from.size());
    for (int r : from) {
        bool passes = true;
        for (std::size_t c = 0; c < cols.size() && passes; ++c)
            for (const auto& word : wanted[c])
                if (folded_[c][static_cast<std::size_t>(r)].find(word) == std::string::npos) {
                    passes = false;
                    break;
                }
        if (passes) kept.push_back(r);
    }
    visible_ = std::move(kept);
    applied_ = std::move(wanted);
    ++generation_;
    ui::Control& grid = mutableControl(kGrid);
    grid.itemIndex = visible_.empty() ? -1 : 0;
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
        out += col.caption + " contém '" + t + "'";
    }
    return out;
}

std::string TfrmPesqItem::codigo() const {
    const int row = currentRow();
    if (!confirmado || row < 0 || row >= rowCount()) return {};
    return cell(row, 0);
}

void TfrmPesqItem::confirma() {
    const int row = currentRow();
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
    dialog.FormCreate();
    dialog.setFilter("DESCRICAO", descricao);
    ui.showModal(dialog);
    return dialog.confirmado ? dialog.codigo() : std::string();
}

}  // namespace entry_import
