/*
 * Keeps a window's state as controls in a map keyed by upper-case name, with a separate list in
 * insertion order that serves as the tab order, plus handler maps keyed the same way, timers and a
 * close guard. The person-step entry points (typeText, leave, press, check, choose, row, and key
 * when given a name) resolve the control through usableControl, so a missing, hidden or disabled
 * control throws ControlError before any state changes or handler runs. State changes are
 * announced through changed(), which forwards to the single observer a view installs. Grids keep
 * their rows in a shared GridRows object whose generation tells whether a stored multi-row
 * selection still applies.
 */
#include "ui/form_model.h"

#include <algorithm>

#include "store/text.h"

namespace ui {

namespace {

// Length in bytes of the UTF-8 sequence that starts with this byte.
std::size_t sequenceLength(unsigned char lead) {
    // A byte below 0x80 is a one-byte character.
    if (lead < 0x80) return 1;
    // The top bits of the lead byte give the length: for example 0xC3 >> 5 is 0x6, so the sequence
    // is two bytes long.
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    // Continuation bytes and invalid lead bytes count as one byte, so the scan in filterInput
    // always moves forward.
    return 1;
}

bool accepts(InputRule rule, std::string_view character) {
    // Multi-byte characters pass only Any and NoMinus; LettersDigits knows ASCII letters only, so
    // an accented letter is dropped by it.
    if (character.size() != 1) return rule == InputRule::Any || rule == InputRule::NoMinus;
    const char c = character[0];
    switch (rule) {
    case InputRule::Any: return true;
    case InputRule::Digits: return c >= '0' && c <= '9';
    case InputRule::DigitsAndSlash: return (c >= '0' && c <= '9') || c == '/';
    case InputRule::NoMinus: return c != '-';
    case InputRule::DigitsAndDot: return (c >= '0' && c <= '9') || c == '.';
    case InputRule::DigitsAndSpace: return (c >= '0' && c <= '9') || c == ' ';
    case InputRule::LettersDigits:
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
    }
    // Reached only for a value outside the enumerators, which is then accepted.
    return true;
}

// The kinds typeText will write into; any other kind throws there.
bool takesText(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::SearchEdit || kind == ControlKind::DateEdit ||
           kind == ControlKind::Memo;
}

}  // namespace

FormModel::FormModel(UiPort& ui, std::string className, std::string caption)
    : ui_(ui), className_(std::move(className)), caption_(std::move(caption)) {}

FormModel::~FormModel() = default;

void FormModel::setCaption(std::string caption) {
    caption_ = std::move(caption);
    changed();
}

Control& FormModel::addControl(std::string name, ControlKind kind, std::string caption) {
    // The upper-case key makes names case-insensitive; adding the same name again in any case
    // reuses the entry, overwrites name, kind and caption, and keeps every other field.
    const std::string key = store::upperCase(name);
    auto [it, inserted] = controls_.try_emplace(key);
    // The first spelling goes into the tab order only once, so re-adding never duplicates or moves
    // a control in it.
    if (inserted) order_.push_back(name);
    Control& c = it->second;
    c.name = std::move(name);
    c.kind = kind;
    c.caption = std::move(caption);
    if (kind == ControlKind::Label || kind == ControlKind::Group || kind == ControlKind::PageControl)
        c.tabStop = false;
    // Rows are made only when the grid has none, so re-adding a grid keeps its data.
    if (kind == ControlKind::Grid && !c.rows) c.rows = std::make_shared<GridRows>();
    return c;
}

GridRows& FormModel::gridRows(std::string_view grid) {
    Control& c = mutableControl(grid);
    if (c.kind != ControlKind::Grid || !c.rows) throw ControlError(std::string(grid) + " não é uma grade");
    // The row store's column count follows the columns vector on every call, so columns set after
    // addControl are picked up here.
    if (c.rows->columnCount() != static_cast<int>(c.columns.size()))
        c.rows->setColumnCount(static_cast<int>(c.columns.size()));
    return *c.rows;
}

int FormModel::gridSourceRow(std::string_view grid) const {
    const Control& c = control(grid);
    if (!c.rows) return -1;
    // itemIndex is a view row; sourceRow maps it back through the grid's sort and filter.
    return c.rows->sourceRow(c.itemIndex);
}

std::vector<int> FormModel::gridSelection(std::string_view grid) const {
    const Control& c = control(grid);
    if (!c.rows) return {};
    const int count = c.rows->rowCount();
    // The stored selection counts only for a multi-select grid whose rows kept the generation it
    // was stamped with. For example, selectedRows {1,4} with three rows now gives {1}; if every
    // row falls out of range, the current row is used instead.
    if (c.multiSelect && !c.selectedRows.empty() && c.selectionGeneration == c.rows->generation()) {
        std::vector<int> rows;
        for (int r : c.selectedRows)
            if (r >= 0 && r < count) rows.push_back(r);
        if (!rows.empty()) return rows;
    }
    if (c.itemIndex >= 0 && c.itemIndex < count) return {c.itemIndex};
    return {};
}

std::vector<int> FormModel::gridSelectedSourceRows(std::string_view grid) const {
    const Control& c = control(grid);
    std::vector<int> rows;
    // gridSelection is empty for a control without rows, so rows is never dereferenced in that
    // case.
    for (int r : gridSelection(grid)) rows.push_back(c.rows->sourceRow(r));
    return rows;
}

void FormModel::sortGrid(std::string_view grid, int column, bool ascending) {
    usableControl(grid, "sort");
    GridRows& rows = gridRows(grid);
    // The column is checked against the row store, which gridRows has just matched to the columns
    // vector.
    if (column < 0 || column >= rows.columnCount()) throw ControlError("coluna inválida");
    if (!rows.sort(column, ascending)) throw ControlError(std::string(grid) + " não ordena (leitura parcial)");
    setFocus(grid);  // as a click on the title gives the grid the focus
    changed(grid);
}

bool FormModel::hasControl(std::string_view name) const { return controls_.count(store::upperCase(name)) != 0; }

const Control& FormModel::control(std::string_view name) const {
    auto it = controls_.find(store::upperCase(name));
    if (it == controls_.end())
        throw ControlError("a janela " + className_ + " não tem o controle " + std::string(name));
    return it->second;
}

// The map is a non-const member, so removing const from the found element is valid here.
Control& FormModel::mutableControl(std::string_view name) { return const_cast<Control&>(control(name)); }

void FormModel::setText(std::string_view name, std::string text) {
    mutableControl(name).text = std::move(text);
    changed(name);
}
void FormModel::setEnabled(std::string_view name, bool enabled) {
    mutableControl(name).enabled = enabled;
    changed(name);
}
void FormModel::setVisible(std::string_view name, bool visible) {
    mutableControl(name).visible = visible;
    changed(name);
}
void FormModel::setChecked(std::string_view name, bool checked) {
    mutableControl(name).checked = checked;
    changed(name);
}
void FormModel::setControlCaption(std::string_view name, std::string caption) {
    mutableControl(name).caption = std::move(caption);
    changed(name);
}
void FormModel::setItemIndex(std::string_view name, int index) {
    Control& c = mutableControl(name);
    c.itemIndex = index;
    // A list's text follows the index only when the index is in range; -1 or a too-large index
    // leaves the text as it was.
    if ((c.kind == ControlKind::ComboBox || c.kind == ControlKind::RadioGroup) && index >= 0 &&
        index < static_cast<int>(c.items.size()))
        c.text = c.items[static_cast<std::size_t>(index)];
    changed(name);
}

bool FormModel::usable(std::string_view name) const {
    const Control* c = &control(name);
    // Walks up the parent chain. An unknown parent name ends the walk as usable, and the depth cap
    // of 16 also ends a chain that loops back on itself, returning true.
    for (int depth = 0; c && depth < 16; ++depth) {
        if (!c->enabled || !c->visible) return false;
        if (c->parent.empty()) return true;
        auto it = controls_.find(store::upperCase(c->parent));
        c = it == controls_.end() ? nullptr : &it->second;
    }
    return true;
}

void FormModel::setFocus(std::string_view name) {
    if (!hasControl(name)) return;
    // The control's own spelling is stored, not the caller's, so focused() matches controlOrder().
    focused_ = control(name).name;
    // Counted even when the control already had the focus, which is the case focusRequests()
    // exists to show.
    ++focusRequests_;
    changed(name);
}

std::string FormModel::focusNext() {
    const auto count = order_.size();
    std::size_t start = count;
    // When the focused name is not in the order, start stays at count and the scan begins with the
    // first control.
    for (std::size_t i = 0; i < count; ++i)
        if (store::upperCase(order_[i]) == store::upperCase(focused_)) start = i;
    for (std::size_t step = 1; step <= count; ++step) {
        // With four controls and the focus on index 2, this tries 3, 0, 1 and finally 2 itself.
        const std::string& name = order_[(start == count ? step - 1 : start + step) % count];
        const Control& c = control(name);
        const bool focusable = c.kind != ControlKind::Label && c.kind != ControlKind::Group &&
                               c.kind != ControlKind::PageControl && c.tabStop && !c.readOnly;
        if (focusable && usable(name)) {
            setFocus(name);
            return focused_;
        }
    }
    return {};
}

// Handlers are keyed by upper-case name, as controls are; registering again replaces the earlier
// handler.
void FormModel::onClick(std::string_view control, Handler handler) { click_[store::upperCase(control)] = std::move(handler); }
void FormModel::onExit(std::string_view control, Handler handler) { exit_[store::upperCase(control)] = std::move(handler); }
void FormModel::onButtonClick(std::string_view control, Handler handler) {
    button_[store::upperCase(control)] = std::move(handler);
}
void FormModel::onChange(std::string_view control, Handler handler) { change_[store::upperCase(control)] = std::move(handler); }
void FormModel::onKeyDown(std::string_view control, KeyHandler handler) {
    keyDown_[store::upperCase(control)] = std::move(handler);
}

Control& FormModel::usableControl(std::string_view name, const char* action) {
    Control& c = mutableControl(name);
    if (!usable(name))
        throw ControlError("o controle " + c.name + " está desabilitado ou oculto (" + action + ")");
    return c;
}

std::string FormModel::filterInput(const Control& control, std::string_view text) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The min keeps a sequence that is cut short at the end of the text from reading past it.
        const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view character = text.substr(i, n);
        i += n;
        if (!accepts(control.rule, character)) continue;
        // Only accepted characters count toward maxLength. With Digits and maxLength 3, "12a45"
        // gives "124": the "a" is skipped and the "5" stops the loop.
        if (control.maxLength > 0 && characters >= static_cast<std::size_t>(control.maxLength)) break;
        out.append(character);
        ++characters;
    }
    return out;
}

