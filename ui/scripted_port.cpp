/*
 * Parses a text scenario into steps and plays them against window models in place of a real
 * interface, writing one line per dialog and its outcome to an output stream. Parsing checks every
 * verb and its arguments first, so a mistake stops with its line number before anything runs. The
 * answer verbs only queue an Answer, and the dialog methods later take the first queued answer
 * that fits. Other verbs act on the window now running: showModal and runMain push it on windows_,
 * run steps until it closes or the steps run out, and pop it even when an abort unwinds.
 * currentLine_ holds the scenario line that an abort reports.
 */
#include "ui/scripted_port.h"

#include <set>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>
#include <ostream>
#include <sstream>

#include "store/text.h"

namespace ui {

namespace {

using store::trimmedLeft;
using store::trimmedRight;

// Splits on blanks and tabs only, dropping empty words; for example "a  b\tc" gives "a", "b" and
// "c".
std::vector<std::string> splitWords(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            // The clear after the move leaves the word empty for the next one, since a moved-from
            // string's contents are unspecified.
            if (!word.empty()) words.push_back(std::move(word)), word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The text after the first word (a control's name), one separating blank removed.
std::string afterFirstWord(std::string_view rest) {
    rest = trimmedLeft(rest);
    const auto blank = rest.find_first_of(" \t");
    // A single word with nothing after it gives an empty text, not the word itself.
    if (blank == std::string_view::npos) return {};
    return std::string(rest.substr(blank + 1));
}

// Only Yes and No answers fit a question; empty words fit any question, otherwise the words must
// appear in the question's text, so "answer yes apagar" fits only a question containing "apagar".
bool fitsQuestion(const auto& answer, std::string_view text) {
    using Kind = std::remove_cvref_t<decltype(answer.kind)>;
    if (answer.kind != Kind::Yes && answer.kind != Kind::No) return false;
    return answer.words.empty() || text.find(answer.words) != std::string_view::npos;
}

// "7" or "5-9" (rows from 1): the first and last row, or false when it is neither.
bool rowRange(std::string_view word, int& first, int& last) {
    // "5-9" gives 5 and 9, "9-5" fails because first exceeds last, and "-3" fails because the part
    // before the dash is empty.
    const auto dash = word.find('-');
    const auto number = [](std::string_view digits, int& value) {
        // At most nine digits keeps std::stoi inside int range; zero is rejected since rows count
        // from 1.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        value = std::stoi(std::string(digits));
        return value >= 1;
    };
    // Without a dash the single number is both the first and the last row.
    if (dash == std::string_view::npos) return number(word, first) && number(word, last);
    return number(word.substr(0, dash), first) && number(word.substr(dash + 1), last) && first <= last;
}

}  // namespace

// Turns CR and LF into visible two-character escapes so each logged dialog stays on one output
// line; "a\r\nb" becomes a\r\nb as plain text.
std::string escapeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Returns the steps in file order; throws ScenarioAbort at the first line with an unknown verb or
// wrong arguments.
std::vector<ScenarioStep> parseScenario(std::string_view text) {
    static const std::vector<std::string> known = {"answer", "file", "folder", "pick",  "cancel", "type",
                                                   "leave",  "press", "key",   "check", "choose", "row",
                                                   "sort",   "grid",  "password", "browse", "wait", "select"};
    std::vector<ScenarioStep> steps;
    int lineNo = 0;
    std::size_t pos = 0;
    // The condition allows pos to equal the size so a last line without a newline is read; setting
    // pos past the end then stops the loop. Empty text gives one empty line, which is skipped.
    while (pos <= text.size()) {
        const auto end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Blank and comment lines are counted too, so the line numbers match the scenario file.
        ++lineNo;
        // A comment starts at a "#" at the start of the line or after a blank.
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                // A "#" inside a word, such as "a#b", is kept as text.
                line = line.substr(0, i);
                break;
            }
        line = trimmedRight(trimmedLeft(line));
        if (line.empty()) continue;
        ScenarioStep step;
        step.line = lineNo;
        const auto blank = line.find_first_of(" \t");
        // Only the verb is lowercased; the rest keeps its case and inner spacing for typed texts
        // and paths.
        step.verb = store::lowerCase(line.substr(0, blank));
        if (blank != std::string_view::npos) step.rest = std::string(line.substr(blank + 1));
        step.words = splitWords(step.rest);
        if (std::find(known.begin(), known.end(), step.verb) == known.end())
            throw ScenarioAbort{lineNo, "passo desconhecido: " + step.verb};
        // Checks only the word count; each verb's form string goes into the error message.
        auto need = [&](std::size_t n, const char* form) {
            if (step.words.size() < n) throw ScenarioAbort{lineNo, std::string("esperado: ") + form};
        };
        if (step.verb == "answer") {
            need(1, "answer yes|no [PALAVRAS]");
            const std::string a = store::lowerCase(step.words[0]);
            if (a != "yes" && a != "no") throw ScenarioAbort{lineNo, "esperado: answer yes|no [PALAVRAS]"};
        } else if (step.verb == "file") {
            need(1, "file CAMINHO|-");
        } else if (step.verb == "folder") {
            need(1, "folder CAMINHO");
        } else if (step.verb == "pick") {
            need(1, "pick CAMPO=VALOR");
            // The "=" may be anywhere in the text, and runStep splits the field from the value at
            // the first one.
            if (step.rest.find('=') == std::string::npos) throw ScenarioAbort{lineNo, "esperado: pick CAMPO=VALOR"};
        } else if (step.verb == "browse") {
            if (!step.words.empty()) throw ScenarioAbort{lineNo, "esperado: browse"};
        } else if (step.verb == "type" || step.verb == "choose") {
            need(1, "type|choose CONTROLE TEXTO");
        } else if (step.verb == "leave" || step.verb == "press") {
            need(1, "leave|press CONTROLE");
        } else if (step.verb == "key") {
            need(1, "key TECLA [CONTROLE]");
            // The key name is checked here, so runStep can dereference keyFromName's result
            // without testing it.
            if (!keyFromName(step.words[0])) throw ScenarioAbort{lineNo, "tecla desconhecida: " + step.words[0]};
        } else if (step.verb == "check") {
            need(2, "check CONTROLE on|off");
            const std::string v = store::lowerCase(step.words[1]);
            if (v != "on" && v != "off") throw ScenarioAbort{lineNo, "esperado: check CONTROLE on|off"};
        } else if (step.verb == "sort") {
            need(2, "sort GRADE COLUNA [desc]");
        } else if (step.verb == "grid") {
            need(1, "grid GRADE");
        } else if (step.verb == "password") {
            need(1, "password PALAVRAS");
        } else if (step.verb == "select") {
            need(2, "select GRADE LINHAS|all|COLUNA=TEXTO");
            // After the grid name, an "=" means a column filter, "all" means every row, and
            // otherwise each remaining word must be a row or a range, such as "1 3 5-7".
            if (afterFirstWord(step.rest).find('=') == std::string::npos && store::lowerCase(step.words[1]) != "all")
                for (std::size_t i = 1; i < step.words.size(); ++i) {
                    int first = 0, last = 0;
                    if (!rowRange(step.words[i], first, last))
                        throw ScenarioAbort{lineNo, "esperado: select GRADE LINHAS (como 1 3 5-7, a partir de 1), all "
                                                    "ou COLUNA=TEXTO"};
                }
        } else if (step.verb == "wait") {
            const std::string n = step.words.empty() ? std::string() : step.words[0];
            // The length test runs before std::stoi, so long digit strings never reach it; the
            // short-circuit keeps the order of the checks.
            if (step.words.size() != 1 || n.empty() || n.size() > 3 ||
                !std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); }) || std::stoi(n) < 1 ||
                std::stoi(n) > 600)
                throw ScenarioAbort{lineNo, "esperado: wait SEGUNDOS (de 1 a 600)"};
        } else if (step.verb == "row") {
            need(1, "row N [GRADE]");
            const std::string& n = step.words[0];
            // The checks run left to right, so std::stoi only sees one to nine digits.
            if (n.empty() || !std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); }) ||
                n.size() > 9 || std::stoi(n) < 1)
                throw ScenarioAbort{lineNo, "esperado: row N [GRADE] (N a partir de 1)"};
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

