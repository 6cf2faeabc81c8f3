#pragma once
// The program's read-only grid: a filter row always shown under the column titles (each change
// applied at once, without regard to case or accents, so "acucar" finds "AÇÚCAR"), a text when
// there are no rows, column titles and widths as the screen gives them, sorting by a click on a
// column title when the whole result is loaded.
//
// What it shows (rows, filter, sorting, cell text) is a ui::GridRows, its own or a screen
// model's; this file only draws it and forwards the clerk's keys and clicks. In the buffered
// mode rows are read as they come into view; with the whole result (the lookup's advanced mode)
// every row is read first, and filter and sorting act on all of them.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "ui/grid_rows.h"

namespace ui {

inline constexpr const char* kFilterRowHint = "Clique aqui para definir um Filtro";
inline constexpr const char* kEmptyGridText = "Nenhum Registro Encontrado";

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
    // Shows a screen model's rows instead of its own (not owned; nullptr: its own again).
    void setRows(GridRows* rows);
    GridRows& rows() const { return *rows_; }
    void setSource(GridSource* source);  // not owned; nullptr shows nothing
    // The source was reloaded: its rows are new.
    void reload();
    // The rows changed behind the grid's back (a screen model reloaded them): show them again.
    // Returns whether anything changed.
    bool refresh();
    // Whole result: reads every row now and allows sorting. Off: buffered reading, no sorting.
    void setWholeResult(bool whole);
    bool wholeResult() const { return rows_->wholeResult(); }

    void setFilter(int column, const QString& text);
    QString filter(int column) const;
    int sourceRow(int viewRow) const { return rows_->sourceRow(viewRow); }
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
    template <typename Change>
    void resetAround(Change change);

    std::vector<FilterGridColumn> columns_;
    GridRows ownRows_;
    GridRows* rows_ = &ownRows_;
    std::uint64_t shownGeneration_ = 0;
    int batch_ = 256;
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
    // Shows a screen model's rows (FormModel::gridRows) instead of its own.
    void setRows(GridRows* rows);
    void reload();
    // Shows again what a screen model changed in the rows; keeps the current row where it can.
    void refresh();
    void setWholeResult(bool whole);
    bool wholeResult() const { return model_->wholeResult(); }
    // Columns stretched to fill the grid's width instead of their own widths.
    void setColumnsFillWidth(bool fill);
    void setEmptyText(const QString& text);

    // Current row (view row, from 0) and its row in the source.
    int currentRow() const;
    int currentSourceRow() const;
    void setCurrentRow(int row);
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
    // The person filtered or sorted: the view's row numbers now name other rows. Sent before
    // the grid makes its first row current.
    void rowsRearranged();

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
