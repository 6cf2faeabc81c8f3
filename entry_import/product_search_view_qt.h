#pragma once
// The product search's window: the program's grid (a filter box over each column, the rows the
// model lets through, sorting by a click on a column title), the filter text and the two
// buttons. It shows TfrmPesqItem and forwards what the person does; the filtering is the
// model's.
#include <QDialog>

#include "entry_import/product_search_model.h"
#include "ui/filter_grid_qt.h"
#include "ui/form_binder_qt.h"

namespace entry_import {

class ProductSearchView : public QDialog {
public:
    ProductSearchView(TfrmPesqItem& model, ui::QtUiPort& port, QWidget* parent = nullptr);

    ui::FormBinder& binder() { return *binder_; }
    ui::FilterGrid* grid() const { return grid_; }

private:
    void showRows();

    TfrmPesqItem& model_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* grid_ = nullptr;
};

}  // namespace entry_import
