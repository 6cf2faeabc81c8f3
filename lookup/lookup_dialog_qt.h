#pragma once
// The general lookup dialog on screen: TfrmPesquisaGeral's controls bound by name (the grid with
// its filter row, the advanced-features check box, the date range of the service-invoice
// searches, the buttons). What a key or a click means is the model's; this view only draws it,
// keeps the model told of the grid's current row and lets only digits into the date boxes.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "lookup/pesquisa_geral.h"
#include "ui/filter_grid_qt.h"
#include "ui/form_binder_qt.h"
#include "ui/ui_port.h"

namespace lookup {

class LookupDialog : public QDialog {
    Q_OBJECT
public:
    LookupDialog(TfrmPesquisaGeral& model, ui::QtUiPort& port, QWidget* parent = nullptr);
    ~LookupDialog() override;

    ui::FilterGrid* grid() const { return grid_; }
    QCheckBox* chkRecursoAvancado() const { return chkRecursoAvancado_; }
    QLineEdit* edtdtIni() const { return edtdtIni_; }
    QLineEdit* edtdtFim() const { return edtdtFim_; }
    QPushButton* btn1() const { return btn1_; }
    QPushButton* eBitBtn21() const { return eBitBtn21_; }
    ui::FormBinder& binder() const { return *binder_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void installKeyFilter(QWidget* widget);

    TfrmPesquisaGeral& model_;
    ui::FormBinder* binder_ = nullptr;
    ui::FilterGrid* grid_ = nullptr;
    QCheckBox* chkRecursoAvancado_ = nullptr;
    QLineEdit* edtdtIni_ = nullptr;
    QLineEdit* edtdtFim_ = nullptr;
    QPushButton* btn1_ = nullptr;
    QPushButton* eBitBtn21_ = nullptr;
};

// Shows the lookup in the dialog modally; true when a row was confirmed. Message boxes of the
// view's own (an error that escaped a handler) go through port, or a plain Qt port when none is
// given.
bool runLookupDialog(TfrmPesquisaGeral& lookup, QWidget* parent = nullptr, ui::QtUiPort* port = nullptr);

// Makes the program's Qt port show every lookup model in this dialog (call once at start-up).
void installLookupDialog();

}  // namespace lookup