ScriptedPort::ScriptedPort(std::vector<ScenarioStep> steps, std::ostream& out) : steps_(std::move(steps)), out_(out) {}

// Flushing first makes the log written so far reach the stream before the exception unwinds; the
// reported line is currentLine_.
void ScriptedPort::abort(std::string reason) const {
    out_.flush();
    throw ScenarioAbort{currentLine_, std::move(reason)};
}

// Answers are searched in queue order; ones that do not fit stay queued for later dialogs, and
// only the one taken is removed.
ScriptedPort::Answer ScriptedPort::takeAnswer(bool (*fits)(const Answer&, std::string_view), std::string_view text,
                                              const std::string& dialogLine) {
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (fits(*it, text)) {
            Answer a = *it;
            answers_.erase(it);
            return a;
        }
    }
    // With no fitting answer the dialog is logged as unanswered and abort throws, so this function
    // never returns normally here.
    out_ << dialogLine << " -> (sem resposta)\n";
    abort("nenhuma resposta na fila para: " + dialogLine);
}

void ScriptedPort::message(MessageKind kind, std::string_view title, std::string_view text) {
    // A message needs no queued answer and is always logged as acknowledged.
    out_ << messageKindName(kind) << " [" << escapeLineBreaks(title) << "] " << escapeLineBreaks(text) << " -> OK\n";
    out_.flush();
}