void FormModel::typeText(std::string_view name, std::string_view text) {
    Control& c = usableControl(name, "type");
    if (!takesText(c.kind)) throw ControlError("o controle " + c.name + " não aceita texto");
    if (c.readOnly) throw ControlError("o controle " + c.name + " é somente leitura");
    focused_ = c.name;
    // The filtered text replaces the old text, so typing sets the whole contents rather than
    // appending.
    c.text = filterInput(c, text);
    // Observers are notified before the change handler runs, and the handler runs even when the
    // text did not change.
    changed(name);
    if (auto it = change_.find(store::upperCase(name)); it != change_.end() && it->second) it->second();
}

void FormModel::leave(std::string_view name) {
    // Leaving only runs the exit handler; it neither moves the focus nor calls changed().
    Control& c = usableControl(name, "leave");
    const std::string key = store::upperCase(c.name);
    if (auto it = exit_.find(key); it != exit_.end() && it->second) it->second();
}

void FormModel::press(std::string_view name) {
    Control& c = usableControl(name, "press");
    const std::string key = store::upperCase(c.name);
    switch (c.kind) {
    case ControlKind::Button:
        focused_ = c.name;
        if (auto it = click_.find(key); it != click_.end() && it->second) it->second();
        return;
    case ControlKind::SearchEdit:
    case ControlKind::DateEdit:
    case ControlKind::Edit:
        // A box without a search-button handler falls out of the switch and is reported as not a
        // button.
        if (auto it = button_.find(key); it != button_.end() && it->second) {
            focused_ = c.name;
            it->second();
            return;
        }
        break;
    case ControlKind::CheckBox:
        // A check box toggles through check(), which runs its click handler only when the state
        // changes.
        check(name, !c.checked);
        return;
    case ControlKind::Grid:
        // A double-click on the current row.
        focused_ = c.name;
        if (auto it = click_.find(key); it != click_.end() && it->second) it->second();
        return;
    default: break;
    }
    throw ControlError("o controle " + c.name + " não é um botão");
}

