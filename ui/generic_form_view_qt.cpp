/*
 * Builds a dialog for a form model that has no view of its own. It walks the model's controls in
 * order, creates a Qt widget for each kind and lays the widgets out one per row. Each widget is
 * handed to a FormBinder under the control's name, and the binder syncs once at the end so that
 * every widget starts out showing the model.
 */
#include "ui/generic_form_view_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace ui {

GenericFormView::GenericFormView(FormModel& model, QtUiPort& port, QWidget* parent) : QDialog(parent) {
    // The binder is created before any widget, with the dialog as its Qt parent, so that each
    // widget can be bound as soon as it is made.
    binder_ = new FormBinder(model, port, this);
    auto* layout = new QFormLayout(this);
    for (const std::string& name : model.controlOrder()) {
        const Control& c = model.control(name);
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Button: w = new QPushButton(this); break;
        case ControlKind::Edit:
        case ControlKind::SearchEdit:
        case ControlKind::DateEdit: w = new QLineEdit(this); break;
        case ControlKind::CheckBox: w = new QCheckBox(this); break;
        case ControlKind::ComboBox:
        case ControlKind::RadioGroup: w = new QComboBox(this); break;
        case ControlKind::Label: w = new QLabel(this); break;
        case ControlKind::Memo: w = new QPlainTextEdit(this); break;
        // A grid gets one column per model column, titled by its caption, and cannot be edited in
        // place.
        case ControlKind::Grid: {
            auto* table = new QTableWidget(this);
            table->setColumnCount(static_cast<int>(c.columns.size()));
            QStringList titles;
            for (const auto& col : c.columns) titles << QString::fromStdString(col.caption);
            table->setHorizontalHeaderLabels(titles);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            w = table;
            break;
        }
        case ControlKind::Group:
        // Containers get no widget at all: continue skips both the layout row and the binding.
        case ControlKind::PageControl: continue;
        }
        if (!c.label.empty()) layout->addRow(QString::fromStdString(c.label), w);
        else layout->addRow(w);
        binder_->bind(c.name, w);
    }
    // Runs only after every control is bound, so one pass fills all widgets.
    binder_->sync();
}

}  // namespace ui