bool ScriptedPort::question(std::string_view title, std::string_view text) {
    const std::string line = "question [" + escapeLineBreaks(title) + "] " + escapeLineBreaks(text);
    // The question's text is passed so an answer's words can pick which question it answers.
    const Answer a = takeAnswer([](const Answer& x, std::string_view t) { return fitsQuestion(x, t); }, text, line);
    const bool yes = a.kind == Answer::Kind::Yes;
    out_ << line << " -> " << (yes ? "yes" : "no") << "\n";
    out_.flush();
    return yes;
}

std::optional<std::string> ScriptedPort::choosePath(bool (*fits)(const Answer&, std::string_view),
                                                    const std::string& dialogLine) {
    const Answer a = takeAnswer(fits, {}, dialogLine);
    // A file answer written as "-" counts as a cancel as well.
    if (a.kind == Answer::Kind::Cancel || a.value == "-") {
        out_ << dialogLine << " -> cancel\n";
        out_.flush();
        return std::nullopt;
    }
    out_ << dialogLine << " -> " << a.value << "\n";
    out_.flush();
    return a.value;
}

std::optional<std::string> ScriptedPort::chooseFile(std::string_view title, std::string_view startFolder,
                                                    std::string_view filter) {
    const std::string line = "file [" + escapeLineBreaks(title) + "] " + escapeLineBreaks(startFolder) + " (" +
                             std::string(filter) + ")";
    return choosePath(
        [](const Answer& x, std::string_view) {
            // A queued cancel fits this dialog too, so whichever fitting dialog comes first takes
            // it.
            return x.kind == Answer::Kind::File || x.kind == Answer::Kind::Cancel;
        },
        line);
}

std::optional<std::string> ScriptedPort::chooseFolder(std::string_view title, std::string_view startFolder) {
    const std::string line = "folder [" + escapeLineBreaks(title) + "] " + escapeLineBreaks(startFolder);
    return choosePath(
        [](const Answer& x, std::string_view) {
            return x.kind == Answer::Kind::Folder || x.kind == Answer::Kind::Cancel;
        },
        line);
}

