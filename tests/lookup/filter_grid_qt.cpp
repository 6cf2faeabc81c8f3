// The shared filter grid: folding for the filter row, buffered reading as rows come into view,
// the whole result with narrowing and widening filters, sorting only on the whole result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "store/sql_connection.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"
#include "ui/filter_grid_qt.h"

namespace {

// Rows "code, name" made on demand, counting what the grid asked for.
class CountingSource : public ui::GridSource {
public:
    // The source can give total rows and has none loaded at the start, so the grid must ask for
    // every batch itself.
    explicit CountingSource(int total) : total_(total) {}
    int rowsLoaded() const override { return loaded_; }
    bool canFetchMore() const override { return loaded_ < total_; }
    // Adds at most maxRows, never going past total: with 10000 rows, 9950 loaded and a batch of
    // 100, only 50 come. Each call counts in fetches, even one that adds nothing.
    int fetchMore(int maxRows) override {
        const int added = std::min(maxRows, total_ - loaded_);
        loaded_ += added;
        ++fetches;
        return added;
    }
    // Column 0 is the 1-based code. Any other column alternates by row: even rows give "Café n"
    // and odd rows "AÇÚCAR CRISTAL n", so row 1 reads "AÇÚCAR CRISTAL 2" and the codes of the Café
    // rows are odd.
    std::string text(int row, int column) const override {
        if (column == 0) return std::to_string(row + 1);
        return row % 2 ? "AÇÚCAR CRISTAL " + std::to_string(row + 1) : "Café " + std::to_string(row + 1);
    }
    int fetches = 0;

private:
    int total_;
    int loaded_ = 0;
};

std::vector<ui::FilterGridColumn> twoColumns() { return {{"Código", 60}, {"Nome", 300}}; }

}  // namespace

// Cells show the Brazilian way but sort by their value: "28080" with 4 decimals shows as
// "28.080,0000" and still sorts after "100". Number cells align right, and date cells carry no
// alignment of their own.
TEST(FilterGridView, AClickOnATitleSortsDatesAndNumbersByValueShownTheBrazilianWay) {
    fixture::qtApp();
    ui::VectorGridSource source;
    source.formats = {{ui::CellKind::Date}, {ui::CellKind::Number, 4}};
    source.rows = {{"2024-12-01", "9.5"}, {"2023-01-02", "28080"}, {"2024-01-15", "100"}};
    ui::FilterGrid grid;
    grid.resize(400, 200);
    grid.setColumns({{"Emissão", 120}, {"Quantidade", 120}});
    grid.setSource(&source);
    grid.setWholeResult(true);
    grid.show();
    auto shown = [&grid](int column) {
        QStringList cells;
        for (int row = 0; row < grid.rowCount(); ++row) cells << grid.model()->index(row, column).data().toString();
        return cells;
    };
    EXPECT_EQ(shown(1), (QStringList{"9,5000", "28.080,0000", "100,0000"}));
    EXPECT_EQ(grid.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::TextAlignmentRole).isValid());

    auto clickTitle = [&grid](int column) {
        QHeaderView* header = grid.header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickTitle(0);
    EXPECT_EQ(shown(0), (QStringList{"02/01/2023", "15/01/2024", "01/12/2024"}));
    clickTitle(0);  // again: descending
    EXPECT_EQ(shown(0), (QStringList{"01/12/2024", "15/01/2024", "02/01/2023"}));
    clickTitle(1);
    EXPECT_EQ(shown(1), (QStringList{"9,5000", "100,0000", "28.080,0000"}));
    EXPECT_EQ(grid.currentSourceRow(), 0);
}

// With a batch of 100, each fetch brings 100 rows. The filter keeps the 50 odd rows of the first
// batch, and a second fetch filters the new rows as they come. That makes 100 matches, the last of
// them source row 199.
TEST(FilterGridModel, BufferedReadingFiltersWhatCameAndWhatComes) {
    fixture::qtApp();
    CountingSource source(10000);
    ui::FilterGridModel model;
    model.setBatchSize(100);
    model.setColumns(twoColumns());
    model.setSource(&source);
    EXPECT_EQ(source.rowsLoaded(), 0);
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 100);

    model.setFilter(1, "acucar");
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.index(0, 1).data().toString(), "AÇÚCAR CRISTAL 2");
    model.fetchMore({});
    EXPECT_EQ(source.rowsLoaded(), 200);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.sourceRow(99), 199);

    // Sorting would only order the part read so far: refused until the whole result is there.
    model.sort(0, Qt::DescendingOrder);
    // The refused sort leaves the order as it was, so the first row shown is still source row 1.
    EXPECT_EQ(model.sourceRow(0), 1);
}

