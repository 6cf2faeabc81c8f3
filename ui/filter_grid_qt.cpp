#include "ui/filter_grid_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "store/text.h"

namespace ui {

namespace {

bool isIsoDate(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

bool parseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

std::string gridDisplayText(std::string_view text) {
    if (isIsoDate(text)) {
        std::string out;
        out.reserve(10);
        out.append(text.substr(8, 2)).append("/").append(text.substr(5, 2)).append("/").append(text.substr(0, 4));
        return out;
    }
    return std::string(text);
}

std::string VectorGridSource::text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    const auto& cells = rows[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(cells.size())) return {};
    return cells[static_cast<std::size_t>(column)];
}

QueryGridSource::QueryGridSource(store::SqlQuery& query, std::vector<std::string> fields)
    : query_(query), fields_(std::move(fields)) {
    restart();
}

void QueryGridSource::restart() {
    cells_.clear();
    rows_ = 0;
    started_ = false;
    done_ = false;
    positions_.clear();
    if (!query_.isOpen()) return;
    const int count = query_.fieldCount();
    if (fields_.empty()) {
        for (int i = 0; i < count; ++i) positions_.push_back(i);
        return;
    }
    for (const auto& field : fields_) {
        int position = -1;
        for (int i = 0; i < count && position < 0; ++i)
            if (store::equalsNoCase(query_.fieldName(i), field)) position = i;
        positions_.push_back(position);
    }
}

bool QueryGridSource::canFetchMore() const { return !done_ && query_.isOpen(); }

int QueryGridSource::fetchMore(int maxRows) {
    if (!canFetchMore()) return 0;
    if (!started_) {
        query_.first();
        started_ = true;
    }
    int added = 0;
    while (added < maxRows && !query_.eof()) {
        for (int position : positions_) cells_.push_back(position >= 0 ? query_.textAt(position) : std::string());
        ++rows_;
        ++added;
        query_.next();
    }
    if (query_.eof()) done_ = true;
    return added;
}

std::string QueryGridSource::text(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= static_cast<int>(positions_.size())) return {};
    return cells_[static_cast<std::size_t>(row) * positions_.size() + static_cast<std::size_t>(column)];
}

// ---- model -----------------------------------------------------------------------------

FilterGridModel::FilterGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void FilterGridModel::setColumns(std::vector<FilterGridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    filters_.assign(columns_.size(), {});
    folded_.assign(columns_.size(), {});
    sortColumn_ = -1;
    mapped_ = false;
    visible_.clear();
    shown_ = source_ ? source_->rowsLoaded() : 0;
    endResetModel();
}

void FilterGridModel::setSource(GridSource* source) {
    source_ = source;
    reload();
}

void FilterGridModel::reload() {
    for (auto& column : folded_) column.clear();
    if (whole_ && source_)
        while (source_->canFetchMore() && source_->fetchMore(4096) > 0) {
        }
    rebuild(false);
}

void FilterGridModel::setWholeResult(bool whole) {
    whole_ = whole;
    if (!whole_) sortColumn_ = -1;
    reload();
}

bool FilterGridModel::filtering() const {
    return std::any_of(filters_.begin(), filters_.end(), [](const std::string& f) { return !f.empty(); });
}

void FilterGridModel::extendFolded(int column) const {
    auto& cells = folded_[static_cast<std::size_t>(column)];
    const int loaded = source_ ? source_->rowsLoaded() : 0;
    if (cells.capacity() < static_cast<std::size_t>(loaded))  // grow geometrically: rows come in batches
        cells.reserve(std::max(static_cast<std::size_t>(loaded), cells.capacity() * 2));
    for (int row = static_cast<int>(cells.size()); row < loaded; ++row)
        cells.push_back(foldForFilter(gridDisplayText(source_->text(row, column))));
}

const std::vector<std::string>& FilterGridModel::folded(int column) const {
    extendFolded(column);
    return folded_[static_cast<std::size_t>(column)];
}

bool FilterGridModel::accepts(int sourceRow) const {
    for (std::size_t column = 0; column < filters_.size(); ++column) {
        const std::string& wanted = filters_[column];
        if (wanted.empty()) continue;
        const auto& cells = folded(static_cast<int>(column));
        if (cells[static_cast<std::size_t>(sourceRow)].find(wanted) == std::string::npos) return false;
    }
    return true;
}

void FilterGridModel::rebuild(bool narrowing) {
    beginResetModel();
    const int loaded = source_ ? source_->rowsLoaded() : 0;
    if (!filtering() && sortColumn_ < 0) {
        mapped_ = false;
        visible_.clear();
        visible_.shrink_to_fit();
        shown_ = loaded;
    } else if (narrowing && mapped_) {
        // The new filter only narrows the old one: look at the rows shown, keep their order.
        std::vector<int> kept;
        kept.reserve(visible_.size());
        for (int row : visible_)
            if (accepts(row)) kept.push_back(row);
        visible_ = std::move(kept);
    } else {
        visible_.clear();
        for (int row = 0; row < loaded; ++row)
            if (accepts(row)) visible_.push_back(row);
        mapped_ = true;
        applySort();
    }
    endResetModel();
}

void FilterGridModel::applySort() {
    if (sortColumn_ < 0 || !source_) return;
    const int column = sortColumn_;
    const auto& cells = folded(column);
    // A column whose every filled cell is a number sorts by value, others by folded text.
    bool numeric = true;
    std::vector<double> values(cells.size(), 0.0);
    for (std::size_t i = 0; i < cells.size() && numeric; ++i)
        if (!cells[i].empty() && !parseNumber(cells[i], values[i])) numeric = false;
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    if (numeric) {
        std::stable_sort(visible_.begin(), visible_.end(), [&](int a, int b) {
            return ascending ? values[a] < values[b] : values[b] < values[a];
        });
    } else {
        std::stable_sort(visible_.begin(), visible_.end(), [&](int a, int b) {
            return ascending ? cells[a] < cells[b] : cells[b] < cells[a];
        });
    }
}

void FilterGridModel::setFilter(int column, const QString& text) {
    if (column < 0 || column >= static_cast<int>(filters_.size())) return;
    std::string wanted = foldForFilter(text.toStdString());
    const std::string& old = filters_[static_cast<std::size_t>(column)];
    const bool narrowing = !old.empty() && wanted.find(old) != std::string::npos;
    filters_[static_cast<std::size_t>(column)] = std::move(wanted);
    rebuild(narrowing);
}

QString FilterGridModel::filter(int column) const {
    if (column < 0 || column >= static_cast<int>(filters_.size())) return {};
    return QString::fromStdString(filters_[static_cast<std::size_t>(column)]);
}

int FilterGridModel::sourceRow(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount()) return -1;
    return mapped_ ? visible_[static_cast<std::size_t>(viewRow)] : viewRow;
}

int FilterGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return mapped_ ? static_cast<int>(visible_.size()) : shown_;
}

int FilterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant FilterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !source_ || role != Qt::DisplayRole) return {};
    const int row = sourceRow(index.row());
    if (row < 0) return {};
    return QString::fromStdString(gridDisplayText(source_->text(row, index.column())));
}

QVariant FilterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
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
    return !parent.isValid() && source_ && source_->canFetchMore();
}

void FilterGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !source_) return;
    const int before = source_->rowsLoaded();
    if (!mapped_) {
        if (source_->fetchMore(batch_) <= 0) {
            emit layoutChanged();  // the source ran dry: the empty-grid text may now be due
            return;
        }
        const int after = source_->rowsLoaded();
        beginInsertRows({}, shown_, after - 1);
        shown_ = after;
        endInsertRows();
        return;
    }
    // A filter may match few of the rows read: read on for a moment before handing back to the
    // event loop, so a rare match is found without a repaint per batch.
    QElapsedTimer clock;
    clock.start();
    std::vector<int> fresh;
    int next = before;
    do {
        if (source_->fetchMore(batch_) <= 0) break;
        const int after = source_->rowsLoaded();
        for (; next < after; ++next)
            if (accepts(next)) fresh.push_back(next);
    } while (fresh.empty() && source_->canFetchMore() && clock.elapsed() < 40);
    if (sortColumn_ >= 0) {
        rebuild(false);
        return;
    }
    if (fresh.empty()) {
        emit layoutChanged();  // nothing new to show: the view asks again while more can come
        return;
    }
    const int first = static_cast<int>(visible_.size());
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    visible_.insert(visible_.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

void FilterGridModel::sort(int column, Qt::SortOrder order) {
    if (!whole_) return;  // sorting a part of the result would mislead
    sortColumn_ = column >= 0 && column < static_cast<int>(columns_.size()) ? column : -1;
    sortOrder_ = order;
    rebuild(false);
}

// ---- header with filter boxes ----------------------------------------------------------

FilterHeader::FilterHeader(QTableView* view) : QHeaderView(Qt::Horizontal, view) {
    setSectionsClickable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionResized, this, [this] { placeBoxes(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { placeBoxes(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeBoxes(); });
}

void FilterHeader::setFilterBoxes(int count) {
    for (auto* box : boxes_) box->deleteLater();
    boxes_.clear();
    for (int column = 0; column < count; ++column) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("filtro%1").arg(column));
        box->setPlaceholderText(QString::fromUtf8(kFilterRowHint));
        box->setToolTip(QString::fromUtf8(kFilterRowHint));
        box->setFrame(false);
        connect(box, &QLineEdit::textChanged, this,
                [this, column](const QString& text) { emit filterChanged(column, text); });
        box->show();
        boxes_.push_back(box);
    }
    updateGeometries();
}

QLineEdit* FilterHeader::filterBox(int column) const {
    if (column < 0 || column >= static_cast<int>(boxes_.size())) return nullptr;
    return boxes_[static_cast<std::size_t>(column)];
}

int FilterHeader::boxHeight() const { return boxes_.empty() ? 0 : boxes_.front()->sizeHint().height(); }

QSize FilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + boxHeight());
    return size;
}

