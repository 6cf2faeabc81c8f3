// Grid rows without Qt: the cell text a clerk reads (Brazilian numbers, dd/MM/yyyy dates), the
// filter row without regard to case and accents, and sorting by value.
#include "ui/grid_rows.h"
#include "store/text.h"

#include <gtest/gtest.h>

namespace {

// Dots group thousands and a comma marks decimals, rounded to the field's decimals. For example,
// 999.999 at 2 rounds to 1000, which then gains a group as "1.000,00". A negative that rounds to
// zero shows no minus sign, and 0 decimals shows no comma.
TEST(GridText, NumbersInTheBrazilianFormWithTheFieldsDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {
        {28080, 4, "28.080,0000"}, {833.12, 2, "833,12"},   {46.48, 4, "46,4800"},     {0, 2, "0,00"},
        {-0.001, 2, "0,00"},       {-1234567.5, 1, "-1.234.567,5"}, {999.999, 2, "1.000,00"}, {12, 0, "12"},
        {100, 0, "100"},           {1000, 0, "1.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::brazilianNumber(c.value, c.decimals), c.shown) << c.value;
}

// Raw values come as the tables store them: a dot for decimals and yyyy-mm-dd dates. The third
// member of the format is a prefix placed after the minus sign. A Number column with 0 decimals
// shows the raw text ungrouped, unlike `brazilianNumber(1000, 0)`. Auto converts only a complete
// yyyy-mm-dd date; Text converts nothing, and empty raw text stays empty in every kind.
TEST(GridText, CellsReadByTheirColumnsFormat) {
    using ui::CellKind;
    struct Case {
        const char* raw;
        ui::CellFormat format;
        const char* shown;
    };
    const Case cases[] = {
        {"28080.0000", {CellKind::Number, 4}, "28.080,0000"},
        {"833.12", {CellKind::Number, 2}, "833,12"},
        {"-1234.5", {CellKind::Number, 2, "R$ "}, "-R$ 1.234,50"},  // an amount in a currency column
        {"0.5", {CellKind::Number, 2, "R$ "}, "R$ 0,50"},
        {"", {CellKind::Number, 2, "R$ "}, ""},
        {"", {CellKind::Number, 2}, ""},
        {"1102", {CellKind::Number, 0}, "1102"},  // a CFOP: a code, never "1.102"
        {"-12", {CellKind::Number, 0}, "-12"},
        {"2024-01-05", {CellKind::Date}, "05/01/2024"},
        {"", {CellKind::Date}, ""},
        {"2024-01-05", {CellKind::Auto}, "05/01/2024"},
        {"1.102", {CellKind::Auto}, "1.102"},  // a code, not a number
        {"00012", {CellKind::Auto}, "00012"},
        {"2024-01-05", {CellKind::Text}, "2024-01-05"},
        {"2024-1-05", {CellKind::Auto}, "2024-1-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::gridDisplayText(c.raw, c.format), c.shown) << c.raw;
    // Number columns align right; date columns do not.
    EXPECT_TRUE(ui::rightAligned({CellKind::Number, 2}));
    EXPECT_FALSE(ui::rightAligned({CellKind::Date}));
}

// Lowercases and drops accents, writes ß as "ss", and keeps characters with no plain letter (en
// dash, euro) as they are.
TEST(GridText, FoldingIgnoresCaseAndAccents) {
    const std::pair<const char*, const char*> cases[] = {
        {"AÇÚCAR", "acucar"},       {"São Paulo", "sao paulo"}, {"ÀÉÎÕÜ àéîõü", "aeiou aeiou"},
        {"Ñandú", "nandu"},         {"D'ÁVILA", "d'avila"},     {"Straße", "strasse"},
        {"R$ 10 – €", "r$ 10 – €"}, {"", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(store::foldForFilter(text), folded) << text;
}

// Rows whose text order differs from their order by value.
ui::VectorGridSource datesAndAmounts() {
    ui::VectorGridSource source;
    source.formats = {{ui::CellKind::Date}, {ui::CellKind::Number, 2}};
    source.rows = {{"2024-12-01", "9.5"}, {"2023-01-02", "28080"}, {"2024-01-15", "100"}, {"", "-1"}};
    return source;
}

// The shown texts of column `c`, in the order the rows are shown after filter and sort.
std::vector<std::string> column(const ui::GridRows& rows, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < rows.rowCount(); ++r) out.push_back(rows.displayText(r, c));
    return out;
}

// Sorting is refused until the rows are marked as the whole result. The empty date comes first
// ascending and last descending. Filters on two columns must both match, and `sourceRow` maps a
// shown row back to its index in `source.rows`. After reload the new row ("7,00", "30/06/2024")
// passes both filters and sorts ahead of 100 by amount.
TEST(GridRows, SortsDatesByDateAndNumbersByNumber) {
    ui::VectorGridSource source = datesAndAmounts();
    ui::GridRows rows;
    rows.setColumnCount(2);
    rows.setSource(&source);
    EXPECT_FALSE(rows.sort(0, true));  // buffered: refused
    rows.setWholeResult(true);
    ASSERT_TRUE(rows.sort(0, true));
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"", "02/01/2023", "15/01/2024", "01/12/2024"}));
    rows.sort(0, false);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"01/12/2024", "15/01/2024", "02/01/2023", ""}));
    rows.sort(1, true);
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"-1,00", "9,50", "100,00", "28.080,00"}));
    // The filter matches the text shown; the order holds while filtering.
    rows.setFilter(1, ",00");
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"-1,00", "100,00", "28.080,00"}));
    rows.setFilter(0, "/2024");
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"100,00"}));
    EXPECT_EQ(rows.sourceRow(0), 2);
    // A reload keeps filters and order.
    source.rows.push_back({"2024-06-30", "7"});
    rows.reload();
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"30/06/2024", "15/01/2024"}));
}

