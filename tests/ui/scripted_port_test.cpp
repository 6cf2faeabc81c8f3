// The scripted front end: its scenario language, the lines it prints, how answers are matched
// to dialogs, and the stops with the step's line.
#include "ui/scripted_port.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/theme.h"

namespace {

using ui::ScenarioAbort;

// A window with a few controls; its handlers ask what a test needs.
class Window : public ui::FormModel {
public:
    // The name can be overridden so that Opener can reuse this class as a dialog under a different
    // form name.
    explicit Window(ui::UiPort& port, std::string name = "TfrmTeste") : ui::FormModel(port, name, "Teste") {
        addControl("btnPergunta", ui::ControlKind::Button, "&Pergunta");
        auto& code = addControl("edtCodigo", ui::ControlKind::SearchEdit);
        code.maxLength = 5;
        code.rule = ui::InputRule::Digits;
        auto& date = addControl("edtData", ui::ControlKind::DateEdit);
        date.rule = ui::InputRule::DigitsAndSlash;
        // A disabled button lets the stop cases check that pressing a disabled control aborts the
        // run.
        addControl("btnDesligado", ui::ControlKind::Button).enabled = false;
        addControl("cbAprov", ui::ControlKind::CheckBox);
        auto& list = addControl("cbbFrete", ui::ControlKind::ComboBox);
        list.items = {"1 - Pago", "2 - A pagar"};
        auto& grid = addControl("cxGrid1", ui::ControlKind::Grid);
        grid.columns = {{"Emissão", "DTEMI"}, {"Valor", "VALOR"}, {"Nome", "NOME"}};
        grid.multiSelect = true;
        // cxUnica copies the columns but not multiSelect, so it can hold only one selected row.
        addControl("cxUnica", ui::ControlKind::Grid).columns = grid.columns;  // one row at a time
        addControl("btnFechar", ui::ControlKind::Button);
        // Dates and amounts whose text order differs from their order by value.
        gridSource.formats = {{ui::CellKind::Date}, {ui::CellKind::Number, 2}, {ui::CellKind::Text}};
        // The text order of these rows differs from their value order: "01/12/2024" sorts before
        // "02/01/2023" as text but after it as a date. The last row, empty apart from its name,
        // shows where empty cells go when sorting ascending and descending.
        gridSource.rows = {{"2024-12-01", "9.5", "Ávila"},
                           {"2023-01-02", "28080", "banco"},
                           {"2024-01-15", "-833.126", "Café"},
                           {"", "", "vazio"}};
        // Both grids read the same source and are told they hold the whole result.
        gridRows("cxGrid1").setWholeResult(true);
        gridRows("cxGrid1").setSource(&gridSource);
        gridRows("cxUnica").setWholeResult(true);
        gridRows("cxUnica").setSource(&gridSource);
        // The CRLF in this question is what the output later shows as the escaped \r\n.
        onClick("btnPergunta", [this] { answers.push_back(this->ui().question("Título", "Continua?\r\nMesmo?")); });
        onExit("edtCodigo", [this] { exits++; });
        onButtonClick("edtCodigo", [this] { searches++; });
        // The current row is recorded on every change, so the list shows how many times the row
        // actually moved.
        onChange("cxGrid1", [this] { rows.push_back(control("cxGrid1").itemIndex); });
        onClick("btnFechar", [this] { close(); });
    }
    ui::VectorGridSource gridSource;
    std::vector<bool> answers;
    int exits = 0;
    int searches = 0;
    std::vector<int> rows;
};

struct RunResult {
    std::string out;
    std::optional<ScenarioAbort> abort;
};

// Builds a port from the parsed scenario that writes to a string stream, then runs the main
// window. The check callback runs only if no ScenarioAbort was thrown. An abort from parsing or
// from running is stored rather than rethrown, and the output is read in every case, so tests can
// see what was printed before a stop.
RunResult run(const std::string& scenario, const std::function<void(Window&)>& check = {}) {
    std::ostringstream out;
    RunResult r;
    try {
        ui::ScriptedPort port(ui::parseScenario(scenario), out);
        Window w(port);
        port.runMain(w);
        if (check) check(w);
    } catch (const ScenarioAbort& a) {
        r.abort = a;
    }
    r.out = out.str();
    return r;
}

struct ParseCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    int line;  // 0: parses
};

