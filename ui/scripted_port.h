#pragma once
// The scripted front end: the screens run without a display, driven by a scenario file.
//
// A scenario is plain text, one step per line, "#" starts a comment (at the start of a line or
// after a blank). Answers are queued for the next dialog of their kind:
//   answer yes|no [WORDS]   question (with WORDS only one whose text contains them)
//   file PATH | file -      open-file dialog (- cancels)
//   folder PATH | folder -  folder dialog (- cancels)
//   pick FIELD=VALUE        next lookup: first row whose FIELD equals VALUE (trailing blanks
//                           ignored), confirmed
//   password WORDS          password box (the answer is never printed)
//   cancel                  the next lookup, file, folder or password dialog closes without a choice
//   browse                  the next lookup opens as its window: the steps that follow act on it
//                           until it closes ("lookup [title] closed -> row N" or "-> cancel")
// Answers before the first action are queued before the main window shows (it may ask as it
// opens). Actions run in order on the window that has the focus (the top modal window):
//   type CONTROL TEXT, leave CONTROL, press CONTROL, key KEY [CONTROL], check CONTROL on|off,
//   choose CONTROL TEXT, row N [GRID] (the grid, when named, takes the focus first),
//   sort GRID COLUMN [asc|desc] (a click on a column title; COLUMN is its caption, its field or
//   its number from 1), grid GRID (prints the rows as the grid shows them: a title line, then
//   "  N: cell | cell ..."),
//   wait SECONDS (lets the open windows' timers tick and their background work run, by the real
//   clock, until the window of the step closes or SECONDS pass, at most 600: a run has no event
//   loop of its own, so a timer never ticks otherwise)
//   select GRID ROWS (selects several rows, as Ctrl/Shift clicks do, in a grid that allows it;
//   ROWS is row numbers and ranges from 1 ("1 3 5-7"), "all", or COLUMN=TEXT: the rows whose
//   cell in that column holds TEXT, compared as the filter row compares; the grid takes the
//   focus and the last row selected becomes the current one)
// Every dialog met prints one line: kind [title] text -> answer, with \r and \n written as
// two-character escapes; lookups add their columns, focused column, row count and SQL. A modal
// window prints its read-only texts as "text [caption] TEXT" when it opens.
// A dialog without a queued answer of its kind, or a step on a missing or disabled control,
// stops the run (ScenarioAbort; the program exits with status 3 and the step's line).
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form_model.h"
#include "ui/ui_port.h"

namespace ui {

struct ScenarioStep {
    int line = 0;
    std::string verb;                // lower case
    std::vector<std::string> words;  // the blank-separated words after the verb
    std::string rest;                // the text after the verb, as written (one blank removed)
};

// Stops a scenario run. Not a std::exception, so the handlers' own catch blocks let it pass.
struct ScenarioAbort {
    int line = 0;
    std::string reason;
};

// Splits a scenario; ScenarioAbort names the line of a step that cannot be understood.
std::vector<ScenarioStep> parseScenario(std::string_view text);

// \r and \n as two-character escapes.
std::string escapeLineBreaks(std::string_view text);

class ScriptedPort : public UiPort {
public:
    ScriptedPort(std::vector<ScenarioStep> steps, std::ostream& out);

    void message(MessageKind kind, std::string_view title, std::string_view text) override;
    bool question(std::string_view title, std::string_view text) override;
    std::optional<std::string> chooseFile(std::string_view title, std::string_view startFolder,
                                          std::string_view filter) override;
    std::optional<std::string> chooseFolder(std::string_view title, std::string_view startFolder) override;
    bool runLookup(LookupSession& lookup) override;
    std::optional<std::string> askPassword(std::string_view title, std::string_view prompt) override;
    void setFocus(std::string_view control) override;
    void note(std::string_view line) override;
    void showModal(FormModel& form) override;
    void applyTheme(std::string_view themeName) override { theme_ = std::string(themeName); }
    std::string theme() const override { return theme_; }

    // Shows the main window (FormShow) and runs the steps on it and on the windows it opens,
    // until the steps run out or the main window closes. Returns true when the window is still
    // open. ScenarioAbort when a step fails or steps remain after the window closed.
    bool runMain(FormModel& main);

    int currentLine() const { return currentLine_; }
    bool stepsLeft() const { return next_ < steps_.size(); }
    // The window that has the focus (the top one), nullptr before runMain.
    FormModel* activeWindow() const { return windows_.empty() ? nullptr : windows_.back(); }

private:
    struct Answer {
        enum class Kind { Yes, No, File, Folder, Pick, Cancel, Password, Browse } kind;
        int line = 0;
        std::string value;  // path, or VALUE of a pick
        std::string field;  // FIELD of a pick
        std::string words;  // a question answer only for texts holding these
    };

    void runSteps(FormModel& window);
    void runStep(const ScenarioStep& step, FormModel& window);
    static int columnOf(const Control& grid, std::string_view name);
    void selectRows(const ScenarioStep& step, FormModel& window);
    void printGrid(FormModel& window, std::string_view grid);
    void waitForTimers(FormModel& window, int seconds);
    [[noreturn]] void abort(std::string reason) const;
    // The first queued answer that fits; throws ScenarioAbort after printing the dialog when none.
    Answer takeAnswer(bool (*fits)(const Answer&, std::string_view), std::string_view text,
                      const std::string& dialogLine);
    // A file or folder dialog: the path of the answer that fits, nullopt for a cancel or "-".
    std::optional<std::string> choosePath(bool (*fits)(const Answer&, std::string_view),
                                          const std::string& dialogLine);

    std::vector<ScenarioStep> steps_;
    std::size_t next_ = 0;
    std::ostream& out_;
    std::deque<Answer> answers_;
    std::vector<FormModel*> windows_;
    int currentLine_ = 0;
    std::string theme_;
};

}  // namespace ui