void FilterHeader::updateGeometries() {
    setViewportMargins(0, 0, 0, boxHeight());
    QHeaderView::updateGeometries();
    placeBoxes();
}

void FilterHeader::placeBoxes() {
    const int h = boxHeight();
    const int y = height() - h;
    for (int column = 0; column < static_cast<int>(boxes_.size()); ++column) {
        QLineEdit* box = boxes_[static_cast<std::size_t>(column)];
        if (column >= count() || isSectionHidden(column)) {
            box->hide();
            continue;
        }
        box->setGeometry(sectionViewportPosition(column), y, sectionSize(column), h);
        // The hint where it fits whole; a narrow box keeps it as its tool tip only.
        const QString hint = QString::fromUtf8(kFilterRowHint);
        const bool fits = box->fontMetrics().horizontalAdvance(hint) + 8 <= sectionSize(column);
        box->setPlaceholderText(fits ? hint : QString());
        box->show();
    }
}

// ---- view ------------------------------------------------------------------------------

void FilterGridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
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
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->emptyText = QString::fromUtf8(kEmptyGridText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);

    view_->installEventFilter(this);
    connect(view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowChosen(model_->sourceRow(index.row())); });
    connect(header_, &FilterHeader::filterChanged, this, [this](int column, const QString& text) {
        const int keepColumn = currentColumn();
        model_->setFilter(column, text);
        if (model_->rowCount() > 0) {
            setCurrentColumn(keepColumn);
            setCurrentRow(0);
        }
    });
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        if (!model_->wholeResult()) return;
        Qt::SortOrder order = Qt::AscendingOrder;
        if (header_->isSortIndicatorShown() && header_->sortIndicatorSection() == section &&
            header_->sortIndicatorOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        header_->setSortIndicatorShown(true);
        header_->setSortIndicator(section, order);
        model_->sort(section, order);
        if (model_->rowCount() > 0) setCurrentRow(0);
    });
}

void FilterGrid::setColumns(std::vector<FilterGridColumn> columns) {
    const int count = static_cast<int>(columns.size());
    model_->setColumns(std::move(columns));
    header_->setFilterBoxes(count);
    for (int column = 0; column < count; ++column) header_->filterBox(column)->installEventFilter(this);
    applyWidths();
}

void FilterGrid::applyWidths() {
    const auto& columns = model_->gridColumns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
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

void FilterGrid::reload() {
    const int column = currentColumn();
    model_->reload();
    if (model_->rowCount() > 0) {
        setCurrentColumn(column);
        setCurrentRow(0);
    }
}

void FilterGrid::setWholeResult(bool whole) {
    if (whole) QApplication::setOverrideCursor(Qt::WaitCursor);
    const int column = currentColumn();
    const int sourceRow = currentSourceRow();
    model_->setWholeResult(whole);
    if (!whole) header_->setSortIndicatorShown(false);
    if (whole) QApplication::restoreOverrideCursor();
    setCurrentColumn(column);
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
    return view_->property("focusColumn").isValid() ? view_->property("focusColumn").toInt() : 0;
}

void FilterGrid::setCurrentColumn(int column) {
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

void FilterGrid::moveCurrentRow(int delta) {
    const int row = std::max(0, currentRow() + delta);
    setCurrentRow(row);
}

bool FilterGrid::eventFilter(QObject* watched, QEvent* event) {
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
        if (plain && !text.isEmpty() && text.at(0).isPrint()) {
            if (QLineEdit* box = filterBox(currentColumn())) {
                box->setFocus();
                box->insert(text);
                return true;
            }
        }
        return false;
    }
    if (qobject_cast<QLineEdit*>(watched)) {
        if (enter) {
            emit rowChosen(currentSourceRow());
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) {
            view_->setFocus();
            if (currentRow() < 0) setCurrentRow(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