// Without formats, a column sorts by number or date only when every non-empty cell reads as one,
// and blanks come first. Text compares folded, so "ç" and "C" tie and keep their order in the
// source.
TEST(GridRows, AutoColumnsSortByValueWhenEveryCellAgrees) {
    ui::VectorGridSource source;
    source.rows = {{"10", "2024-12-01", "b"}, {"9", "2023-01-02", "A"}, {"", "", "ç"}, {"100", "2024-01-15", "C"}};
    ui::GridRows rows;
    rows.setColumnCount(3);
    rows.setSource(&source);
    rows.setWholeResult(true);
    rows.sort(0, true);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"", "9", "10", "100"}));
    rows.sort(1, true);
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"", "02/01/2023", "15/01/2024", "01/12/2024"}));
    rows.sort(2, true);
    EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"A", "b", "ç", "C"}));  // "ç" is "c": stays first
}

// In AllWords mode the filter splits on blanks and tabs, and each folded word must occur somewhere
// in the folded cell, in any order and as part of a word. A blank filter shows every row. No sort
// is set, so rows keep the source's order.
TEST(GridRows, WordsInAnyOrderFilter) {
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::string> shown;  // the descriptions that pass, in the source's order
    };
    const Case cases[] = {
        {"NoFilter", "", {"PARAFUSO SEXTAVADO AÇO 10MM", "PORCA SEXTAVADA INOX", "ARRUELA LISA AÇO", "AÇÚCAR CRISTAL"}},
        {"OnlyBlanks", "   ", {"PARAFUSO SEXTAVADO AÇO 10MM", "PORCA SEXTAVADA INOX", "ARRUELA LISA AÇO", "AÇÚCAR CRISTAL"}},
        {"OneWord", "sextavad", {"PARAFUSO SEXTAVADO AÇO 10MM", "PORCA SEXTAVADA INOX"}},
        {"WordsTheOtherWayRound", "aco parafuso", {"PARAFUSO SEXTAVADO AÇO 10MM"}},
        {"AccentsAndCaseIgnored", "AÇO", {"PARAFUSO SEXTAVADO AÇO 10MM", "ARRUELA LISA AÇO"}},
        {"AccentedFilterOnPlainText", "açucar", {"AÇÚCAR CRISTAL"}},
        {"EveryWordMustBeThere", "porca aco", {}},
        {"BlanksAndTabsBetweenWords", "  10mm\tsext  ", {"PARAFUSO SEXTAVADO AÇO 10MM"}},
        {"PartsOfWords", "ara sex", {"PARAFUSO SEXTAVADO AÇO 10MM"}},
        {"ARepeatedWordCountsOnce", "aco aco", {"PARAFUSO SEXTAVADO AÇO 10MM", "ARRUELA LISA AÇO"}},
    };
    ui::VectorGridSource source;
    source.rows = {{"1", "PARAFUSO SEXTAVADO AÇO 10MM"}, {"2", "PORCA SEXTAVADA INOX"}, {"3", "ARRUELA LISA AÇO"},
                   {"4", "AÇÚCAR CRISTAL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::GridRows rows;
        rows.setColumnCount(2);
        rows.setSource(&source);
        rows.setFilterMode(ui::FilterMode::AllWords);
        rows.setFilter(1, c.filter);
        EXPECT_EQ(column(rows, 1), c.shown);
    }
}

// Each step sets the whole filter again, so taking a word away brings its rows back. In Contains
// mode the folded filter must occur as one piece: "aco paraf" is found only in "AÇO PARAFUSO".
TEST(GridRows, WordsTypedOnNarrowAndWordsTakenAwayWiden) {
    ui::VectorGridSource source;
    source.rows = {{"PARAFUSO SEXTAVADO AÇO"}, {"PORCA SEXTAVADA"}, {"ARRUELA AÇO"}, {"AÇO PARAFUSO"}};
    ui::GridRows rows;
    rows.setColumnCount(1);
    rows.setSource(&source);
    rows.setWholeResult(true);
    rows.sort(0, true);  // the rows shown keep the sorted order while the filter narrows
    rows.setFilterMode(ui::FilterMode::AllWords);
    const std::pair<const char*, std::vector<std::string>> steps[] = {
        {"a", {"AÇO PARAFUSO", "ARRUELA AÇO", "PARAFUSO SEXTAVADO AÇO", "PORCA SEXTAVADA"}},
        {"aco", {"AÇO PARAFUSO", "ARRUELA AÇO", "PARAFUSO SEXTAVADO AÇO"}},
        {"aco par", {"AÇO PARAFUSO", "PARAFUSO SEXTAVADO AÇO"}},
        {"aco paraf sext", {"PARAFUSO SEXTAVADO AÇO"}},
        {"sext", {"PARAFUSO SEXTAVADO AÇO", "PORCA SEXTAVADA"}},  // a word taken away widens again
        {"", {"AÇO PARAFUSO", "ARRUELA AÇO", "PARAFUSO SEXTAVADO AÇO", "PORCA SEXTAVADA"}},
    };
    for (const auto& [typed, shown] : steps) {
        rows.setFilter(0, typed);
        EXPECT_EQ(column(rows, 0), shown) << "filter \"" << typed << "\"";
    }
    // The same text as one piece matches only where it stands together.
    rows.setFilterMode(ui::FilterMode::Contains);
    rows.setFilter(0, "aco paraf");
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"AÇO PARAFUSO"}));
}

}  // namespace
