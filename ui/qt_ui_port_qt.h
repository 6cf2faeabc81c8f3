#pragma once
// The ui port on Qt: message boxes, questions, file and folder dialogs, lookups and modal
// windows, with Qt's own texts in Brazilian Portuguese and the user's theme as a Qt look.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/form_model.h"
#include "ui/theme.h"
#include "ui/ui_port.h"

class QApplication;
class QDialog;

namespace ui {

class QtUiPort : public UiPort {
public:
    // A window for a model: returns the dialog to run modally (deleted after).
    using ViewFactory = std::function<QDialog*(FormModel& form, QtUiPort& port, QWidget* parent)>;
    // Runs a lookup in a dialog; true when a row was confirmed.
    using LookupRunner = std::function<bool(LookupSession& lookup, QtUiPort& port, QWidget* parent)>;

    QtUiPort();
    ~QtUiPort() override;

    // Loads Qt's pt_BR texts ("&Sim", "&Não", "Cancelar"); call once after QApplication exists.
    static void installTranslations();

    void message(MessageKind kind, std::string_view title, std::string_view text) override;
    bool question(std::string_view title, std::string_view text) override;
    std::optional<std::string> chooseFile(std::string_view title, std::string_view startFolder,
                                          std::string_view filter) override;
    std::optional<std::string> chooseFolder(std::string_view title, std::string_view startFolder) override;
    bool runLookup(LookupSession& lookup) override;
    std::optional<std::string> askPassword(std::string_view title, std::string_view prompt) override;
    void setFocus(std::string_view control) override;
    void showModal(FormModel& form) override;
    void applyTheme(std::string_view themeName) override;
    std::string theme() const override { return theme_; }
    // A tooltip balloon under the control of the top window, gone after the time given.
    void balloonHint(std::string_view control, std::string_view text, int milliseconds) override;
    // A progress dialog over the top window with a cancel button; it processes the pending
    // events on every report, so it paints and its button answers while the work goes on.
    bool progress(std::string_view title, int done, int total) override;

    // Views of the program's windows, by the model's className(); a model without one gets a
    // plain generated window.
    static void registerView(const std::string& className, ViewFactory factory);
    // The lookup dialog; without one a plain list dialog is used.
    static void setLookupRunner(LookupRunner runner);
    // The plain list dialog: the rows in a table, Enter or a double-click confirms, Esc cancels.
    static bool runPlainLookup(LookupSession& lookup, QWidget* parent);

    // The window that dialogs are parented to (the top window of the program).
    QWidget* parentWindow() const;
    void pushWindow(QWidget* window, FormModel* model);
    void popWindow(QWidget* window);

    // Ends the program from inside a handler (ui::EndProgram caught at an event's top).
    void endProgram(int status);
    int exitStatus() const { return exitStatus_; }

    // "Arquivos XML|*.xml" -> "Arquivos XML (*.xml)".
    static QString qtFilter(std::string_view filter);

private:
    struct Entry {
        QPointer<QWidget> window;
        FormModel* model = nullptr;
    };
    std::vector<Entry> windows_;
    QPointer<QWidget> progress_;
    std::string theme_;
    int exitStatus_ = 0;
};

// Applies a look to the whole application (style and palette).
void applyLook(Look look);

}  // namespace ui
