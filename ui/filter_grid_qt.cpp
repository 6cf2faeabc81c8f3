/*
 * Builds a read-only, filterable Qt table. FilterGridModel presents a GridRows object to views,
 * FilterHeader lays one QLineEdit filter box per column under the captions, FilterGridView paints
 * a hint over an empty grid, and FilterGrid wires these together. Text typed in a box reaches the
 * model as that column's filter, and the model resets around every change to the rows. The model
 * records the rows' generation it last showed, so refresh() resets only when that value has moved,
 * while fetchMore appends rows read in batches. Header clicks sort only while the rows hold the
 * whole result, and Enter or a double click emits rowChosen with a source row number.
 */
#include "ui/filter_grid_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

// ---- model -----------------------------------------------------------------------------

FilterGridModel::FilterGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Wraps any change to the rows in a full model reset so attached views drop every index. It then
// records the generation reached, so refresh() finds nothing new. The generation is read after
// change() runs, which matters when change swaps rows_ itself, as setRows does.
template <typename Change>
void FilterGridModel::resetAround(Change change) {
    beginResetModel();
    change();
    shownGeneration_ = rows_->generation();
    endResetModel();
}

void FilterGridModel::setColumns(std::vector<FilterGridColumn> columns) {
    resetAround([&] {
        columns_ = std::move(columns);
        // Keeps the rows object's column count in step with the captions; setRows repeats this
        // when a different rows object comes in.
        rows_->setColumnCount(static_cast<int>(columns_.size()));
    });
}

void FilterGridModel::setRows(GridRows* rows) {
    resetAround([&] {
        // A null pointer falls back to the model's own ownRows_, so rows_ is never null after
        // this.
        rows_ = rows ? rows : &ownRows_;
        if (rows_->columnCount() != static_cast<int>(columns_.size()))
            rows_->setColumnCount(static_cast<int>(columns_.size()));
    });
}

void FilterGridModel::setSource(GridSource* source) {
    resetAround([&] { rows_->setSource(source); });
}

void FilterGridModel::reload() {
    resetAround([&] { rows_->reload(); });
}

bool FilterGridModel::refresh() {
    // An unchanged generation means nothing to show: no reset, and false tells FilterGrid::refresh
    // to leave the cursor alone.
    if (shownGeneration_ == rows_->generation()) return false;
    resetAround([] {});
    return true;
}

void FilterGridModel::setWholeResult(bool whole) {
    resetAround([&] { rows_->setWholeResult(whole); });
}

void FilterGridModel::setFilter(int column, const QString& text) {
    resetAround([&] { rows_->setFilter(column, text.toStdString()); });
}

QString FilterGridModel::filter(int column) const { return QString::fromStdString(rows_->filter(column)); }

int FilterGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_->rowCount(); }

int FilterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant FilterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Alignment follows the column's format through rightAligned; other formats return an empty
    // QVariant and the view's default alignment applies.
    if (role == Qt::TextAlignmentRole)
        return rightAligned(rows_->format(index.column())) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                            : QVariant();
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(rows_->displayText(index.row(), index.column()));
}

QVariant FilterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical sections, other roles and out-of-range sections all get an empty QVariant.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(columns_.size()))
        return columns_[static_cast<std::size_t>(section)].caption;
    return {};
}

Qt::ItemFlags FilterGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // read-only
}

bool FilterGridModel::canFetchMore(const QModelIndex& parent) const {
    // Only the top level can fetch; child indexes never do.
    return !parent.isValid() && rows_->canFetchMore();
}

void FilterGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // A filter may match few of the rows read: read on for a moment before handing back to the
    // event loop, so a rare match is found without a repaint per batch.
    QElapsedTimer clock;
    clock.start();
    // The lambda lets rows_->fetchMore go on while less than 40 ms have passed since
    // clock.start(); batch_ is passed along with it.
    const auto fetched = rows_->fetchMore(batch_, [&clock] { return clock.elapsed() < 40; });
    // A fetch that reports reset cannot be described as appended rows, so the whole model is reset
    // instead.
    if (fetched.reset) {
        resetAround([] {});
        return;
    }
    if (fetched.count <= 0) {
        // Recording the generation here keeps the next refresh() from resetting for a fetch that
        // added nothing.
        shownGeneration_ = rows_->generation();
        emit layoutChanged();  // nothing new to show: the empty-grid text may now be due
        return;
    }
    // The rows were appended after the last one shown, which no index refers to yet.
    beginInsertRows({}, fetched.first, fetched.first + fetched.count - 1);
    endInsertRows();
    shownGeneration_ = rows_->generation();
}

void FilterGridModel::sort(int column, Qt::SortOrder order) {
    // The call is ignored, so the rows keep their order and the view is not reset.
    if (!rows_->wholeResult()) return;  // sorting a part of the result would mislead
    resetAround([&] { rows_->sort(column, order == Qt::AscendingOrder); });
}

// ---- header with filter boxes ----------------------------------------------------------

