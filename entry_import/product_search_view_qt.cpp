#include "entry_import/product_search_view_qt.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace entry_import {

// The rows of the model as Qt asks for them.
class ProductSearchTable : public QAbstractTableModel {
public:
    explicit ProductSearchTable(TfrmPesqItem& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : model_.rowCount(); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(TfrmPesqItem::columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return QString::fromStdString(model_.cell(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return QString::fromStdString(TfrmPesqItem::columns()[static_cast<std::size_t>(section)].caption);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TfrmPesqItem& model_;
};

ProductSearchView::ProductSearchView(TfrmPesqItem& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    binder_ = new ui::FormBinder(model, port, this);
    auto* layout = new QVBoxLayout(this);

    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(0);
    std::vector<QLineEdit*> boxes;
    for (const auto& column : TfrmPesqItem::columns()) {
        auto* box = new QLineEdit(this);
        box->setPlaceholderText(QString::fromStdString(column.caption));
        filterRow->addWidget(box);
        binder_->bind(TfrmPesqItem::filterControl(column.field), box);
        boxes.push_back(box);
    }
    layout->addLayout(filterRow);

    grid_ = new QTableView(this);
    table_ = new ProductSearchTable(model, this);
    grid_->setModel(table_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setAlternatingRowColors(true);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    binder_->bind(TfrmPesqItem::kGrid, grid_);
    // Each filter box sits over its column.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [boxes](int section, int, int size) {
        if (section >= 0 && section < static_cast<int>(boxes.size())) boxes[static_cast<std::size_t>(section)]->setFixedWidth(size);
    });
    for (int c = 0; c < static_cast<int>(boxes.size()); ++c) boxes[static_cast<std::size_t>(c)]->setFixedWidth(grid_->columnWidth(c));
    filterRow->addStretch(1);

    auto* filterText = new QLabel(this);
    layout->addWidget(filterText);
    binder_->bind(TfrmPesqItem::kLblFiltro, filterText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const char* name : {TfrmPesqItem::kBtnConfirmar, TfrmPesqItem::kBtnFechar}) {
        auto* button = new QPushButton(this);
        buttons->addWidget(button);
        binder_->bind(name, button);
    }
    layout->addLayout(buttons);
    resize(1000, 560);
    binder_->afterSync = [this] { showRows(); };
    binder_->sync();
}

void ProductSearchView::showRows() {
    if (model_.generation() != shownGeneration_) {
        shownGeneration_ = model_.generation();
        table_->reset();
    }
    const int row = model_.currentRow();
    if (row >= 0 && row < table_->rowCount() && grid_->currentIndex().row() != row)
        grid_->setCurrentIndex(table_->index(row, 0));
}

}  // namespace entry_import
