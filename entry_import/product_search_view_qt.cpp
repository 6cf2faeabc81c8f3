#include "entry_import/product_search_view_qt.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace entry_import {

ProductSearchView::ProductSearchView(TfrmPesqItem& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    binder_ = new ui::FormBinder(model, port, this);
    auto* layout = new QVBoxLayout(this);

    grid_ = new ui::FilterGrid(this);
    std::vector<ui::FilterGridColumn> columns;
    for (const auto& column : TfrmPesqItem::columns()) columns.push_back({QString::fromStdString(column.caption)});
    grid_->setColumns(std::move(columns));
    grid_->setRows(&model.gridRows(TfrmPesqItem::kGrid));
    grid_->setEmptyText(QString::fromStdString(model.control(TfrmPesqItem::kGrid).emptyText));
    layout->addWidget(grid_, 1);
    binder_->bind(TfrmPesqItem::kGrid, grid_->view());
    // The grid's filter boxes are the model's: what is typed there filters through the model
    // (words in any order), and the preset description shows in its box.
    for (int c = 0; c < static_cast<int>(TfrmPesqItem::columns().size()); ++c) {
        QLineEdit* box = grid_->filterBox(c);
        box->setPlaceholderText(QString::fromStdString(TfrmPesqItem::columns()[static_cast<std::size_t>(c)].caption));
        binder_->bind(TfrmPesqItem::filterControl(TfrmPesqItem::columns()[static_cast<std::size_t>(c)].field), box);
    }
    // The model acts on the row the person sees, whichever way it became current (keys, a
    // filter, a click, sorting).
    connect(grid_->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                model_.mutableControl(TfrmPesqItem::kGrid).itemIndex = current.isValid() ? current.row() : -1;
            });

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
    grid_->refresh();
    const int row = model_.currentRow();
    if (row >= 0 && row < grid_->rowCount() && grid_->currentRow() != row) grid_->setCurrentRow(row);
}

}  // namespace entry_import
