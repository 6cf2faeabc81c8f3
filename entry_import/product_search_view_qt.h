#pragma once
// The product search's window: a filter row (one box over each column), the grid of the rows
// the model lets through, the filter text and the two buttons. It shows TfrmPesqItem and
// forwards what the person does; the filtering is the model's.
#include <QDialog>

#include "entry_import/product_search_model.h"
#include "ui/form_binder_qt.h"

class QTableView;

namespace entry_import {

class ProductSearchTable;

class ProductSearchView : public QDialog {
public:
    ProductSearchView(TfrmPesqItem& model, ui::QtUiPort& port, QWidget* parent = nullptr);

    ui::FormBinder& binder() { return *binder_; }
    QTableView* grid() const { return grid_; }

private:
    void showRows();

    TfrmPesqItem& model_;
    ui::FormBinder* binder_ = nullptr;
    QTableView* grid_ = nullptr;
    ProductSearchTable* table_ = nullptr;
    int shownGeneration_ = -1;
};

}  // namespace entry_import
