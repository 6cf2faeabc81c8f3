#pragma once
// The CT-e screen's window: the CT-e group, the three pages (NF-e data, the NF-e list with the
// folder import, the items) and the two buttons, bound to TfrmImportacaoNFeCTe by control name.
// It shows what the model holds and forwards what the person does; no rule lives here.
#include <QDialog>

#include "freight_import/cte_screen_model.h"
#include "ui/form_binder_qt.h"

namespace ui {
class FilterGrid;
}

namespace freight_import {

class CteScreenView : public QDialog {
public:
    CteScreenView(TfrmImportacaoNFeCTe& model, ui::QtUiPort& port, QWidget* parent = nullptr);

    ui::FormBinder& binder() { return *binder_; }
    // Reloads the two grids from the model's lists.
    void refreshGrids();

private:
    TfrmImportacaoNFeCTe& model_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* notas_ = nullptr;
    ui::FilterGrid* produtos_ = nullptr;
    bool mirroring_ = false;
};

// Registers the CT-e screen's view with the Qt port; main calls it once.
void registerQtViews();

}  // namespace freight_import