void FormModel::key(Key k, std::string_view name) {
    if (!name.empty()) {
        // A named key moves the focus to that control quietly, without counting a focus request or
        // calling changed().
        Control& c = usableControl(name, "key");
        focused_ = c.name;
    }
    // The form sees the key first and may set it to Key::None to swallow it, or close the window,
    // which the next line checks.
    formKeyDown(k);  // the window previews every key
    if (k == Key::None || closed_) return;
    if (focused_.empty()) return;
    const std::string key = store::upperCase(focused_);
    // A control's key handler replaces the default F8 behaviour below.
    if (auto it = keyDown_.find(key); it != keyDown_.end() && it->second) {
        it->second(k);
        return;
    }
    if (k == Key::F8) {
        const Control& c = control(focused_);
        if (c.kind == ControlKind::SearchEdit)
            if (auto it = button_.find(key); it != button_.end() && it->second) it->second();
    }
}

void FormModel::check(std::string_view name, bool on) {
    Control& c = usableControl(name, "check");
    if (c.kind != ControlKind::CheckBox) throw ControlError("o controle " + c.name + " não é uma caixa de marcar");
    focused_ = c.name;
    // Checking to the current state still moves the focus but runs no handler.
    if (c.checked == on) return;
    c.checked = on;
    changed(name);
    if (auto it = click_.find(store::upperCase(name)); it != click_.end() && it->second) it->second();
}