class ScenarioParse : public ::testing::TestWithParam<ParseCase> {};

// Lines are counted from 1, and blank and comment lines count too. In UnknownVerb the bad verb
// sits after a blank line, so the expected line is 3.
TEST_P(ScenarioParse, RejectsWhatItCannotRunWithTheLine) {
    if (GetParam().line == 0) {
        EXPECT_NO_THROW(ui::parseScenario(GetParam().text));
        return;
    }
    try {
        ui::parseScenario(GetParam().text);
        FAIL() << "parsed";
    } catch (const ScenarioAbort& a) {
        EXPECT_EQ(a.line, GetParam().line);
    }
}

// AllVerbs uses every verb form at least once. This includes a trailing comment after a step, a
// file path with a space, "-" as the file answer that cancels, and each selection form. The
// WaitZero, WaitPastTheLimit and WaitNotANumber cases show that wait takes a whole number of
// seconds above 0, and 601 is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioParse,
    ::testing::Values(ParseCase{"AllVerbs",
                                "# comment\nanswer yes\nanswer no Deseja\nfile /a b.xml\nfile -\nfolder /x\n"
                                "pick CODIGO=1\ncancel\ntype edtX 12 # note\nleave edtX\npress btnX\nkey Esc\n"
                                "key F8 edtX\ncheck cbX on\nchoose cbbX 1 - Pago\nrow 2\nsort cxGrid1 Valor desc\n"
                                "grid cxGrid1\nwait 5\nselect cxGrid1 1 3-4\nselect cxGrid1 all\nselect cxGrid1 Nome = café\n",
                                0},
                      ParseCase{"SelectRowZero", "select cxGrid1 0\n", 1},
                      ParseCase{"SelectRangeBackwards", "\nselect cxGrid1 3-1\n", 2},
                      ParseCase{"SelectWithoutRows", "select cxGrid1\n", 1},
                      ParseCase{"SelectAWord", "select cxGrid1 primeira\n", 1},
                      ParseCase{"UnknownVerb", "press btnX\n\njump btnX\n", 3},
                      ParseCase{"BadAnswer", "answer maybe\n", 1},
                      ParseCase{"UnknownKey", "# x\nkey F13\n", 2},
                      ParseCase{"BadCheck", "check cbX yes\n", 1},
                      ParseCase{"RowZero", "row 0\n", 1},
                      ParseCase{"PickWithoutEquals", "pick CODIGO\n", 1},
                      ParseCase{"SortWithoutColumn", "sort cxGrid1\n", 1},
                      ParseCase{"WaitWithoutSeconds", "press btnX\nwait\n", 2},
                      ParseCase{"WaitZero", "wait 0\n", 1},
                      ParseCase{"WaitPastTheLimit", "wait 601\n", 1},
                      ParseCase{"WaitNotANumber", "wait 2s\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A window whose timer closes it at its third tick; a second timer stays disabled.
class TimedWindow : public ui::FormModel {
public:
    explicit TimedWindow(ui::UiPort& port) : ui::FormModel(port, "TfrmRelogio", "Relógio") {
        addControl("btnFechar", ui::ControlKind::Button);
        onClick("btnFechar", [this] { close(); });
        // Timer1 ticks every 20 ms and closes the window on its third tick. Timer2 is created
        // disabled by its last argument, so it must never tick.
        addTimer("Timer1", 20, [this] {
            if (++ticks == 3) close();
        });
        addTimer("Timer2", 20, [this] { ++disabledTicks; }, false);
    }
    int ticks = 0;
    int disabledTicks = 0;
};

TEST(ScriptedPort, WaitLetsTheTimersTickUntilTheWindowCloses) {
    std::ostringstream out;
    ui::ScriptedPort port(ui::parseScenario("wait 60\n"), out);
    TimedWindow w(port);
    // Without a wait no timer ticks; with one the window's timer runs until it closes the window,
    // long before the limit.
    EXPECT_FALSE(port.runMain(w));
    // Exactly three ticks shows that the timer stops as soon as the window closes, well inside the
    // 60-second wait. disabledTicks staying 0 shows that disabled timers are skipped.
    EXPECT_EQ(w.ticks, 3);
    EXPECT_EQ(w.disabledTicks, 0);
}

TEST(ScriptedPort, WaitEndsAtItsLimitAndTheStepsGoOn) {
    std::ostringstream out;
    ui::ScriptedPort port(ui::parseScenario("wait 1\npress btnFechar\n"), out);
    TimedWindow w(port);
    // With its only enabled timer turned off, the wait runs for its full second. The next step
    // must still run and close the window.
    w.setTimerEnabled("Timer1", false);
    EXPECT_FALSE(port.runMain(w));
    EXPECT_EQ(w.ticks, 0);
    EXPECT_TRUE(w.closed());
}

TEST(ScriptedPort, QuestionLineWithEscapesAndTheAnswerUsed) {
    const RunResult r = run("answer no\npress btnPergunta\n",
                      [](Window& w) { EXPECT_EQ(w.answers, std::vector<bool>{false}); });
    ASSERT_FALSE(r.abort);
    // Each dialog is printed on one line as kind, [title], text, then "->" and the answer. The CR
    // and LF in the text are escaped to keep that line whole.
    EXPECT_EQ(r.out, "question [Título] Continua?\\r\\nMesmo? -> no\n");
}

// An answer with words is kept for a question whose text holds those words. "Outra coisa" does not
// occur in the question, so the plain "answer no" serves it instead. "Mesmo?" does occur, so the
// second run answers yes.
TEST(ScriptedPort, AnswerWithWordsWaitsForItsQuestion) {
    const RunResult r = run("answer yes Outra coisa\nanswer no\npress btnPergunta\n",
                      [](Window& w) { EXPECT_EQ(w.answers, std::vector<bool>{false}); });
    ASSERT_FALSE(r.abort);
    const RunResult r2 = run("answer yes Mesmo?\npress btnPergunta\n",
                       [](Window& w) { EXPECT_EQ(w.answers, std::vector<bool>{true}); });
    ASSERT_FALSE(r2.abort);
}

TEST(ScriptedPort, QuestionWithoutAnAnswerStopsAtItsStep) {
    const RunResult r = run("answer yes Outra coisa\n\npress btnPergunta\n");
    ASSERT_TRUE(r.abort);
    EXPECT_EQ(r.abort->line, 3);
    EXPECT_NE(r.out.find("question [Título]"), std::string::npos);
}

struct StopCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
    std::string scenario;
    int line;
};

class ScriptedStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ScriptedStops, AtTheStepsLine) {
    const RunResult r = run(GetParam().scenario);
    ASSERT_TRUE(r.abort);
    EXPECT_EQ(r.abort->line, GetParam().line);
}