bool ScriptedPort::runLookup(LookupSession& lookup) {
    const auto columns = lookup.columns();
    std::ostringstream line;
    // The log line lists each column as field:caption joined by "|", then the focused field, row
    // count and query.
    line << "lookup [" << escapeLineBreaks(lookup.title()) << "] columns=";
    for (std::size_t i = 0; i < columns.size(); ++i)
        line << (i ? "|" : "") << columns[i].field << ":" << escapeLineBreaks(columns[i].caption);
    const int focused = lookup.focusedColumn();
    line << " focused=";
    // A focused index out of range leaves nothing after "focused=".
    if (focused >= 0 && focused < static_cast<int>(columns.size()))
        line << columns[static_cast<std::size_t>(focused)].field;
    const int rows = lookup.rowCount();
    line << " rows=" << rows << " sql=" << escapeLineBreaks(lookup.sql());
    // A lookup that is also a window model can be browsed; the cast gives null for any other
    // lookup.
    auto* window = dynamic_cast<FormModel*>(&lookup);
    bool (*fits)(const Answer&, std::string_view) = [](const Answer& x, std::string_view) {
        return x.kind == Answer::Kind::Pick || x.kind == Answer::Kind::Cancel;
    };
    // Only a lookup with a window of its own can be browsed.
    if (window)
        fits = [](const Answer& x, std::string_view) {
            return x.kind == Answer::Kind::Pick || x.kind == Answer::Kind::Cancel || x.kind == Answer::Kind::Browse;
        };
    const Answer a = takeAnswer(fits,
        {}, line.str());
    if (a.kind == Answer::Kind::Browse) {
        // The steps that follow act on the lookup's own window until it closes.
        out_ << line.str() << " -> window\n";
        out_.flush();
        // showModal runs the following steps against the lookup's window; the confirmed row is
        // read after it closes.
        showModal(*window);
        const int chosen = lookup.confirmedRow();
        out_ << "lookup [" << escapeLineBreaks(lookup.title()) << "] closed -> ";
        // The confirmed row is printed from 1, though the lookup counts it from 0.
        if (chosen >= 0) out_ << "row " << (chosen + 1) << "\n";
        else out_ << "cancel\n";
        out_.flush();
        return chosen >= 0;
    }
    if (a.kind == Answer::Kind::Cancel) {
        out_ << line.str() << " -> cancel\n";
        out_.flush();
        return false;
    }
    // Only the row count read when the lookup opened is searched; the first matching row is
    // confirmed.
    for (int r = 0; r < rows; ++r) {
        // Codes are stored right-aligned ("    7"): blanks on either side do not count.
        if (trimmedLeft(trimmedRight(lookup.value(r, a.field))) == trimmedLeft(trimmedRight(a.value))) {
            out_ << line.str() << " -> " << a.field << "=" << a.value << " (row " << (r + 1) << ")\n";
            out_.flush();
            lookup.confirm(r);
            return true;
        }
    }
    out_ << line.str() << " -> (" << a.field << "=" << a.value << " not found)\n";
    // The error names the pick step's line instead of the step that opened the lookup.
    currentLine_ = a.line;
    abort("nenhuma linha da pesquisa com " + a.field + "=" + a.value);
}

std::optional<std::string> ScriptedPort::askPassword(std::string_view title, std::string_view prompt) {
    // The answer is never printed: the line shows the box and that it was answered.
    const std::string line = "password [" + escapeLineBreaks(title) + "] " + escapeLineBreaks(prompt);
    const Answer a = takeAnswer(
        [](const Answer& x, std::string_view) {
            return x.kind == Answer::Kind::Password || x.kind == Answer::Kind::Cancel;
        },
        {}, line);
    if (a.kind == Answer::Kind::Cancel) {
        out_ << line << " -> cancel\n";
        out_.flush();
        return std::nullopt;
    }
    // Only asterisks are logged; the typed value is returned to the caller.
    out_ << line << " -> ********\n";
    out_.flush();
    return a.value;
}