void FormModel::choose(std::string_view name, std::string_view entry) {
    Control& c = usableControl(name, "choose");
    if (c.kind != ControlKind::ComboBox && c.kind != ControlKind::RadioGroup && c.kind != ControlKind::PageControl)
        throw ControlError("o controle " + c.name + " não é uma lista");
    int found = -1;
    for (std::size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i] == entry) found = static_cast<int>(i);
    if (found < 0) {
        // "1" chooses "1 - Pago" when exactly one entry starts with it.
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].compare(0, entry.size(), entry) == 0) {
                if (found >= 0) throw ControlError("mais de uma entrada de " + c.name + " começa com " + std::string(entry));
                found = static_cast<int>(i);
            }
    }
    if (found < 0) throw ControlError("a lista " + c.name + " não tem a entrada " + std::string(entry));
    focused_ = c.name;
    c.itemIndex = found;
    // For a page control only the index changes; its text is left untouched.
    if (c.kind != ControlKind::PageControl) c.text = c.items[static_cast<std::size_t>(found)];
    changed(name);
    if (auto it = change_.find(store::upperCase(name)); it != change_.end() && it->second) it->second();
}

void FormModel::row(int rowFromOne) {
    // The focus is checked before usability, so a missing grid reports that no grid has the focus.
    if (focused_.empty() || control(focused_).kind != ControlKind::Grid)
        throw ControlError("nenhuma grade tem o foco");
    if (rowFromOne < 1) throw ControlError("linha inválida");
    Control& c = usableControl(focused_, "row");
    c.itemIndex = rowFromOne - 1;
    // Clearing the selection makes gridSelection fall back to the new current row alone.
    c.selectedRows.clear();
    changed(c.name);
    if (auto it = change_.find(store::upperCase(c.name)); it != change_.end() && it->second) it->second();
}

