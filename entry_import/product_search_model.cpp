#include "entry_import/product_search_model.h"

#include "store/sql_connection.h"
#include "store/text.h"
#include "ui/text_fold.h"

namespace entry_import {

namespace {

// The words of a filter, folded; a row passes when its cell holds every one of them, in any
// order, so the whole description of the NF-e finds the product written another way round.
std::vector<std::string> filterWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : ui::foldForFilter(text)) {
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
    addControl("lblFiltro", ui::ControlKind::Label);
    addControl("btnConfirmar", ui::ControlKind::Button, "&Confirmar");
    addControl("btnFechar", ui::ControlKind::Button, "&Fechar");
    onClick("btnConfirmar", [this] { confirma(); });
    onClick("btnFechar", [this] { cancela(); });
    applied_.resize(cols.size());
    cells_.resize(cols.size());
    folded_.resize(cols.size());
}

void TfrmPesqItem::FormCreate() {
    confirmado = false;
    const auto& cols = columns();
    store::SqlQuery q(db_);
    q.add(kSql);
    q.open();
    std::vector<int> position(cols.size(), -1);
    for (std::size_t c = 0; c < cols.size(); ++c)
        for (int i = 0; i < q.fieldCount(); ++i)
            if (store::upperCase(q.fieldName(i)) == cols[c].field) position[c] = i;
    for (auto& column : cells_) column.clear();
    rows_ = 0;
    for (; !q.eof(); q.next(), ++rows_)
        for (std::size_t c = 0; c < cols.size(); ++c)
            cells_[c].push_back(position[c] < 0 ? std::string() : q.textAt(position[c]));
    q.close();
    for (auto& f : folded_) f.clear();
    for (auto& a : applied_) a.clear();
    visible_.resize(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) visible_[static_cast<std::size_t>(r)] = r;
    setItemIndex(kGrid, rows_ > 0 ? 0 : -1);
    applyFilter();
}

std::string TfrmPesqItem::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(cells_.size())) return {};
    return cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(visible_[static_cast<std::size_t>(row)])];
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
        if (!wanted[c].empty() && folded_[c].size() != cells_[c].size()) {
            folded_[c].clear();
            folded_[c].reserve(cells_[c].size());
            for (const auto& text : cells_[c]) folded_[c].push_back(ui::foldForFilter(text));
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
    mutableControl("lblFiltro").text = filterText();
    changed(kGrid);
    changed("lblFiltro");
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