FilterHeader::FilterHeader(QTableView* view) : QHeaderView(Qt::Horizontal, view) {
    setSectionsClickable(true);
    setHighlightSections(false);
    // The three connections keep each box over its section when columns are resized, moved or
    // scrolled sideways.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeBoxes(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { placeBoxes(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeBoxes(); });
}

void FilterHeader::setFilterBoxes(int count) {
    // Old boxes are scheduled for deletion, and one new box is made per column, each emitting
    // filterChanged with its own column index captured.
    for (auto* box : boxes_) box->deleteLater();
    boxes_.clear();
    for (int column = 0; column < count; ++column) {
        auto* box = new QLineEdit(this);
        // Names run filtro0, filtro1 and so on, one per column index.
        box->setObjectName(QStringLiteral("filtro%1").arg(column));
        box->setPlaceholderText(QString::fromUtf8(kFilterRowHint));
        box->setToolTip(QString::fromUtf8(kFilterRowHint));
        box->setFrame(false);
        connect(box, &QLineEdit::textChanged, this,
                [this, column](const QString& text) { emit filterChanged(column, text); });
        box->show();
        boxes_.push_back(box);
    }
    // Reserves the strip for the new boxes and places them.
    updateGeometries();
}

QLineEdit* FilterHeader::filterBox(int column) const {
    if (column < 0 || column >= static_cast<int>(boxes_.size())) return nullptr;
    return boxes_[static_cast<std::size_t>(column)];
}

// The first box's size hint sets the strip height for all boxes; with no boxes it is 0, so the
// header gets no extra strip.
int FilterHeader::boxHeight() const { return boxes_.empty() ? 0 : boxes_.front()->sizeHint().height(); }

QSize FilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + boxHeight());
    return size;
}

void FilterHeader::updateGeometries() {
    // The bottom viewport margin keeps the captions above the strip where the boxes sit; sizeHint
    // adds the same height.
    setViewportMargins(0, 0, 0, boxHeight());
    QHeaderView::updateGeometries();
    placeBoxes();
}

void FilterHeader::placeBoxes() {
    const int h = boxHeight();
    // Boxes sit on the header's bottom edge: a 50-pixel header with 22-pixel boxes puts them at y
    // 28.
    const int y = height() - h;
    for (int column = 0; column < static_cast<int>(boxes_.size()); ++column) {
        QLineEdit* box = boxes_[static_cast<std::size_t>(column)];
        // Boxes past the header's section count or over hidden sections are hidden rather than
        // left at stale positions.
        if (column >= count() || isSectionHidden(column)) {
            box->hide();
            continue;
        }
        box->setGeometry(sectionViewportPosition(column), y, sectionSize(column), h);
        // The hint where it fits whole; a narrow box keeps it as its tool tip only.
        const QString hint = QString::fromUtf8(kFilterRowHint);
        // An 8-pixel allowance: a hint 90 pixels wide is shown only in sections 98 pixels or
        // wider.
        const bool fits = box->fontMetrics().horizontalAdvance(hint) + 8 <= sectionSize(column);
        box->setPlaceholderText(fits ? hint : QString());
        box->show();
    }
}

// ---- view ------------------------------------------------------------------------------

void FilterGridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The empty text is drawn only when there are no rows and nothing left to fetch, so a grid
    // still reading does not show it.
    if (!model() || model()->rowCount() > 0 || model()->canFetchMore({}) || emptyText.isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop, emptyText);
}

// ---- the widget ------------------------------------------------------------------------

FilterGrid::FilterGrid(QWidget* parent) : QWidget(parent) {
    view_ = new FilterGridView(this);
    view_->setObjectName(QStringLiteral("cxGrid"));
    model_ = new FilterGridModel(this);
    header_ = new FilterHeader(view_);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font height plus 6 pixels.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->emptyText = QString::fromUtf8(kEmptyGridText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);

    // The grid handles the view's key presses in eventFilter; setColumns adds each filter box too.
    view_->installEventFilter(this);
    connect(view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowChosen(model_->sourceRow(index.row())); });
    connect(header_, &FilterHeader::filterChanged, this, [this](int column, const QString& text) {
        // The column is saved before setFilter because the reset clears the current index. It is
        // restored, and the cursor goes to row 0, only when some row matches.
        const int keepColumn = currentColumn();
        model_->setFilter(column, text);
        emit rowsRearranged();
        if (model_->rowCount() > 0) {
            setCurrentColumn(keepColumn);
            setCurrentRow(0);
        }
    });
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        if (!model_->wholeResult()) return;
        // Once the indicator shows, the header itself flips it on a click before telling us
        // (ascending on a new column, the other way on the same one): follow it.
        if (!header_->isSortIndicatorShown()) {
            header_->setSortIndicatorShown(true);
            header_->setSortIndicator(section, Qt::AscendingOrder);
        }
        model_->sort(section, header_->sortIndicatorOrder());
        emit rowsRearranged();
        if (model_->rowCount() > 0) setCurrentRow(0);
    });
}