void ScriptedPort::setFocus(std::string_view control) {
    // With no window open the focus request is ignored.
    if (FormModel* w = activeWindow()) w->setFocus(control);
}

// Unlike the dialog methods, this line is not flushed here.
void ScriptedPort::note(std::string_view line) {
    out_ << escapeLineBreaks(line) << "\n";
}

void ScriptedPort::showModal(FormModel& form) {
    // Running the window's steps moves currentLine_, so the line that opened the window is kept to
    // report and restore.
    const int openedAt = currentLine_;
    windows_.push_back(&form);
    // The destructor pops the window even when an abort or control error unwinds through here,
    // keeping windows_ matched to the open frames.
    struct Pop {
        std::vector<FormModel*>& w;
        ~Pop() { w.pop_back(); }
    } pop{windows_};
    form.show();
    // A read-only text of the window (a list of problems) is what the person reads there.
    for (const std::string& name : form.controlOrder()) {
        const Control& c = form.control(name);
        if (c.kind == ControlKind::Memo && c.readOnly)
            out_ << "text [" << escapeLineBreaks(form.caption()) << "] " << escapeLineBreaks(c.text) << "\n";
    }
    out_.flush();
    runSteps(form);
    // Steps ran out while the window was still open: the error points at the line that opened it.
    if (!form.closed()) {
        currentLine_ = openedAt;
        abort("o cenário terminou com a janela " + form.className() + " aberta");
    }
    currentLine_ = openedAt;
}

// Returns true when the main window is still open after all steps ran.
bool ScriptedPort::runMain(FormModel& main) {
    windows_.push_back(&main);
    struct Pop {
        std::vector<FormModel*>& w;
        ~Pop() { w.pop_back(); }
    } pop{windows_};
    // Answers at the top of the scenario are queued before the window shows, so a window that
    // asks as it opens (the inbox asking the service, with the certificate's password) finds them.
    static const std::set<std::string, std::less<>> answerVerbs = {"answer", "file", "folder", "pick", "password",
                                                                   "cancel"};
    // Only the leading run of answer verbs is queued early; the first other verb stops it and the
    // rest run after the window shows.
    while (next_ < steps_.size() && answerVerbs.count(steps_[next_].verb)) {
        currentLine_ = steps_[next_].line;
        runStep(steps_[next_++], main);
    }
    main.show();
    runSteps(main);
    // The main window closed while steps remain: the error points at the first step not run.
    if (main.closed() && stepsLeft()) {
        currentLine_ = steps_[next_].line;
        abort("o programa já terminou");
    }
    return !main.closed();
}

void ScriptedPort::runSteps(FormModel& window) {
    for (;;) {
        // Pending work is settled before checking for closing, so a window that closes as a result
        // of the last step is seen as closed.
        window.settleWork();
        if (window.closed() || next_ >= steps_.size()) break;
        const ScenarioStep& step = steps_[next_++];
        currentLine_ = step.line;
        try {
            runStep(step, window);
        } catch (const ControlError& e) {
            // A step that opened a nested window ran other steps that moved currentLine_, so it is
            // set back to this step for the error.
            currentLine_ = step.line;
            abort(e.what());
        }
    }
}

