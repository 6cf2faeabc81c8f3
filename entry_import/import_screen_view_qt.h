#pragma once
// The import screen's window: the header zone, the page control with the item and header grids
// and the amounts, and the button bar, bound to TfrmImportacaoXML by control name. It shows
// what the model holds and forwards what the person does; no rule lives here.
#include <QWidget>
#include <filesystem>

#include "entry_import/import_screen_model.h"
#include "store/field.h"
#include "ui/form_binder_qt.h"

class QTableWidget;
class QLabel;

namespace entry_import {

class ImportScreenView : public QWidget {
public:
    ImportScreenView(TfrmImportacaoXML& model, ui::QtUiPort& port, QWidget* parent = nullptr);
    ~ImportScreenView() override;

    ui::FormBinder& binder() { return *binder_; }
    // Reloads the grids and the amounts from the work tables when their files changed.
    void refreshTables(bool force = false);

    // Where the clerk's column widths are kept between runs: the program's ImportacaoXML.ini,
    // section "COLUNAS_" + grid name, one key per field.
    std::filesystem::path columnWidthsIni() const;

private:
    void loadGrid(QTableWidget* grid, startup::TableObject& table, const std::vector<ui::GridColumn>& columns,
                  bool lookUpDescription);
    // Sizes each column to its caption and to the width of its field's data (once per grid,
    // from the table's layout), then applies the widths the clerk left in the last run.
    void sizeColumns(QTableWidget* grid, const std::vector<ui::GridColumn>& columns,
                     const std::vector<store::FieldDef>& fields);
    void saveColumnWidths();

    TfrmImportacaoXML& model_;
    ui::QtUiPort& port_;
    ui::FormBinder* binder_ = nullptr;
    QTableWidget* itemGrid_ = nullptr;
    QTableWidget* headerGrid_ = nullptr;
    void showEmptyText(QTableWidget* grid, const char* control);

    std::vector<std::pair<QLabel*, std::string>> amounts_;
    QLabel* itemEmptyText_ = nullptr;
    std::string itemStamp_;
    std::string headerStamp_;
    std::vector<QTableWidget*> sizedGrids_;
    std::vector<std::pair<QTableWidget*, int>> resizedByClerk_;  // grid, column
    bool sizingColumns_ = false;
};

// Registers the views of the entry import's dialogs (association, registration ...) with the Qt
// port, by their models' className(); main calls it once.
void registerQtViews();

}  // namespace entry_import