void FilterGrid::setColumns(std::vector<FilterGridColumn> columns) {
    const int count = static_cast<int>(columns.size());
    model_->setColumns(std::move(columns));
    header_->setFilterBoxes(count);
    // setFilterBoxes must run first, since filterBox returns null for columns without a box.
    for (int column = 0; column < count; ++column) header_->filterBox(column)->installEventFilter(this);
    applyWidths();
}

void FilterGrid::applyWidths() {
    const auto& columns = model_->gridColumns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        // With fillWidth_ every column stretches; otherwise columns are resizable and a width
        // above 0 is applied, while 0 leaves the default.
        header_->setSectionResizeMode(column, fillWidth_ ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (!fillWidth_ && columns[static_cast<std::size_t>(column)].width > 0)
            view_->setColumnWidth(column, columns[static_cast<std::size_t>(column)].width);
    }
}

void FilterGrid::setColumnsFillWidth(bool fill) {
    fillWidth_ = fill;
    applyWidths();
}

void FilterGrid::setEmptyText(const QString& text) {
    view_->emptyText = text;
    view_->viewport()->update();
}

void FilterGrid::setSource(GridSource* source) { model_->setSource(source); }

void FilterGrid::setRows(GridRows* rows) { model_->setRows(rows); }

void FilterGrid::refresh() {
    if (!model_->refresh()) return;
    // After the reset the view has no current index, so this returns the column saved in the
    // focusColumn property, or 0.
    const int column = currentColumn();
    if (model_->rowCount() > 0) {
        setCurrentColumn(column);
        setCurrentRow(0);
    }
}

void FilterGrid::reload() {
    const int column = currentColumn();
    model_->reload();
    if (model_->rowCount() > 0) {
        setCurrentColumn(column);
        setCurrentRow(0);
    }
}

void FilterGrid::setWholeResult(bool whole) {
    // A wait cursor shows only while switching to the whole result and is restored right after the
    // model call.
    if (whole) QApplication::setOverrideCursor(Qt::WaitCursor);
    const int column = currentColumn();
    const int sourceRow = currentSourceRow();
    model_->setWholeResult(whole);
    // Leaving the whole result hides the sort indicator, matching sort() refusing to run on part
    // of the result.
    if (!whole) header_->setSortIndicatorShown(false);
    if (whole) QApplication::restoreOverrideCursor();
    setCurrentColumn(column);
    // A row outside the new row count falls back to 0.
    setCurrentRow(sourceRow >= 0 && sourceRow < model_->rowCount() ? sourceRow : 0);
}

int FilterGrid::currentRow() const {
    const QModelIndex index = view_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

int FilterGrid::currentSourceRow() const { return model_->sourceRow(currentRow()); }

int FilterGrid::currentColumn() const {
    const QModelIndex index = view_->currentIndex();
    if (index.isValid()) return index.column();
    // Without a current index, the column kept in the focusColumn dynamic property is used, or 0
    // if it was never set.
    return view_->property("focusColumn").isValid() ? view_->property("focusColumn").toInt() : 0;
}

void FilterGrid::setCurrentColumn(int column) {
    // Stored even when there is no current index, so later calls to currentColumn and
    // setCurrentRow can use it.
    view_->setProperty("focusColumn", column);
    const QModelIndex index = view_->currentIndex();
    if (index.isValid() && column >= 0 && column < model_->columnCount())
        view_->selectionModel()->setCurrentIndex(model_->index(index.row(), column),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FilterGrid::setCurrentRow(int row) {
    if (row < 0) return;
    while (row >= model_->rowCount() && model_->canFetchMore({})) model_->fetchMore({});
    if (row >= model_->rowCount()) return;
    int column = currentColumn();
    if (column < 0 || column >= model_->columnCount()) column = 0;
    const QModelIndex index = model_->index(row, column);
    view_->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index);
}

bool FilterGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; every other event goes to the base filter.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == view_) {
        if (enter) {
            emit rowChosen(currentSourceRow());
            return true;
        }
        // Typing in the grid goes to the filter box of the focused column.
        const QString text = key->text();
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Only printable text with no Ctrl, Alt or Meta is redirected, so shortcuts and navigation
        // keys still reach the view; Shift is allowed.
        if (plain && !text.isEmpty() && text.at(0).isPrint()) {
            // When the focused column has a box, focus moves there and the typed text is inserted
            // as if typed in the box.
            if (QLineEdit* box = filterBox(currentColumn())) {
                box->setFocus();
                box->insert(text);
                return true;
            }
        }
        // Other keys return false so QTableView handles them itself.
        return false;
    }
    if (qobject_cast<QLineEdit*>(watched)) {
        if (enter) {
            emit rowChosen(currentSourceRow());
            return true;
        }
        // Down or PageDown leave the box for the grid, selecting row 0 when no row is current.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) {
            view_->setFocus();
            if (currentRow() < 0) setCurrentRow(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
