#pragma once
// The general lookup dialog on screen: the grid over the lookup model's rows, the
// advanced-features check box, the date range of the service-invoice searches, and the keys
// (Enter, double-click, Esc, keypad + and -). Every rule stays in TfrmPesquisaGeral.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "lookup/pesquisa_geral.h"
#include "ui/filter_grid_qt.h"
#include "ui/ui_port.h"

namespace lookup {

class LookupGridSource;

class LookupDialog : public QDialog {
    Q_OBJECT
public:
    explicit LookupDialog(TfrmPesquisaGeral& model, QWidget* parent = nullptr);
    ~LookupDialog() override;

    ui::FilterGrid* grid() const { return grid_; }
    QCheckBox* chkRecursoAvancado() const { return chkRecursoAvancado_; }
    QLineEdit* edtdtIni() const { return edtdtIni_; }
    QLineEdit* edtdtFim() const { return edtdtFim_; }
    QPushButton* btn1() const { return btn1_; }
    QPushButton* eBitBtn21() const { return eBitBtn21_; }
    // Focus a control by the screen's name (edtdtIni, edtdtFim, cxGrid); false when unknown.
    bool focusControl(std::string_view name);


protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirmRow(int sourceRow);
    void dateLeft(QLineEdit* box);
    void installKeyFilter(QWidget* widget);

    TfrmPesquisaGeral& model_;
    std::unique_ptr<LookupGridSource> source_;
    ui::FilterGrid* grid_;
    QCheckBox* chkRecursoAvancado_;
    QLabel* lbldtIni_;
    QLabel* lbldtFim_;
    QLineEdit* edtdtIni_;
    QLineEdit* edtdtFim_;
    QPushButton* btn1_;
    QPushButton* eBitBtn21_;
    bool leaving_ = false;
};

// Shows a lookup in the dialog modally; true when a row was confirmed. A session that is not a
// TfrmPesquisaGeral gets a plain grid of its columns.
bool runLookupDialog(ui::LookupSession& session, QWidget* parent = nullptr);

// Makes the program's Qt port show every lookup in this dialog (call once at start-up).
void installLookupDialog();

}  // namespace lookup
