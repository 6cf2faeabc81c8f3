#pragma once
// The import screen's window: the header zone, the page control with the item and header grids
// and the amounts, and the button bar, bound to TfrmImportacaoXML by control name. It shows
// what the model holds and forwards what the person does; no rule lives here.
#include <QWidget>
#include <filesystem>

#include "entry_import/import_screen_model.h"
#include "store/field.h"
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

    // Where the clerk's column widths are kept between runs: the program's ImportacaoXML.ini,
    // section "COLUNAS_" + grid name, one key per field.
    std::filesystem::path columnWidthsIni() const;

private:
    // Sizes each column to its caption and to the width of its field's data (once per grid,
    // from the table's layout), then applies the widths the clerk left in the last run.
    void sizeColumns(ui::FilterGrid* grid, const char* control, const std::vector<store::FieldDef>& fields);
    void saveColumnWidths();

    TfrmImportacaoXML& model_;
    ui::QtUiPort& port_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* itemGrid_ = nullptr;
    ui::FilterGrid* headerGrid_ = nullptr;
    std::vector<std::pair<QLabel*, std::string>> amounts_;
    std::vector<ui::FilterGrid*> sizedGrids_;
    std::vector<std::pair<ui::FilterGrid*, int>> resizedByClerk_;  // grid, column
    bool sizingColumns_ = false;
};

// Registers the views of the entry import's dialogs (association, registration ...) with the Qt
// port, by their models' className(); main calls it once.
void registerQtViews();

}  // namespace entry_import
