#pragma once
// The import screen's window: the header zone, the page control with the item and header grids
// and the amounts, and the button bar, bound to TfrmImportacaoXML by control name. It shows
// what the model holds and forwards what the person does; no rule lives here.
#include <QWidget>
#include <filesystem>

#include "entry_import/import_screen_model.h"
#include "ui/filter_grid_qt.h"
#include "ui/form_binder_qt.h"

class QLabel;

namespace entry_import {

class ImportScreenView : public QWidget {
public:
    ImportScreenView(TfrmImportacaoXML& model, ui::QtUiPort& port, QWidget* parent = nullptr);
    ~ImportScreenView() override;

    ui::FormBinder& binder() { return *binder_; }
    // Shows the grids and the amounts as the model has them now (the model reads the work
    // tables again when their files changed).
    void refreshTables();
    ui::FilterGrid* grid(const char* control) const;

private:
    TfrmImportacaoXML& model_;
    ui::QtUiPort& port_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* itemGrid_ = nullptr;
    ui::FilterGrid* headerGrid_ = nullptr;
    std::vector<std::pair<QLabel*, std::string>> amounts_;
};

// Registers the views of the entry import's dialogs (association, registration ...) with the Qt
// port, by their models' className(); main calls it once.
void registerQtViews();

}  // namespace entry_import
