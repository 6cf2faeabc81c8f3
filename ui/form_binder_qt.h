#pragma once
// Binds a window model to Qt widgets by control name: forwards clicks, typing, focus leaving a
// box, list choices, grid rows and keys (the window previews keys, as the screens do) to the
// model, and mirrors the model's state (text, enabled, visible, checked, caption, focus) back
// after every event. Every call into the model is guarded: ui::EndProgram ends the program, a
// std::exception that escaped a handler is shown as an error box.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "ui/form_model.h"
#include "ui/qt_ui_port_qt.h"

class QTableView;

namespace ui {

class FormBinder : public QObject {
public:
    FormBinder(FormModel& model, QtUiPort& port, QWidget* window);
    ~FormBinder() override;

    // QPushButton, QLineEdit (a search button is added for search boxes), QLabel, QCheckBox,
    // QComboBox, QGroupBox, QTabWidget, QTableWidget/QTableView, QPlainTextEdit.
    void bind(const std::string& control, QWidget* widget);
    QWidget* widget(const std::string& control) const;

    // Mirrors the model into the widgets.
    void sync();
    // Runs a call into the model with the guards above, then mirrors.
    void guard(const std::function<void()>& call);
    // Called after each sync, for views that show more than the controls (grids).
    std::function<void()> afterSync;

    FormModel& model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string nameOf(QObject* widget) const;
    void adoptCurrentRow(const std::string& control, QTableView* table);
    void focusQuietly(const std::string& control);

    FormModel& model_;
    QtUiPort& port_;
    QPointer<QWidget> window_;
    std::map<std::string, QPointer<QWidget>> widgets_;
    std::string lastFocus_;
    bool syncing_ = false;
};

// "&Associar\nCFOP TM" as a Qt caption ("&&" stays literal).
QString qtCaption(const std::string& caption);

}  // namespace ui
