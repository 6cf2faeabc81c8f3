/*
 * Turns the raw cell text of a grid source into the text the grid shows, and decides which source
 * rows are shown and in what order. Sources hand out rows in batches. GridRows keeps a per-column
 * cache of folded display text, which both the filters and text sorting read. It maps view rows to
 * source rows through visible_ only while a filter or a sort is set. Each change of filter, mode,
 * sort or source goes through rebuild, which bumps the generation a view watches, and fetchMore
 * extends the shown rows as more rows are read.
 */
#include "ui/grid_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "store/sql_connection.h"
#include "store/text.h"

namespace ui {

namespace {

bool isIsoDate(std::string_view t) {
    // Checks shape only: dashes at positions 4 and 7 and digits everywhere else, so "2024-01-05"
    // passes and "5/1/2024" does not.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// A C-form number ("-28080.5"), read without the process locale.
bool parseNumber(std::string_view text, double& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars takes a minus but not a plus, so a leading plus is dropped here while a minus
    // stays for from_chars to read.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    // The whole trimmed text must be consumed, so "12abc" fails even though "12" would parse.
    return result.ec == std::errc() && result.ptr == end;
}

// How a column sorts: by number, by ISO date text, or by folded display text.
enum class SortKey { Number, Date, Text };

SortKey sortKeyOf(CellFormat format, const GridSource& source, int column, const std::vector<int>& rows) {
    switch (format.kind) {
    case CellKind::Number: return SortKey::Number;
    case CellKind::Date: return SortKey::Date;
    case CellKind::Text: return SortKey::Text;
    case CellKind::Auto: break;
    }
    // Unknown fields: a column whose every filled cell is a number sorts by value, one whose every
    // filled cell is an ISO date by date, others by text.
    bool numbers = true, dates = true;
    // Empty cells count for every kind, so a column whose cells are all empty sorts as Number; the
    // scan stops as soon as neither number nor date still fits.
    for (int row : rows) {
        const std::string raw = source.text(row, column);
        if (raw.empty()) continue;
        double ignored;
        if (numbers && !parseNumber(raw, ignored)) numbers = false;
        if (dates && !isIsoDate(raw)) dates = false;
        if (!numbers && !dates) return SortKey::Text;
    }
    return numbers ? SortKey::Number : dates ? SortKey::Date : SortKey::Text;
}

// The words of a folded filter text, split at blanks.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Spaces and tabs both split: "  par\tsext " gives "par" and "sext", and a text of only
        // blanks gives no words.
        const std::size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

}  // namespace

std::string brazilianNumber(double value, int decimals) {
    // Decimals are clamped to 0..15; infinities and NaN give an empty string.
    decimals = std::clamp(decimals, 0, 15);
    if (!std::isfinite(value)) return {};
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    std::string_view c(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (!c.empty() && c.front() == '-') {
        c.remove_prefix(1);
        // The minus is kept only if some digit other than zero follows: -0.001 with 2 decimals
        // prints "-0.00", which becomes "0,00".
        if (c.find_first_not_of("0.") != std::string_view::npos) out += '-';  // no "-0,00"
    }
    const std::size_t point = c.find('.');
    const std::string_view whole = c.substr(0, point);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit that starts a group of three counted from the right:
        // "28080" has five digits, so a dot comes before index 2, giving "28.080", then ",50" for
        // 28080.5 with 2 decimals.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += '.';
        out += whole[i];
    }
    if (point != std::string_view::npos) out.append(",").append(c.substr(point + 1));
    return out;
}

std::string gridDisplayText(std::string_view raw, CellFormat format) {
    switch (format.kind) {
    case CellKind::Text: return std::string(raw);
    case CellKind::Number: {
        double value;
        // Text that does not read as a C-form number is shown as it came.
        if (!parseNumber(raw, value)) return std::string(raw);
        // Whole-number fields of the ERP's tables hold codes (CFOP 1102, CST 49): no grouping.
        std::string shown = brazilianNumber(value, format.decimals);
        // Traced: 1102 with 0 decimals prints "1.102" and then loses its dots, showing "1102".
        if (format.decimals <= 0) shown.erase(std::remove(shown.begin(), shown.end(), '.'), shown.end());
        // No prefix is added to an empty result (a non-finite value); otherwise it goes after a
        // leading minus.
        if (!shown.empty() && !format.prefix.empty()) shown.insert(shown.front() == '-' ? 1 : 0, format.prefix);
        return shown;
    }
    case CellKind::Date:
    case CellKind::Auto:
        // Auto columns show ISO dates as dd/MM/yyyy too, and leave every other text unchanged.
        if (isIsoDate(raw)) {
            std::string out;
            out.reserve(10);
            out.append(raw.substr(8, 2)).append("/").append(raw.substr(5, 2)).append("/").append(raw.substr(0, 4));
            return out;
        }
        return std::string(raw);
    }
    return std::string(raw);
}

std::string VectorGridSource::text(int row, int column) const {
    // Rows or columns out of range read as empty cells rather than failing.
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    const auto& cells = rows[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(cells.size())) return {};
    return cells[static_cast<std::size_t>(column)];
}

CellFormat VectorGridSource::format(int column) const {
    // A column without a stored format reads as Auto.
    if (column < 0 || column >= static_cast<int>(formats.size())) return {};
    return formats[static_cast<std::size_t>(column)];
}

QueryGridSource::QueryGridSource(store::SqlQuery& query, std::vector<std::string> fields)
    : query_(query), fields_(std::move(fields)) {
    // Works out the column positions at once, so text() and fetchMore are usable right after
    // construction.
    restart();
}

void QueryGridSource::restart() {
    cells_.clear();
    rows_ = 0;
    started_ = false;
    done_ = false;
    positions_.clear();
    // A closed query leaves no positions, so the source has no columns and canFetchMore is false.
    if (!query_.isOpen()) return;
    const int count = query_.fieldCount();
    if (fields_.empty()) {
        for (int i = 0; i < count; ++i) positions_.push_back(i);
        return;
    }
    for (const auto& field : fields_) {
        int position = -1;
        // The first field whose name matches without regard to case wins; an unmatched name keeps
        // -1, which fetchMore fills with empty cells.
        for (int i = 0; i < count && position < 0; ++i)
            if (store::equalsNoCase(query_.fieldName(i), field)) position = i;
        positions_.push_back(position);
    }
}

bool QueryGridSource::canFetchMore() const { return !done_ && query_.isOpen(); }

int QueryGridSource::fetchMore(int maxRows) {
    if (!canFetchMore()) return 0;
    // Only the first read moves the query to its first row; later reads go on from where the last
    // one stopped.
    if (!started_) {
        query_.first();
        started_ = true;
    }
    int added = 0;
    while (added < maxRows && !query_.eof()) {
        // Cells are stored flat, row after row, with one entry per column.
        for (int position : positions_) cells_.push_back(position >= 0 ? query_.textAt(position) : std::string());
        ++rows_;
        ++added;
        query_.next();
    }
    // Once the query reaches its end, canFetchMore stays false until restart.
    if (query_.eof()) done_ = true;
    return added;
}

std::string QueryGridSource::text(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= static_cast<int>(positions_.size())) return {};
    // Row-major index: with 3 columns, row 2 column 1 is cell 2*3+1 = 7.
    return cells_[static_cast<std::size_t>(row) * positions_.size() + static_cast<std::size_t>(column)];
}

// ---- rows shown ------------------------------------------------------------------------

void GridRows::setColumnCount(int columns) {
    // A negative count gives zero columns. Filters, words and caches are all resized together
    // because active, accepts and folded index them by the same column.
    filters_.assign(static_cast<std::size_t>(std::max(columns, 0)), {});
    words_.assign(filters_.size(), {});
    folded_.assign(filters_.size(), {});
    sortColumn_ = -1;
    rebuild(false);
}

void GridRows::setSource(GridSource* source) {
    source_ = source;
    reload();
}

void GridRows::reload() {
    // The folded caches describe the old rows, so they are dropped. In whole-result mode every row
    // is then read in batches of 4096 until the source yields none.
    for (auto& column : folded_) column.clear();
    if (whole_ && source_)
        while (source_->canFetchMore() && source_->fetchMore(4096) > 0) {
        }
    rebuild(false);
}

void GridRows::setWholeResult(bool whole) {
    whole_ = whole;
    // Leaving whole-result mode drops the sort, since sort() is refused while buffered.
    if (!whole_) sortColumn_ = -1;
    reload();
}

bool GridRows::active(std::size_t column) const {
    // A filter of only blanks is active under Contains (the cell must hold those blanks) but
    // inactive under AllWords (no words).
    return mode_ == FilterMode::AllWords ? !words_[column].empty() : !filters_[column].empty();
}

bool GridRows::filtering() const {
    for (std::size_t column = 0; column < filters_.size(); ++column)
        if (active(column)) return true;
    return false;
}

CellFormat GridRows::format(int column) const { return source_ ? source_->format(column) : CellFormat{}; }

const std::vector<std::string>& GridRows::folded(int column) const {
    auto& cells = folded_[static_cast<std::size_t>(column)];
    const int loaded = source_ ? source_->rowsLoaded() : 0;
    // The cache only grows: folding resumes at the first row not yet cached, so each batch of new
    // rows is folded once.
    if (cells.capacity() < static_cast<std::size_t>(loaded))  // grow geometrically: rows come in batches
        cells.reserve(std::max(static_cast<std::size_t>(loaded), cells.capacity() * 2));
    const CellFormat cellFormat = format(column);
    for (int row = static_cast<int>(cells.size()); row < loaded; ++row)
        cells.push_back(store::foldForFilter(gridDisplayText(source_->text(row, column), cellFormat)));
    return cells;
}

bool GridRows::accepts(int sourceRow) const {
    for (std::size_t column = 0; column < filters_.size(); ++column) {
        if (!active(column)) continue;
        // Calling folded here extends the cache to every loaded row, so any source row below
        // rowsLoaded has a cached cell.
        const std::string& cell = folded(static_cast<int>(column))[static_cast<std::size_t>(sourceRow)];
        if (mode_ == FilterMode::Contains) {
            if (cell.find(filters_[column]) == std::string::npos) return false;
            continue;
        }
        for (const std::string& word : words_[column])
            if (cell.find(word) == std::string::npos) return false;
    }
    return true;
}

void GridRows::rebuild(bool narrowing) {
    ++generation_;
    const int loaded = source_ ? source_->rowsLoaded() : 0;
    // With neither filter nor sort there is no mapping: view row n is source row n, and visible_
    // is freed.
    if (!filtering() && sortColumn_ < 0) {
        mapped_ = false;
        visible_.clear();
        visible_.shrink_to_fit();
        shown_ = loaded;
    } else if (narrowing && mapped_) {
        // The new filter only narrows the old one: look at the rows shown, keep their order.
        std::vector<int> kept;
        // Keeping the old order means an existing sort stays valid without sorting again.
        kept.reserve(visible_.size());
        for (int row : visible_)
            if (accepts(row)) kept.push_back(row);
        visible_ = std::move(kept);
    } else {
        visible_.clear();
        // A full pass over every loaded row, after which the rows are sorted again.
        for (int row = 0; row < loaded; ++row)
            if (accepts(row)) visible_.push_back(row);
        mapped_ = true;
        applySort();
    }
}

void GridRows::applySort() {
    if (sortColumn_ < 0 || !source_) return;
    const int column = sortColumn_;
    const SortKey key = sortKeyOf(format(column), *source_, column, visible_);
    const bool ascending = ascending_;
    if (key == SortKey::Number) {
        // Empty cells sort before every number.
        std::vector<double> values(static_cast<std::size_t>(source_->rowsLoaded()), -HUGE_VAL);
        for (int row : visible_) parseNumber(source_->text(row, column), values[static_cast<std::size_t>(row)]);
        // stable_sort keeps source order among equal keys; descending swaps the operands rather
        // than negating, so ties still keep that order.
        std::stable_sort(visible_.begin(), visible_.end(), [&](int a, int b) {
            return ascending ? values[a] < values[b] : values[b] < values[a];
        });
        return;
    }
    std::vector<std::string> ownKeys;
    // An empty date is the empty string, which sorts before any ISO text.
    if (key == SortKey::Date) {  // ISO text orders as the dates do; empty first
        ownKeys.resize(static_cast<std::size_t>(source_->rowsLoaded()));
        for (int row : visible_) ownKeys[static_cast<std::size_t>(row)] = source_->text(row, column);
    }
    // Text columns sort by the folded cache, so case and accents do not affect the order.
    const std::vector<std::string>& keys = key == SortKey::Date ? ownKeys : folded(column);
    std::stable_sort(visible_.begin(), visible_.end(), [&](int a, int b) {
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
}

void GridRows::setFilterMode(FilterMode mode) {
    mode_ = mode;
    rebuild(false);
}

// Whether the filter of a column, now set, lets through only rows that its `before` let through:
// then the rows shown are the only ones to look at again.
bool GridRows::narrows(std::size_t column, const std::string& before) const {
    // Contains: the new text holds the old one, so every cell that matches now matched before,
    // e.g. "par" then "paraf". An empty old filter showed everything, so it never narrows.
    if (mode_ == FilterMode::Contains) return !before.empty() && filters_[column].find(before) != std::string::npos;
    // Every word before is inside some word now.
    const std::vector<std::string> old = wordsOf(before);
    // AllWords example: "par sex" then "parafuso sext" narrows, because each old word lies inside
    // a new word.
    if (old.empty()) return false;
    for (const std::string& b : old)
        if (std::none_of(words_[column].begin(), words_[column].end(),
                         [&b](const std::string& now) { return now.find(b) != std::string::npos; }))
            return false;
    return true;
}

void GridRows::setFilter(int column, std::string_view text) {
    if (column < 0 || column >= static_cast<int>(filters_.size())) return;
    const auto c = static_cast<std::size_t>(column);
    // The old text is moved out before the new one replaces it, because narrows compares the two.
    const std::string before = std::move(filters_[c]);
    filters_[c] = store::foldForFilter(text);
    words_[c] = wordsOf(filters_[c]);
    // narrows reads the words just stored; rebuild uses its answer only while rows are already
    // mapped.
    rebuild(narrows(c, before));
}

std::string GridRows::filter(int column) const {
    if (column < 0 || column >= static_cast<int>(filters_.size())) return {};
    return filters_[static_cast<std::size_t>(column)];
}

bool GridRows::sort(int column, bool ascending) {
    if (!whole_) return false;  // sorting a part of the result would mislead
    // A column out of range falls back to -1, the source's order, and the call still succeeds.
    sortColumn_ = column >= 0 && column < columnCount() ? column : -1;
    ascending_ = ascending;
    rebuild(false);
    return true;
}

int GridRows::rowCount() const { return mapped_ ? static_cast<int>(visible_.size()) : shown_; }

int GridRows::sourceRow(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount()) return -1;
    // Unmapped view rows are source rows one for one.
    return mapped_ ? visible_[static_cast<std::size_t>(viewRow)] : viewRow;
}

std::string GridRows::displayText(int viewRow, int column) const {
    const int row = sourceRow(viewRow);
    if (row < 0 || !source_) return {};
    // Shows the same formatting that the filter matched against.
    return gridDisplayText(source_->text(row, column), format(column));
}

bool GridRows::canFetchMore() const { return source_ && source_->canFetchMore(); }

GridRows::Fetched GridRows::fetchMore(int maxRows, const std::function<bool()>& keepReading) {
    Fetched fetched;
    if (!source_) return fetched;
    const int before = source_->rowsLoaded();
    if (!mapped_) {
        // Without a mapping, new source rows simply extend the shown count; first is the old
        // count.
        if (source_->fetchMore(maxRows) <= 0) {
            fetched.sourceDry = true;
            return fetched;
        }
        fetched.first = shown_;
        shown_ = source_->rowsLoaded();
        fetched.count = shown_ - fetched.first;
        return fetched;
    }
    std::vector<int> fresh;
    int next = before;
    // Reads batch after batch while nothing read so far passes the filter, as long as the source
    // has more and keepReading agrees; with no keepReading only one batch is read.
    do {
        if (source_->fetchMore(maxRows) <= 0) {
            fetched.sourceDry = true;
            break;
        }
        const int after = source_->rowsLoaded();
        for (; next < after; ++next)
            if (accepts(next)) fresh.push_back(next);
    } while (fresh.empty() && source_->canFetchMore() && keepReading && keepReading());
    // A sorted view cannot just append, so it is rebuilt and the view told to reset.
    if (sortColumn_ >= 0) {
        rebuild(false);
        fetched.reset = true;
        return fetched;
    }
    // first is taken before the append; if the source ran dry after earlier batches, the rows they
    // passed are still appended.
    fetched.first = static_cast<int>(visible_.size());
    fetched.count = static_cast<int>(fresh.size());
    visible_.insert(visible_.end(), fresh.begin(), fresh.end());
    return fetched;
}

}  // namespace ui