void ScriptedPort::runStep(const ScenarioStep& step, FormModel& window) {
    const std::string& verb = step.verb;
    if (verb == "answer") {
        // The words after yes or no are kept to match against the question's text.
        Answer a{store::lowerCase(step.words[0]) == "yes" ? Answer::Kind::Yes : Answer::Kind::No, step.line, {}, {}, {}};
        a.words = std::string(trimmedLeft(afterFirstWord(step.rest)));
        answers_.push_back(std::move(a));
    } else if (verb == "file") {
        // The path is the whole rest, trimmed on the left, so a path with blanks is kept whole.
        answers_.push_back(Answer{Answer::Kind::File, step.line, std::string(trimmedLeft(step.rest)), {}, {}});
    } else if (verb == "folder") {
        answers_.push_back(Answer{Answer::Kind::Folder, step.line, std::string(trimmedLeft(step.rest)), {}, {}});
    } else if (verb == "pick") {
        const std::string rest(trimmedLeft(step.rest));
        const auto eq = rest.find('=');
        // "pick codigo=7" queues field "codigo" and value "7"; the split is at the first "=".
        answers_.push_back(Answer{Answer::Kind::Pick, step.line, rest.substr(eq + 1), rest.substr(0, eq), {}});
    } else if (verb == "password") {
        answers_.push_back(Answer{Answer::Kind::Password, step.line, std::string(trimmedLeft(step.rest)), {}, {}});
    } else if (verb == "cancel") {
        answers_.push_back(Answer{Answer::Kind::Cancel, step.line, {}, {}, {}});
    } else if (verb == "browse") {
        answers_.push_back(Answer{Answer::Kind::Browse, step.line, {}, {}, {}});
    } else if (verb == "type") {
        window.typeText(step.words[0], afterFirstWord(step.rest));
    } else if (verb == "leave") {
        window.leave(step.words[0]);
    } else if (verb == "press") {
        window.press(step.words[0]);
    } else if (verb == "key") {
        // The control after the key name is optional; without it an empty name is passed.
        window.key(*keyFromName(step.words[0]), step.words.size() > 1 ? std::string_view(step.words[1]) : "");
    } else if (verb == "check") {
        window.check(step.words[0], store::lowerCase(step.words[1]) == "on");
    } else if (verb == "choose") {
        window.choose(step.words[0], afterFirstWord(step.rest));
    } else if (verb == "row") {
        // The row number counts from 1; the grid name is optional.
        if (step.words.size() > 1) window.row(std::stoi(step.words[0]), step.words[1]);
        else window.row(std::stoi(step.words[0]));
    } else if (verb == "sort") {
        // The column may be several words; a trailing desc or asc is taken as the order only when
        // there are more than two words, so "sort itens Valor total desc" sorts column "Valor
        // total" descending.
        std::string column = afterFirstWord(step.rest);
        bool ascending = true;
        const std::string last = store::lowerCase(step.words.back());
        if (step.words.size() > 2 && (last == "desc" || last == "asc")) {
            ascending = last == "asc";
            column = std::string(trimmedRight(std::string_view(column).substr(0, column.size() - last.size())));
        }
        // The grids are refreshed before sorting or printing, so the step works on the current
        // data.
        window.refreshGrids();
        window.sortGrid(step.words[0], columnOf(window.control(step.words[0]), column), ascending);
    } else if (verb == "grid") {
        window.refreshGrids();
        printGrid(window, step.words[0]);
    } else if (verb == "select") {
        selectRows(step, window);
    } else if (verb == "wait") {
        waitForTimers(window, std::stoi(step.words[0]));
    }
}

