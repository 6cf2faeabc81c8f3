#pragma once
// A window as plain state: its controls by the screen's names (text, enabled, visible, checked,
// list entries, current row), the focused control, and the handlers the screen hangs on them
// (btnXMLClick, edtTipoMovExit, FormKeyDown ...). The Qt view mirrors this state and forwards
// events here; the scripted front end calls the same entry points (type, leave, press, key,
// check, choose, row). No rule lives outside the model.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/grid_rows.h"
#include "ui/keys.h"
#include "ui/ui_port.h"

namespace ui {

enum class ControlKind {
    Button,      // a push button
    Edit,        // a text box
    SearchEdit,  // a text box with a search button (F8)
    DateEdit,    // a date box without time
    CheckBox,
    ComboBox,    // a fixed list of entries
    RadioGroup,  // a fixed list of entries shown as radio buttons
    Label,
    Memo,        // multi-line text
    Grid,        // a read-only grid: rows in gridRows(), current row (as shown) in itemIndex,
                 // the rows selected in selectedRows when multiSelect
    Group,       // a group box: disabling it disables what it holds
    PageControl  // pages in items, current page in itemIndex
};

// What a box accepts from the keyboard (typed characters; editing keys always pass).
enum class InputRule {
    Any,
    Digits,          // digits and the editing keys
    DigitsAndSlash,  // dates: digits, "/" and Backspace
    NoMinus,         // currency boxes: "-" is discarded
    DigitsAndDot,    // CFOP boxes: digits and "."
    DigitsAndSpace,  // numeric product codes: digits and blanks
    LettersDigits    // product codes of free form and such: A-Z, a-z, digits and blanks
};

// A grid column: its title and the field of the table the grid shows. codeDigits: a code the
// table keeps as a number (CST 00 stored as 0) is shown zero-filled to that many digits.
struct GridColumn {
    std::string caption;
    std::string field;
    int codeDigits = 0;
};

struct Control {
    std::string name;
    ControlKind kind = ControlKind::Edit;
    std::string caption;  // button caption ("&" marks the accelerator), label or group title
    std::string label;    // the label shown beside a box, if any
    std::string text;     // a box's text; a list's chosen entry
    std::string hint;
    bool enabled = true;
    bool visible = true;
    bool readOnly = false;
    bool tabStop = true;
    bool checked = false;
    int maxLength = 0;  // 0: unlimited
    InputRule rule = InputRule::Any;
    std::vector<std::string> items;  // list entries, page captions
    int itemIndex = -1;              // list entry, page, grid row (from 0)
    std::string parent;              // the group or page that holds it ("" for the form)
    std::vector<GridColumn> columns;  // a grid's columns, in order
    std::string emptyText;            // a grid's text when it has no rows
    std::shared_ptr<GridRows> rows;   // a grid's rows, filter and order (made with the grid)
    // A grid where the person selects several rows (Ctrl/Shift with a click or the arrows, Ctrl+A)
    // for a handler to act on all of them. selectedRows: view rows from 0, ascending, as they
    // were when the rows had selectionGeneration (a reload or a new filter forgets them).
    bool multiSelect = false;
    std::vector<int> selectedRows;
    std::uint64_t selectionGeneration = 0;
    // False for a control that takes the focus without checking the box that loses it (a
    // close button: its click must not be lost behind that box's message).
    bool causesValidation = true;
};

// A step of a person (or a scenario) that names a control the window lacks, or one that is
// disabled or hidden. Thrown before any handler runs.
class ControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FormModel {
public:
    using Handler = std::function<void()>;
    using KeyHandler = std::function<void(Key& key)>;  // set key = Key::None to swallow it

