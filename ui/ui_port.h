#pragma once
// The port through which screen logic talks to a person: message boxes, questions, file and
// folder choice, lookups, focus and modal windows. The Qt half shows real dialogs; the scripted
// half answers from a scenario and prints every dialog it meets. Screen models never see Qt.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class FormModel;

// Title of boxes that carry no title of their own (the application's title).
inline constexpr std::string_view kAppTitle = "KV Importação XML";

enum class MessageKind { Information, Warning, Error };

// "information", "warning", "error": the words the scripted front end prints.
std::string_view messageKindName(MessageKind kind);

// A lookup as the dialog shows it; implemented by the lookup model.
class LookupSession {
public:
    struct Column {
        std::string field;    // field of the query
        std::string caption;  // column title
        int width = 0;        // pixels, 0 = automatic
    };
    virtual ~LookupSession() = default;
    virtual std::string title() const = 0;
    virtual std::vector<Column> columns() const = 0;
    virtual int focusedColumn() const = 0;  // index into columns()
    virtual std::string sql() const = 0;    // the SQL the lookup ran
    virtual int rowCount() = 0;
    virtual std::string value(int row, std::string_view field) = 0;  // row from 0
    // The person chose this row (Enter, double-click): the model takes its key.
    virtual void confirm(int row) = 0;
    // The row confirmed in the lookup's own window (a lookup that is also a FormModel), -1 when
    // none was.
    virtual int confirmedRow() const { return -1; }
};

class UiPort {
public:
    virtual ~UiPort() = default;
    // One OK button.
    virtual void message(MessageKind kind, std::string_view title, std::string_view text) = 0;
    // Yes and No; true for Yes.
    virtual bool question(std::string_view title, std::string_view text) = 0;
    // Open-file dialog; nullopt when cancelled. filter like "Arquivos XML|*.xml".
    virtual std::optional<std::string> chooseFile(std::string_view title, std::string_view startFolder,
                                                  std::string_view filter) = 0;
    virtual std::optional<std::string> chooseFolder(std::string_view title, std::string_view startFolder) = 0;
    // Runs a lookup modally; true when a row was confirmed.
    virtual bool runLookup(LookupSession& lookup) = 0;
    // A password box (the text typed is hidden); nullopt when cancelled. A front end without
    // one answers nullopt.
    virtual std::optional<std::string> askPassword(std::string_view title, std::string_view prompt) {
        (void)title;
        (void)prompt;
        return std::nullopt;
    }
    // A line the screen shows outside any box (a verdict under a label): the scripted front end
    // prints it; a window shows it in its own control and ignores this.
    virtual void note(std::string_view line) { (void)line; }
    // Moves the focus to a control of the current window, by the screen's name for it.
    virtual void setFocus(std::string_view control) = 0;

    // Shows a window modally and returns when it has closed (FormModel::closed()). The Qt half
    // builds the view registered for the form's className(); the scripted half runs the next
    // steps of the scenario on it.
    virtual void showModal(FormModel& form) = 0;
    // The look-and-feel theme every window of the program uses (a name such as
    // "Office2007Black"); a front end without looks ignores it.
    virtual void applyTheme(std::string_view themeName) { (void)themeName; }
    virtual std::string theme() const { return {}; }

    // A balloon hint pointing at a control for a while; it asks nothing. A front end without
    // balloons shows the text as an information box.
    virtual void balloonHint(std::string_view control, std::string_view text, int milliseconds) {
        (void)control;
        (void)milliseconds;
        message(MessageKind::Information, kAppTitle, text);
    }
    // Long work tells how far it got (done of total; done == total ends it) and learns whether
    // the person asked to stop: false means stop. Called on the user-interface thread, so a
    // windowed front end keeps its windows painted and its cancel button live here.
    virtual bool progress(std::string_view title, int done, int total) {
        (void)title;
        (void)done;
        (void)total;
        return true;
    }
};

// Shortcuts for the boxes the screens show most.
inline void information(UiPort& ui, std::string_view text, std::string_view title = kAppTitle) {
    ui.message(MessageKind::Information, title, text);
}
inline void warning(UiPort& ui, std::string_view text, std::string_view title = kAppTitle) {
    ui.message(MessageKind::Warning, title, text);
}
inline void error(UiPort& ui, std::string_view text, std::string_view title = kAppTitle) {
    ui.message(MessageKind::Error, title, text);
}

// Thrown where the program must end at once (a fatal start-up condition, a screen that ends the
// run). It is not a std::exception on purpose: handlers catch std::exception at their top to
// show their own words, and ending the program must pass through them.
struct EndProgram {
    int status = 0;
};

}  // namespace ui
