#pragma once
// The program's read-only grid: a filter row always shown under the column titles (each change
// applied at once, without regard to case or accents, so "acucar" finds "AÇÚCAR"), a text when
// there are no rows, column titles and widths as the screen gives them, sorting by a click on a
// column title when the whole result is loaded.
//
// Rows come from a GridSource. In the buffered mode the grid asks the source for more rows only
// as they come into view, so a table of a million rows is not read before the grid shows; with
// the whole result (the lookup's advanced mode) every row is read first, and filter and sorting
// act on all of them.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "store/sql_connection.h"
#include "ui/text_fold.h"

namespace ui {

inline constexpr const char* kFilterRowHint = "Clique aqui para definir um Filtro";
inline constexpr const char* kEmptyGridText = "Nenhum Registro Encontrado";

// How a cell's text is shown: ISO dates ("2026-03-01") as dd/MM/yyyy, the rest as is.
std::string gridDisplayText(std::string_view text);

// Rows a grid shows, read on demand.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int rowsLoaded() const = 0;
    virtual bool canFetchMore() const = 0;
    virtual int fetchMore(int maxRows) = 0;  // rows added
    virtual std::string text(int row, int column) const = 0;  // UTF-8
};

// A source over rows already in memory.
class VectorGridSource : public GridSource {
public:
    std::vector<std::vector<std::string>> rows;
    int rowsLoaded() const override { return static_cast<int>(rows.size()); }
    bool canFetchMore() const override { return false; }
    int fetchMore(int) override { return 0; }
    std::string text(int row, int column) const override;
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

struct FilterGridColumn {
    QString caption;
    int width = 0;  // pixels; 0 = the default width
};

class FilterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FilterGridModel(QObject* parent = nullptr);

    void setColumns(std::vector<FilterGridColumn> columns);
    const std::vector<FilterGridColumn>& gridColumns() const { return columns_; }
    void setSource(GridSource* source);  // not owned; nullptr shows nothing
    // The source was reloaded: its rows are new.
    void reload();
    // Whole result: reads every row now and allows sorting. Off: buffered reading, no sorting.
    void setWholeResult(bool whole);
    bool wholeResult() const { return whole_; }

    void setFilter(int column, const QString& text);
    QString filter(int column) const;
    int sourceRow(int viewRow) const;  // -1 when out of range
    int batchSize() const { return batch_; }
    void setBatchSize(int rows) { batch_ = rows > 0 ? rows : 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

private:
    bool filtering() const;
    bool accepts(int sourceRow) const;
    const std::vector<std::string>& folded(int column) const;
    void extendFolded(int column) const;
    void rebuild(bool narrowing);
    void applySort();

    std::vector<FilterGridColumn> columns_;
    GridSource* source_ = nullptr;
    bool whole_ = false;
    int batch_ = 256;
    int shown_ = 0;               // rows shown when neither filter nor sorting maps them
    bool mapped_ = false;         // visible_ maps view rows to source rows
    std::vector<int> visible_;
    std::vector<std::string> filters_;  // folded, per column
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    mutable std::vector<std::vector<std::string>> folded_;  // per column, built when first needed
};

// Column titles with one filter box under each.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QTableView* view);
    void setFilterBoxes(int count);
    QLineEdit* filterBox(int column) const;
    int filterBoxCount() const { return static_cast<int>(boxes_.size()); }
    QSize sizeHint() const override;

signals:
    void filterChanged(int column, const QString& text);

protected:
    void updateGeometries() override;

private:
    void placeBoxes();
    int boxHeight() const;
    std::vector<QLineEdit*> boxes_;
};

class FilterGridView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    QString emptyText;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FilterGrid : public QWidget {
    Q_OBJECT
public:
    explicit FilterGrid(QWidget* parent = nullptr);

    void setColumns(std::vector<FilterGridColumn> columns);
    void setSource(GridSource* source);
    void reload();
    void setWholeResult(bool whole);
    bool wholeResult() const { return model_->wholeResult(); }
    // Columns stretched to fill the grid's width instead of their own widths.
    void setColumnsFillWidth(bool fill);
    void setEmptyText(const QString& text);

    // Current row (view row, from 0) and its row in the source.
    int currentRow() const;
    int currentSourceRow() const;
    void setCurrentRow(int row);
    void moveCurrentRow(int delta);
    int currentColumn() const;
    void setCurrentColumn(int column);
    int rowCount() const { return model_->rowCount(); }

    FilterGridView* view() const { return view_; }
    FilterGridModel* model() const { return model_; }
    FilterHeader* header() const { return header_; }
    QLineEdit* filterBox(int column) const { return header_->filterBox(column); }

signals:
    // Enter in the grid or in a filter box, or a double-click on a row.
    void rowChosen(int sourceRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidths();
    FilterGridView* view_;
    FilterHeader* header_;
    FilterGridModel* model_;
    bool fillWidth_ = false;
};

}  // namespace ui