// SelectPastTheLastRow fails because the grid has 4 rows, so 3-5 reaches past it. StepAfterTheEnd
// fails because closing the main window at step 1 leaves nothing for step 2 to act on.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptedStops,
                         ::testing::Values(StopCase{"MissingControl", "type edtCodigo 1\npress btnNada\n", 2},
                                           StopCase{"DisabledControl", "# a\n\npress btnDesligado\n", 3},
                                           StopCase{"TypeIntoAButton", "type btnPergunta x\n", 1},
                                           StopCase{"RowWithoutAGrid", "row 1\n", 1},
                                           StopCase{"MissingListEntry", "choose cbbFrete 3\n", 1},
                                           StopCase{"SortByAMissingColumn", "sort cxGrid1 Prazo\n", 1},
                                           StopCase{"GridOfAButton", "grid btnPergunta\n", 1},
                                           StopCase{"SelectPastTheLastRow", "select cxGrid1 3-5\n", 1},
                                           StopCase{"SelectSeveralInAOneRowGrid", "select cxUnica 1 2\n", 1},
                                           StopCase{"SelectMatchingNothing", "select cxGrid1 Nome=zebra\n", 1},
                                           StopCase{"StepAfterTheEnd", "press btnFechar\npress btnPergunta\n", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedPort, GridShowsBrazilianTextAndSortsByValue) {
    // Cells are printed in Brazilian form: dd/MM/yyyy dates, a dot for thousands and a comma for
    // decimals, and the Number format's 2 decimals round -833.126 to -833,13. A sort can name its
    // column by title, by 1-based number ("2" is Valor) or by field name in another case. Sorting
    // by NOME puts Ávila, banco, Café, vazio in that order, ignoring accents and case, which is
    // why view row 2 is source row 1.
    const RunResult r = run("grid cxGrid1\nsort cxGrid1 Emissão\ngrid cxGrid1\nsort cxGrid1 2 desc\ngrid cxGrid1\n"
                            "sort cxGrid1 NOME\nrow 2\n",
                            [](Window& w) { EXPECT_EQ(w.gridSourceRow("cxGrid1"), 1); });  // "banco" is row 2 of the source
    ASSERT_FALSE(r.abort) << r.abort->reason;
    EXPECT_EQ(r.out,
              "grid cxGrid1 (4 linhas): Emissão | Valor | Nome\n"
              "  1: 01/12/2024 | 9,50 | Ávila\n"
              "  2: 02/01/2023 | 28.080,00 | banco\n"
              "  3: 15/01/2024 | -833,13 | Café\n"
              "  4:  |  | vazio\n"
              // by date, not by the dd/MM/yyyy text; the empty date first
              "grid cxGrid1 (4 linhas): Emissão | Valor | Nome\n"
              "  1:  |  | vazio\n"
              "  2: 02/01/2023 | 28.080,00 | banco\n"
              "  3: 15/01/2024 | -833,13 | Café\n"
              "  4: 01/12/2024 | 9,50 | Ávila\n"
              // by number, not by text: 28.080 above 9,50; the empty cell last when descending
              "grid cxGrid1 (4 linhas): Emissão | Valor | Nome\n"
              "  1: 02/01/2023 | 28.080,00 | banco\n"
              "  2: 01/12/2024 | 9,50 | Ávila\n"
              "  3: 15/01/2024 | -833,13 | Café\n"
              "  4:  |  | vazio\n");
}

TEST(ScriptedPort, SelectTakesRowsRangesAllOrTheRowsHoldingAText) {
    const struct {
        const char* steps;
        std::vector<int> selected;  // view rows from 0
        int current;
    } cases[] = {
        {"select cxGrid1 1 3-4\n", {0, 2, 3}, 3},
        {"select cxGrid1 4 2\n", {1, 3}, 1},  // the last one written becomes current
        {"select cxGrid1 all\n", {0, 1, 2, 3}, 3},
        {"select cxGrid1 Nome=CAFE\n", {2}, 2},  // without regard to case or accents
        {"select cxGrid1 Emissão=/2024\n", {0, 2}, 2},  // as shown
        {"select cxGrid1 1-4\nrow 2\n", {1}, 1},  // a row chosen alone is selected alone
        {"select cxUnica 2\n", {1}, 1},
    };
    // focused() returns the grid the select step acted on. selected lists 0-based view rows, while
    // current is the grid's itemIndex.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        const RunResult r = run(c.steps, [&](Window& w) {
            const std::string grid = w.focused();
            EXPECT_EQ(w.gridSelection(grid), c.selected);
            EXPECT_EQ(w.control(grid).itemIndex, c.current);
        });
        EXPECT_FALSE(r.abort) << r.abort->reason;
        EXPECT_EQ(r.out, "");  // selecting says nothing
    }
}

