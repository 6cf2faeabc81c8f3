#pragma once
// The viewer's window: an empty tool-bar area at the top, the grid with its filter row, and a
// status bar with the focused row and the rows of the result. Every rule stays in TfrmConsulta; this
// file draws it and forwards Enter, Esc and the close button.
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <memory>

#include "ui/filter_grid_qt.h"
#include "ui/qt_ui_port_qt.h"
#include "viewer/consulta_model.h"

namespace viewer {

class ConsultaGridSource;

// Glossary: cxgConsulta the grid; tbrFerramentas the tool-bar area; stbStatus the status bar.
class ConsultaWindow : public QMainWindow {
    Q_OBJECT
public:
    ConsultaWindow(TfrmConsulta& model, ui::QtUiPort& port, QWidget* parent = nullptr);
    ~ConsultaWindow() override;

    ui::FilterGrid* cxgConsulta() const { return grid_; }
    QToolBar* tbrFerramentas() const { return toolBar_; }
    QLabel* stbStatus() const { return status_; }
    // "Registro 3 de 256": the focused row and the rows of the result (filter row applied).
    QString statusText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentRowChanged();
    void filterChanged(int column, const QString& text);
    void updateStatus();
    void closeIfModelClosed();

    TfrmConsulta& model_;
    ui::QtUiPort& port_;
    std::unique_ptr<ConsultaGridSource> source_;
    ui::FilterGrid* grid_;
    QToolBar* toolBar_;
    QLabel* status_;
};

// The grid's font: Tahoma, 15 pixels high, where the machine has it.
QFont consultaFont(const QFont& base);

}  // namespace viewer