// Whole result: every row is read at once and nothing is left to fetch.
TEST(FilterGridModel, WholeResultFiltersNarrowAndWidenAndSortByValue) {
    fixture::qtApp();
    CountingSource source(5000);
    ui::FilterGridModel model;
    model.setColumns(twoColumns());
    model.setSource(&source);
    model.setWholeResult(true);
    EXPECT_EQ(model.rowCount(), 5000);
    EXPECT_FALSE(model.canFetchMore({}));

    struct Step {
        int column;
        const char* text;
        int rows;
    };
    // "café 1" takes the odd codes starting with 1: 1, 11–19, 101–199 and 1001–1999, which gives
    // 1+5+50+500. A code column filter of "7" takes the 1355 codes up to 5000 that contain a 7.
    // Clearing the filters one at a time widens back to 2500 and then to 5000, so the filters on
    // different columns combine.
    const Step steps[] = {
        {1, "CAF", 2500}, {1, "café 1", 1 + 5 + 50 + 500}, {1, "cafe 12", 5 + 50}, {1, "c", 5000},
        {0, "7", 1355},   {1, "cafe", 880},  // both filters hold
        {0, "", 2500},    {1, "", 5000},
    };
    for (const auto& step : steps) {
        model.setFilter(step.column, step.text);
        EXPECT_EQ(model.rowCount(), step.rows) << step.column << " " << step.text;
    }

    // Codes compare as numbers, so 5000 comes first; compared as text, 999 would.
    model.sort(0, Qt::DescendingOrder);  // codes are numbers: 5000 first, not 999
    EXPECT_EQ(model.index(0, 0).data().toString(), "5000");
    EXPECT_EQ(model.index(4999, 0).data().toString(), "1");
    // "acucar cristal 10" comes first because it is the shortest name starting with that prefix,
    // and no AÇÚCAR row has code 1.
    model.sort(1, Qt::AscendingOrder);  // names as folded text: "acucar ..." before "cafe ..."
    EXPECT_EQ(model.index(0, 1).data().toString(), "AÇÚCAR CRISTAL 10");
    model.setFilter(1, "açúcar cristal 100");
    EXPECT_EQ(model.rowCount(), 6);  // 100, 1000..1008 even rows only -> 100, 1000, 1002, 1004, 1006, 1008
    EXPECT_EQ(model.index(0, 1).data().toString(), "AÇÚCAR CRISTAL 100");
}

// With a batch of 50, the first screen needs at most two batches. Scrolling to the bottom asks for
// more but stays well short of reading everything.
TEST(FilterGridView, ReadsRowsAsTheyComeIntoView) {
    fixture::qtApp();
    CountingSource source(100000);
    ui::FilterGrid grid;
    grid.resize(600, 300);
    grid.setColumns(twoColumns());
    grid.model()->setBatchSize(50);
    grid.setSource(&source);
    grid.show();
    EXPECT_TRUE(fixture::waitFor([&source] { return source.rowsLoaded() > 0; }));
    fixture::processEventsFor(50);  // whatever else the first screen asks for
    const int firstScreen = source.rowsLoaded();
    EXPECT_LE(firstScreen, 100);
    grid.view()->verticalScrollBar()->setValue(grid.view()->verticalScrollBar()->maximum());
    EXPECT_TRUE(fixture::waitFor([&] { return source.rowsLoaded() > firstScreen; }));
    EXPECT_LT(source.rowsLoaded(), 1000);

    // A filter that matches nothing keeps reading in the background until the source ends.
    grid.filterBox(1)->setText("nada disso");
    // Nothing matches, so nothing fills the view. The grid still keeps fetching until the source
    // has no more, which can take up to 10 seconds here.
    EXPECT_TRUE(fixture::waitFor([&source] { return !source.canFetchMore(); }, 10000));
    EXPECT_EQ(grid.rowCount(), 0);
}

// Fields are found by name whatever their case ("NOME" reads the nome column). A field the query
// lacks ("falta") and a null date both show as empty, and a date such as "2024-01-05" shows as
// "05/01/2024".
TEST(FilterGridQuery, ReadsAQueryByFieldAsTheGridAsks) {
    fixture::qtApp();
    store::SqlConnection connection;
    store::SqlQuery query(connection);
    query.add("select 1 as codigo, 'Açúcar' as nome, '2024-01-05' as data union all select 2, 'Café', null");
    query.add("order by codigo");
    query.open();
    ui::QueryGridSource source(query, {"NOME", "data", "falta"});
    ui::FilterGrid grid;
    grid.setColumns({{"Nome", 100}, {"Data", 80}, {"Falta", 50}});
    grid.setSource(&source);
    // Setting the source reads nothing. The rows arrive only when the whole result is asked for.
    EXPECT_EQ(source.rowsLoaded(), 0);
    grid.setWholeResult(true);
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "Açúcar");
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "05/01/2024");
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "");
    EXPECT_EQ(grid.model()->index(1, 2).data().toString(), "");
    grid.filterBox(0)->setText("acu");
    EXPECT_EQ(grid.rowCount(), 1);
}