TEST(ScriptedPort, ActionsApplyTheBoxRulesAndHandlers) {
    // "12a3456" loses the 'a' and is cut to five digits, giving "12345", and the 'x' is dropped
    // from the date. Both the F8 key and the press step on the search edit run the search handler,
    // which makes 2 searches. Only the row step moves the current row, so onChange records index 2
    // once.
    const RunResult r = run(
        "type edtCodigo 12a3456\nleave edtCodigo\nkey F8 edtCodigo\npress edtCodigo\ntype edtData 01/0x2/2025\n"
        "check cbAprov on\nchoose cbbFrete 2\nkey Enter cxGrid1\nrow 3\n",
        [](Window& w) {
            EXPECT_EQ(w.text("edtCodigo"), "12345");  // digits only, 5 at most
            EXPECT_EQ(w.text("edtData"), "01/02/2025");
            EXPECT_EQ(w.exits, 1);
            EXPECT_EQ(w.searches, 2);  // F8 and the search button
            EXPECT_TRUE(w.checked("cbAprov"));
            EXPECT_EQ(w.text("cbbFrete"), "2 - A pagar");
            EXPECT_EQ(w.rows, std::vector<int>{2});
        });
    EXPECT_FALSE(r.abort) << r.abort->reason;
}

// A lookup over three rows.
class Lookup : public ui::LookupSession {
public:
    std::string title() const override { return "Pesquisa Fornecedor"; }
    std::vector<Column> columns() const override { return {{"CODIGO_FOR", "Código"}, {"NOME_FOR", "Nome"}}; }
    int focusedColumn() const override { return 1; }
    std::string sql() const override { return "select *\nfrom forneced"; }
    int rowCount() override { return 3; }
    std::string value(int row, std::string_view field) override {
        // The codes are padded on the left so that the lookup must compare values with the blanks
        // removed.
        static const char* codes[] = {"    1", "    2", "    3"};  // stored right-aligned
        // Two rows hold the same name, so pick must stop at the first one.
        static const char* names[] = {"ALFA   ", "BETA   ", "BETA   "};
        return field == "CODIGO_FOR" ? codes[row] : names[row];
    }
    void confirm(int row) override { confirmed = row; }
    int confirmed = -1;
};