void FormModel::row(int rowFromOne, std::string_view grid) {
    Control& c = usableControl(grid, "row");
    if (c.kind != ControlKind::Grid) throw ControlError("o controle " + c.name + " não é uma grade");
    // setFocus counts a focus request, so a view can move its own focus to the grid.
    setFocus(c.name);
    row(rowFromOne);
}

void FormModel::selectRows(std::string_view grid, std::vector<int> viewRows) {
    Control& c = usableControl(grid, "select");
    if (c.kind != ControlKind::Grid || !c.rows) throw ControlError("o controle " + c.name + " não é uma grade");
    std::sort(viewRows.begin(), viewRows.end());
    // Sorted and deduplicated, so {3,1,3} becomes {1,3}, and a repeated single row is still
    // accepted by a grid without multiSelect.
    viewRows.erase(std::unique(viewRows.begin(), viewRows.end()), viewRows.end());
    if (viewRows.size() > 1 && !c.multiSelect)
        throw ControlError("a grade " + c.name + " não permite selecionar várias linhas");
    for (int r : viewRows)
        if (r < 0 || r >= c.rows->rowCount()) throw ControlError("linha inválida: " + std::to_string(r + 1));
    c.selectedRows = std::move(viewRows);
    // Stamping the current generation lets gridSelection drop this selection after a reload or a
    // new filter.
    c.selectionGeneration = c.rows->generation();
    changed(c.name);
}

void FormModel::show() {
    // shown_ is already true while formShow runs.
    shown_ = true;
    formShow();
    changed();
}

bool FormModel::close() {
    if (closed_) return true;
    // A close requested from inside formCloseQuery or formClose returns false instead of
    // recursing.
    if (closing_) return false;
    closing_ = true;
    bool allowed = false;
    try {
        allowed = formCloseQuery();
        if (allowed) {
            formClose();
            closed_ = true;
        }
    } catch (...) {
        // The guard is reset before rethrowing, so a later close can try again.
        closing_ = false;
        throw;
    }
    closing_ = false;
    // Observers are told even when the close was refused.
    changed();
    return allowed;
}

void FormModel::addTimer(std::string name, int intervalMs, Handler handler, bool enabled) {
    // The interval is at least 1 ms; names are not checked for duplicates, and timer() finds the
    // first match regardless of case.
    timers_.push_back(Timer{std::move(name), std::max(1, intervalMs), enabled, std::move(handler)});
}

const FormModel::Timer& FormModel::timer(std::string_view name) const {
    for (const Timer& t : timers_)
        if (store::equalsNoCase(t.name, name)) return t;
    throw ControlError("a janela " + className_ + " não tem o temporizador " + std::string(name));
}

// timers_ is a non-const member, so removing const from the found element is valid here.
void FormModel::setTimerEnabled(std::string_view name, bool enabled) { const_cast<Timer&>(timer(name)).enabled = enabled; }

bool FormModel::timerEnabled(std::string_view name) const { return timer(name).enabled; }

int FormModel::timerInterval(std::string_view name) const { return timer(name).intervalMs; }

std::vector<std::string> FormModel::timerNames() const {
    std::vector<std::string> names;
    for (const Timer& t : timers_) names.push_back(t.name);
    return names;
}

void FormModel::fireTimer(std::string_view name) {
    const Timer& t = timer(name);
    // A disabled timer, a closed window or a timer without a handler makes the tick do nothing.
    if (!t.enabled || closed_ || !t.handler) return;
    // A copy: the handler may close the window or change the timers.
    const Handler handler = t.handler;
    handler();
}

void FormModel::setObserver(std::function<void(std::string_view)> observer) { observer_ = std::move(observer); }

void FormModel::changed(std::string_view control) {
    // Without an observer, change notices are dropped.
    if (observer_) observer_(control);
}

}  // namespace ui
