#pragma once
// The rows a grid shows, without Qt: where they come from (GridSource), how a cell reads on
// screen (Brazilian numbers with the field's decimals, dd/MM/yyyy dates), the filter row (each
// column's text without regard to case or accents, so "acucar" finds "AÇÚCAR") and the sorting
// (by value: dates by date, numbers by number, text by its folded form). The Qt grid and the
// scripted front end show the same GridRows, so a scenario sees what a clerk sees.
//
// Cells come from a source as raw text: numbers in C form ("28080.0000"), dates as ISO text
// ("2024-01-05", empty for none), the rest as is. A source that knows its fields gives each
// column a CellFormat; one that does not leaves Auto, which shows ISO dates as dates and every
// other text unchanged (codes such as "1.102" must not turn into numbers).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/text.h"

namespace store {
class SqlQuery;
}

namespace ui {

enum class CellKind { Auto, Text, Number, Date };

struct CellFormat {
    CellKind kind = CellKind::Auto;
    int decimals = 0;              // numbers only
    std::string_view prefix = {};  // numbers only: shown before the digits, after a minus ("-R$ 1,50")
};

// A number in the Brazilian form: thousands with ".", decimals after ",": 28.080,0000; -833,12.
std::string brazilianNumber(double value, int decimals);
// How a raw cell reads on screen under its column's format. Numbers without decimals are not
// grouped: in the ERP's tables they are codes (CFOP 1102, CST 49).
std::string gridDisplayText(std::string_view raw, CellFormat format = {});
// Whether a cell of this format sits at the right of its column (numbers do).
inline bool rightAligned(CellFormat format) { return format.kind == CellKind::Number; }

// Rows a grid shows, read on demand.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int rowsLoaded() const = 0;
    virtual bool canFetchMore() const = 0;
    virtual int fetchMore(int maxRows) = 0;                   // rows added
    virtual std::string text(int row, int column) const = 0;  // raw UTF-8, see above
    virtual CellFormat format(int column) const {
        (void)column;
        return {};
    }
};

// A source over rows already in memory.
class VectorGridSource : public GridSource {
public:
    std::vector<std::vector<std::string>> rows;
    std::vector<CellFormat> formats;  // per column; missing ones are Auto
    int rowsLoaded() const override { return static_cast<int>(rows.size()); }
    bool canFetchMore() const override { return false; }
    int fetchMore(int) override { return 0; }
    std::string text(int row, int column) const override;
    CellFormat format(int column) const override;
};

// A source over an open query of the SQL engine, read as the grid asks. fields names the result
// fields of the columns in order (without regard to case); empty means every field. A field the
// result lacks shows empty cells.
class QueryGridSource : public GridSource {
public:
    QueryGridSource(store::SqlQuery& query, std::vector<std::string> fields = {});
    // The query was reopened: forget the rows read.
    void restart();
    int columnCount() const { return static_cast<int>(positions_.size()); }
    int rowsLoaded() const override { return rows_; }
    bool canFetchMore() const override;
    int fetchMore(int maxRows) override;
    std::string text(int row, int column) const override;

private:
    store::SqlQuery& query_;
    std::vector<std::string> fields_;
    std::vector<int> positions_;
    std::vector<std::string> cells_;
    int rows_ = 0;
    bool started_ = false;
    bool done_ = false;
};

// How a filter box matches its column's cells (both folded: no case, no accents).
//   Contains: the cell holds the text as typed ("par sext" finds "PARAFUSO SEXTAVADO" only
//             if those characters stand together).
//   AllWords: the cell holds every word of the text, in any order, so a whole description
//             written another way round still finds its row.
enum class FilterMode { Contains, AllWords };

// What a grid shows of a source: the rows that pass the filter row, in the chosen order.
// Buffered (the default): rows are read from the source only as the grid asks (fetchMore), so a
// table of a million rows is not read before the grid shows, and sorting is refused (it would
// order a part of the result only). Whole result: every row is read first; filter and sorting
// act on all of them.
class GridRows {
public:
    void setColumnCount(int columns);
    int columnCount() const { return static_cast<int>(filters_.size()); }
    void setSource(GridSource* source);  // not owned; nullptr shows nothing
    GridSource* source() const { return source_; }
    // The source was reloaded: its rows are new (filters and sorting stay).
    void reload();
    void setWholeResult(bool whole);
    bool wholeResult() const { return whole_; }
    // Counts reloads and every change of what is shown, so a view can tell it must refresh.
    std::uint64_t generation() const { return generation_; }

    // How every filter box matches (Contains unless set); the filters apply again.
    void setFilterMode(FilterMode mode);
    FilterMode filterMode() const { return mode_; }
    // The filter text of a column (as typed).
    void setFilter(int column, std::string_view text);
    std::string filter(int column) const;  // folded
    // Orders by a column (-1: the source's order). Refused (false) while buffered.
    bool sort(int column, bool ascending);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }

    int rowCount() const;
    int sourceRow(int viewRow) const;  // -1 when out of range
    std::string displayText(int viewRow, int column) const;
    CellFormat format(int column) const;

    bool canFetchMore() const;
    // Reads up to about maxRows more rows from the source. Rows that pass the filter are
    // appended to the ones shown (the view inserts them); a sorted grid is rebuilt instead
    // (the view resets). keepReading says whether to read on (bounded by the caller) while
    // nothing that passes the filter has come.
    struct Fetched {
        int first = 0;       // first view row added
        int count = 0;       // view rows added
        bool reset = false;  // everything shown may have moved
        bool sourceDry = false;
    };
    Fetched fetchMore(int maxRows, const std::function<bool()>& keepReading = {});

private:
    bool filtering() const;
    bool active(std::size_t column) const;
    bool accepts(int sourceRow) const;
    bool narrows(std::size_t column, const std::string& before) const;
    const std::vector<std::string>& folded(int column) const;
    void rebuild(bool narrowing);
    void applySort();

    GridSource* source_ = nullptr;
    bool whole_ = false;
    int shown_ = 0;        // rows shown when neither filter nor sorting maps them
    bool mapped_ = false;  // visible_ maps view rows to source rows
    std::vector<int> visible_;
    std::vector<std::string> filters_;               // folded, per column
    std::vector<std::vector<std::string>> words_;    // the words of each filter (AllWords)
    FilterMode mode_ = FilterMode::Contains;
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::uint64_t generation_ = 0;
    mutable std::vector<std::vector<std::string>> folded_;  // per column, built when first needed
};

}  // namespace ui