TEST(ScriptedPort, LookupLinePicksTheFirstMatchingRow) {
    std::ostringstream out;
    // runMain keeps the pick and cancel lines for the lookups that come after it.
    ui::ScriptedPort port(ui::parseScenario("pick NOME_FOR=BETA\ncancel\n"), out);
    Window w(port);
    port.runMain(w);  // queues both answers
    Lookup a, b;
    EXPECT_TRUE(port.runLookup(a));
    // The confirmed value is the 0-based row index, while the printed "(row 2)" counts from 1.
    // Cancel returns false and confirms nothing. The SQL's newline is escaped in the output.
    EXPECT_EQ(a.confirmed, 1);
    EXPECT_FALSE(port.runLookup(b));
    EXPECT_EQ(b.confirmed, -1);
    EXPECT_EQ(out.str(),
              "lookup [Pesquisa Fornecedor] columns=CODIGO_FOR:Código|NOME_FOR:Nome focused=NOME_FOR rows=3 "
              "sql=select *\\nfrom forneced -> NOME_FOR=BETA (row 2)\n"
              "lookup [Pesquisa Fornecedor] columns=CODIGO_FOR:Código|NOME_FOR:Nome focused=NOME_FOR rows=3 "
              "sql=select *\\nfrom forneced -> cancel\n");
}

TEST(ScriptedPort, LookupValuesAreComparedWithoutBlanksOnEitherSide) {
    std::ostringstream out;
    // "3" matches "    3", and the blanks around "  2  " are trimmed before comparing, so it finds
    // row index 1.
    ui::ScriptedPort port(ui::parseScenario("pick CODIGO_FOR=3\npick CODIGO_FOR=  2  \n"), out);
    Window w(port);
    port.runMain(w);
    Lookup a, b;
    EXPECT_TRUE(port.runLookup(a));
    EXPECT_EQ(a.confirmed, 2);
    EXPECT_TRUE(port.runLookup(b));
    EXPECT_EQ(b.confirmed, 1);
}

TEST(ScriptedPort, FileAnswersAndMessages) {
    std::ostringstream out;
    ui::ScriptedPort port(ui::parseScenario("file /x/nota 1.xml\nfile -\n"), out);
    Window w(port);
    port.runMain(w);
    // File answers are used in scenario order, and "-" gives nullopt, which is printed as cancel.
    // A message needs no scenario line; it prints its kind in lowercase and answers OK.
    EXPECT_EQ(port.chooseFile("Abrir", "/x/", "Arquivos XML|*.xml"), std::optional<std::string>("/x/nota 1.xml"));
    EXPECT_EQ(port.chooseFile("Abrir", "/x/", "Arquivos XML|*.xml"), std::nullopt);
    port.message(ui::MessageKind::Warning, "KV", "a\rb");
    EXPECT_EQ(out.str(),
              "file [Abrir] /x/ (Arquivos XML|*.xml) -> /x/nota 1.xml\n"
              "file [Abrir] /x/ (Arquivos XML|*.xml) -> cancel\n"
              "warning [KV] a\\rb -> OK\n");
}