// Polls every 20 ms until the window closes or the time passes; each timer first fires one
// interval after the wait starts, then one interval after its last firing.
void ScriptedPort::waitForTimers(FormModel& window, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // The due times are keyed by window and timer name, so timers of the same name in different
    // windows run apart.
    std::map<std::pair<FormModel*, std::string>, Clock::time_point> due;
    while (!window.closed() && Clock::now() < end) {
        // Every window open now stays alive meanwhile: each lives in a frame below this step.
        const std::vector<FormModel*> open = windows_;
        for (FormModel* w : open) {
            for (const std::string& name : w->timerNames()) {
                // Stops that window's timers once it, or the waited window, has closed.
                if (w->closed() || window.closed()) break;
                const auto interval = std::chrono::milliseconds(w->timerInterval(name));
                auto& next = due.try_emplace({w, name}, start + interval).first->second;
                if (Clock::now() < next) continue;
                next = Clock::now() + interval;
                w->fireTimer(name);
            }
        }
        if (window.closed()) break;
        window.settleWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ScriptedPort::selectRows(const ScenarioStep& step, FormModel& window) {
    window.refreshGrids();
    const Control& grid = window.control(step.words[0]);
    GridRows& rows = window.gridRows(step.words[0]);
    const std::string what = afterFirstWord(step.rest);
    // Rows the grid has not read yet are read as the person scrolling to them would.
    const auto reach = [&rows](int row) {
        // Rows are fetched 256 at a time until the wanted row is read, nothing more can be
        // fetched, or a fetch brings no rows.
        while (row >= rows.rowCount() && rows.canFetchMore() && rows.fetchMore(256).count > 0) {
        }
        return row < rows.rowCount();
    };
    std::vector<int> chosen;  // in the order written: the last one becomes the current row
    if (const auto eq = what.find('='); eq != std::string::npos) {
        // The column may be given by number from 1, by caption or by field.
        const int column = columnOf(grid, trimmedRight(std::string_view(what).substr(0, eq)));
        // Both the wanted text and each cell are folded the same way, and a cell matches when it
        // contains the text.
        const std::string wanted = store::foldForFilter(trimmedLeft(std::string_view(what).substr(eq + 1)));
        for (int row = 0; reach(row); ++row)
            if (store::foldForFilter(rows.displayText(row, column)).find(wanted) != std::string::npos)
                chosen.push_back(row);
        if (chosen.empty()) throw ControlError("nenhuma linha da grade " + grid.name + " com " + what);
    } else if (store::lowerCase(step.words[1]) == "all") {
        for (int row = 0; reach(row); ++row) chosen.push_back(row);
        if (chosen.empty()) throw ControlError("a grade " + grid.name + " não tem linhas");
    } else {
        for (std::size_t i = 1; i < step.words.size(); ++i) {
            int first = 0, last = 0;
            // The ranges were checked when the scenario was parsed, so the result is not tested
            // again.
            rowRange(step.words[i], first, last);
            // Ranges count from 1, so "5-7" selects rows 4, 5 and 6 counted from 0; a duplicate
            // row is added again.
            for (int row = first - 1; row < last; ++row) {
                if (!reach(row)) throw ControlError("a grade " + grid.name + " não tem a linha " + std::to_string(row + 1));
                chosen.push_back(row);
            }
        }
    }
    // row takes a number from 1, so the last chosen row becomes current before the selection is
    // set.
    window.row(chosen.back() + 1, grid.name);
    window.selectRows(grid.name, chosen);
}

// One to three digits within the column count pick a column by position, so "2" is the second
// column; other text, or a number out of range, is matched case-insensitively to a caption or
// field.
int ScriptedPort::columnOf(const Control& grid, std::string_view name) {
    const auto& columns = grid.columns;
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        name.size() < 4) {
        const int number = std::stoi(std::string(name));
        if (number >= 1 && number <= static_cast<int>(columns.size())) return number - 1;
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (store::equalsNoCase(columns[i].caption, name) || store::equalsNoCase(columns[i].field, name))
            return static_cast<int>(i);
    throw ControlError("a grade " + grid.name + " não tem a coluna " + std::string(name));
}

void ScriptedPort::printGrid(FormModel& window, std::string_view name) {
    const Control& grid = window.control(name);
    GridRows& rows = window.gridRows(name);
    // Only the rows already read are printed; this step fetches no more.
    std::string line = "grid " + grid.name + " (" + std::to_string(rows.rowCount()) + " linhas):";
    for (std::size_t i = 0; i < grid.columns.size(); ++i) line += (i ? " | " : " ") + grid.columns[i].caption;
    out_ << line << "\n";
    for (int row = 0; row < rows.rowCount(); ++row) {
        line = "  " + std::to_string(row + 1) + ":";
        for (int column = 0; column < rows.columnCount(); ++column)
            line += (column ? " | " : " ") + rows.displayText(row, column);
        out_ << line << "\n";
    }
}

}  // namespace ui
