#pragma once
// The inbox screen's window: the status line, the grid of NF-e with its filter row, the
// justification box and the button bar, bound to TfrmCaixaNFe by control name. It shows what the
// model holds and forwards what the person does; no rule lives here.
#include <QDialog>

#include "entry_import/import_screen_model.h"
#include "inbox/inbox_screen_model.h"
#include "ui/filter_grid_qt.h"
#include "ui/form_binder_qt.h"

namespace inbox {

class CaixaNFeView : public QDialog {
public:
    CaixaNFeView(TfrmCaixaNFe& model, ui::QtUiPort& port, QWidget* parent = nullptr);

    ui::FormBinder& binder() { return *binder_; }
    ui::FilterGrid* grid() const { return grid_; }

private:
    void refreshGrid();

    TfrmCaixaNFe& model_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* grid_ = nullptr;
};

// Registers the inbox's view with the Qt port; main calls it once.
void registerQtViews();

// Shows the import screen as a modal window and returns when it has closed (the inbox opened on
// its own hands its file over so).
void runImportWindow(entry_import::TfrmImportacaoXML& form, ui::QtUiPort& port);

}  // namespace inbox