// A dialog opened by a handler takes the next steps until it closes.
class Opener : public ui::FormModel {
public:
    explicit Opener(ui::UiPort& port) : ui::FormModel(port, "TfrmPrincipal", "Principal") {
        addControl("btnAbrir", ui::ControlKind::Button);
        addControl("edtDepois", ui::ControlKind::Edit);
        onClick("btnAbrir", [this] {
            // The dialog lives on the handler's stack and is shown through the same port. Steps
            // after the press go to the dialog until it closes, and only then does the press
            // handler read the dialog's text.
            Window dialog(this->ui(), "TfrmDialogo");
            this->ui().showModal(dialog);
            typedInDialog = dialog.text("edtCodigo");
        });
    }
    std::string typedInDialog;
};

TEST(ScriptedPort, ModalWindowRunsTheNextStepsUntilItCloses) {
    std::ostringstream out;
    ui::ScriptedPort port(ui::parseScenario("press btnAbrir\ntype edtCodigo 42\npress btnFechar\ntype edtDepois ok\n"),
                          out);
    Opener main(port);
    EXPECT_TRUE(port.runMain(main));
    EXPECT_EQ(main.typedInDialog, "42");
    EXPECT_EQ(main.text("edtDepois"), "ok");
}

TEST(ScriptedPort, ScenarioEndingInsideADialogStops) {
    std::ostringstream out;
    ui::ScriptedPort port(ui::parseScenario("\npress btnAbrir\ntype edtCodigo 42\n"), out);
    Opener main(port);
    try {
        port.runMain(main);
        FAIL() << "ran";
    } catch (const ScenarioAbort& a) {
        EXPECT_EQ(a.line, 2);
    }
}

struct ThemeCase {
    const char* ini;
    const char* theme;
    ui::Look look;
};

TEST(Theme, SubstitutionsAndLooks) {
    // An empty setting becomes the default dark theme, and one black theme name is replaced by
    // another. A name the code does not know is kept as it is, but it is shown with the dark look.
    const ThemeCase cases[] = {{"", "Office2007Black", ui::Look::Dark},
                               {"Office2010Black", "Office2007Black", ui::Look::Dark},
                               {"Office2007Blue", "Office2007Blue", ui::Look::Blue},
                               {"Office2010Silver", "Office2010Silver", ui::Look::Silver},
                               {"Fantasia", "Fantasia", ui::Look::Dark}};
    for (const auto& c : cases) {
        EXPECT_EQ(ui::effectiveTheme(c.ini), c.theme) << c.ini;
        EXPECT_EQ(ui::lookForTheme(ui::effectiveTheme(c.ini)), c.look) << c.ini;
    }
}

}  // namespace

namespace {

TEST(FormModelFocus, NextSkipsDisabledReadOnlyAndLabelsAndWraps) {
    std::ostringstream out;
    // A port with an empty scenario serves only as the model's required UI port.
    ui::ScriptedPort port({}, out);
    ui::FormModel f(port, "TfrmTeste", "Teste");
    f.addControl("edtA", ui::ControlKind::Edit);
    f.addControl("lblB", ui::ControlKind::Label);
    f.addControl("edtC", ui::ControlKind::Edit).enabled = false;
    f.addControl("edtD", ui::ControlKind::Edit).readOnly = true;
    f.addControl("grp", ui::ControlKind::Group).enabled = false;
    f.addControl("edtE", ui::ControlKind::Edit).parent = "grp";
    f.addControl("btnF", ui::ControlKind::Button);
    f.setFocus("edtA");
    // Starting from edtA, focus skips the label, the disabled edtC, the read-only edtD and edtE,
    // which sits in a disabled group, and lands on btnF. The next move wraps back to edtA.
    EXPECT_EQ(f.focusNext(), "btnF");
    EXPECT_EQ(f.focusNext(), "edtA");
}

}  // namespace