    explicit FormModel(UiPort& ui, std::string className, std::string caption);
    virtual ~FormModel();
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    UiPort& ui() const { return ui_; }
    const std::string& className() const { return className_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    // ---- controls ------------------------------------------------------------------------
    // Adds a control (in tab order); returns it for further settings.
    Control& addControl(std::string name, ControlKind kind, std::string caption = {});
    bool hasControl(std::string_view name) const;
    const Control& control(std::string_view name) const;  // ControlError when absent
    Control& mutableControl(std::string_view name);       // call changed() after editing
    const std::vector<std::string>& controlOrder() const { return order_; }

    std::string text(std::string_view name) const { return control(name).text; }
    bool enabled(std::string_view name) const { return control(name).enabled; }
    bool visible(std::string_view name) const { return control(name).visible; }
    bool checked(std::string_view name) const { return control(name).checked; }
    void setText(std::string_view name, std::string text);
    void setEnabled(std::string_view name, bool enabled);
    void setVisible(std::string_view name, bool visible);
    void setChecked(std::string_view name, bool checked);
    void setControlCaption(std::string_view name, std::string caption);
    void setItemIndex(std::string_view name, int index);
    // Enabled and visible, and so is every group or page that holds it.
    bool usable(std::string_view name) const;

    const std::string& focused() const { return focused_; }
    // Counts the focus requests of handlers, so a view can tell that a handler asked for the
    // focus even when it named the control that already had it.
    unsigned focusRequests() const { return focusRequests_; }
    // Moves the focus (the screens' SetFocus); unknown names are ignored, as a hidden window's are.
    void setFocus(std::string_view name);
    // Moves the focus to the next usable tab stop after the focused control (Enter on the
    // ERP's screens), wrapping at the end; returns the control now focused ("" when none).
    std::string focusNext();

    // ---- grids ---------------------------------------------------------------------------
    // What a grid shows; the screen gives it a source (ControlError for a control that is not
    // a grid). A view and the scripted front end show these same rows.
    GridRows& gridRows(std::string_view grid);
    // The source row of the grid's current row (-1 when none): the row a handler acts on.
    int gridSourceRow(std::string_view grid) const;
    // The view rows a handler acts on, ascending: the grid's selection, or its current row
    // alone when nothing is selected or the rows changed since (empty when there is neither).
    std::vector<int> gridSelection(std::string_view grid) const;
    // The same as rows of the grid's source.
    std::vector<int> gridSelectedSourceRows(std::string_view grid) const;
    // A click on a column title: orders the grid by that column (from 0) and focuses it.
    // ControlError for a grid that cannot sort (buffered rows).
    void sortGrid(std::string_view grid, int column, bool ascending);
    // Brings grids whose rows are computed by the screen up to date with their tables; a view
    // calls it before showing them, the scripted front end before printing them.
    virtual void refreshGrids() {}
    // Lets the window's background work finish (a page its browser is loading, and what the
    // window does when it arrives). The scripted front end calls it before each step and after
    // the last, since a scenario has no event loop of its own; a windowed front end never needs it.
    void settleWork() { settle(); }

    // ---- timers --------------------------------------------------------------------------
    // A timer of the screen (Timer1): its handler runs every intervalMs while it is enabled and
    // the window is open. The Qt view runs it on a QTimer; the scripted front end's "wait" step
    // runs it by the clock.
    void addTimer(std::string name, int intervalMs, Handler handler, bool enabled = true);
    void setTimerEnabled(std::string_view name, bool enabled);
    bool timerEnabled(std::string_view name) const;
    int timerInterval(std::string_view name) const;
    std::vector<std::string> timerNames() const;
    // One tick: runs the handler when the timer is enabled and the window open.
    void fireTimer(std::string_view name);

    // ---- handlers ------------------------------------------------------------------------
    // Button click, check box change, grid double-click (press on a grid).
    void onClick(std::string_view control, Handler handler);
    void onExit(std::string_view control, Handler handler);         // focus leaves the box
    void onButtonClick(std::string_view control, Handler handler);  // search button of a box
    void onChange(std::string_view control, Handler handler);       // list entry chosen, grid row moved
    void onKeyDown(std::string_view control, KeyHandler handler);

    // ---- what a person does (the view and the scripted front end call these) ---------------
    // Each throws ControlError when the control is missing, hidden or disabled.
    void typeText(std::string_view control, std::string_view text);  // replaces the text, input rules apply
    void leave(std::string_view control);
    void press(std::string_view control);
    void key(Key key, std::string_view control = {});  // on the named or the focused control
    void check(std::string_view control, bool on);
    void choose(std::string_view control, std::string_view entry);
    void row(int rowFromOne);  // on the focused grid
    void row(int rowFromOne, std::string_view grid);  // the grid takes the focus first
    // Selects these view rows (from 0) of a grid that allows several (one row in any other);
    // the current row stays where it is. Selecting runs no handler: the current row's change
    // handler runs when the current row moves. A row moved to by row() is selected alone.
    void selectRows(std::string_view grid, std::vector<int> viewRows);

    // Keeps the characters the rule accepts and cuts at maxLength.
    static std::string filterInput(const Control& control, std::string_view text);

    // ---- window life ---------------------------------------------------------------------
    // FormShow.
    void show();
    // Asks the window to close: FormCloseQuery decides, FormClose runs, closed() turns true.
    // Returns whether it closed.
    bool close();
    bool closed() const { return closed_; }
    bool shown() const { return shown_; }

    // A view listens here: called after any state change with the control's name ("" = all).
    void setObserver(std::function<void(std::string_view)> observer);
    void changed(std::string_view control = {});

protected:
    // Form events for subclasses (FormShow, FormKeyDown with key preview, FormCloseQuery, FormClose).
    virtual void formShow() {}
    virtual void formKeyDown(Key& key) { (void)key; }
    virtual bool formCloseQuery() { return true; }
    virtual void formClose() {}
    virtual void settle() {}

private:
    Control& usableControl(std::string_view name, const char* action);

    UiPort& ui_;
    std::string className_;
    std::string caption_;
    std::map<std::string, Control, std::less<>> controls_;  // by upper-case name
    std::vector<std::string> order_;
    std::string focused_;
    unsigned focusRequests_ = 0;
    std::map<std::string, Handler, std::less<>> click_, exit_, button_, change_;
    std::map<std::string, KeyHandler, std::less<>> keyDown_;
    struct Timer {
        std::string name;
        int intervalMs = 1000;
        bool enabled = true;
        Handler handler;
    };
    const Timer& timer(std::string_view name) const;  // ControlError when absent
    std::vector<Timer> timers_;
    std::function<void(std::string_view)> observer_;
    bool closed_ = false;
    bool shown_ = false;
    bool closing_ = false;
};

}  // namespace ui
