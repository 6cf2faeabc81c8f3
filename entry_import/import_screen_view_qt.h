#pragma once
// The import screen's window: the header zone, the page control with the item and header grids
// and the amounts, and the button bar, bound to TfrmImportacaoXML by control name. It shows
// what the model holds and forwards what the person does; no rule lives here.
#include <QWidget>
#include <filesystem>

#include "entry_import/import_screen_model.h"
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

private:
    void loadGrid(QTableWidget* grid, startup::TableObject& table, const std::vector<ui::GridColumn>& columns,
                  bool lookUpDescription);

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
};

// Registers the views of the entry import's dialogs (association, registration ...) with the Qt
// port, by their models' className(); main calls it once.
void registerQtViews();

}  // namespace entry_import
