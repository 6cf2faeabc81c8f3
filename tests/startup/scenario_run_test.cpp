// Whole runs of build/bin/notadesk through the scripted front end on small company trees:
// what it prints, its exit status and the work tables it leaves (and dumps).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/company_fixture.h"
#include "tests/support/program_copy.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Exit status, or -1 when the program did not exit normally; standard output; standard error; and
// the parsed work-table dump, which stays null when no dump file was written.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
    nlohmann::json dump;
};

// Single-quotes a word for the shell, turning each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// cwd: the folder the program is started from (the test's own when empty).
Result run(const fixture::Company& c, const std::string& scenario, const std::vector<std::string>& parameters,
           const fs::path& cwd = {}) {
    // The scenario file, the dump folder and the captured standard error all live on the fixture's
    // drive.
    const fs::path file = c.drive / "cenario.txt";
    fixture::writeText(file, scenario);
    const fs::path dump = c.drive / "dump";
    const fs::path err = c.drive / "stderr.txt";
    // Builds the command: an optional cd, then NOTADESK_DRIVE set for this command only, then the
    // program with --scenario and its parameters. It adds --dump and sends standard error to a
    // file, while standard output comes back through the pipe.
    std::string command = (cwd.empty() ? std::string() : "cd " + quoted(cwd.string()) + " && ") +
                          "NOTADESK_DRIVE=" + quoted(c.drive.string()) + " " +
                          quoted(test_support::programIn(c.drive).string()) + " --scenario " + quoted(file.string());
    for (const auto& p : parameters) command += " " + quoted(p);
    command += " --dump " + quoted(dump.string()) + " 2>" + quoted(err.string());
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = store::readWholeFile(err);
    // The dump is parsed only when the program wrote it, so a missing dump leaves null and fails
    // any comparison with an expected table list.
    if (fs::exists(dump / "worktables.json")) r.dump = nlohmann::json::parse(store::readWholeFile(dump / "worktables.json"));
    return r;
}

// The parameters of an entry run: company folder, the two work tables and a user name.
const std::vector<std::string> kEntry = {"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};

TEST(ScenarioRun, EscBeforeAFileEndsWithEmptyWorkTables) {
    fixture::Company c{fixture::Kind::Plain};
    c.writeSettings();
    const Result r = run(c, "# nothing chosen\nkey Esc\n", kEntry);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.dump, nlohmann::json::parse(R"({"XDADOS": [], "XITEM": []})"));
    EXPECT_TRUE(fs::exists(c.company() / "XDADOS.DBF"));
    EXPECT_TRUE(fs::exists(c.company() / "XITEM.DBF"));
    EXPECT_TRUE(fs::exists(c.root() / "CADEMAIL.DBF"));  // the mail-account check ran
}

// The company folder has no FIRMA in its name, and the program is started from an empty erp
// folder. An information box must report that CADEMAIL.DBF cannot be created, and no table may
// appear in the start folder or on the drive.
TEST(ScenarioRun, WithoutAFirmaFolderNoTableIsCreatedWhereTheProgramStarted) {
    fixture::Company c{fixture::Kind::Plain};
    c.useCompanyFolder("EMPRESA1");
    c.writeSettings();
    const fs::path startedIn = c.drive / "erp";
    fs::create_directories(startedIn);
    const Result r = run(c, "key Esc\n", {"\\QAP\\EMPRESA1", "XDADOS", "XITEM", "JOAO"}, startedIn);
    EXPECT_EQ(r.status, 0) << r.err;
    // The front end prints each box as its kind, its title in brackets and its text with control
    // characters written as \r, followed by the answer given.
    EXPECT_NE(r.out.find("information [KV Importação XML] Erro na criação do arquivo CADEMAIL.DBF!!\\r\\rA pasta da "
                         "empresa não contém \\FIRMA"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::is_empty(startedIn));
    EXPECT_FALSE(fs::exists(c.drive / "CADEMAIL.DBF"));
}

TEST(ScenarioRun, DisabledBoxStopsAndAnEmptyScenarioJustCloses) {
    fixture::Company c{fixture::Kind::Plain};
    c.writeSettings();
    const Result r = run(c, "type edtData 01/02/2025\n", kEntry);  // disabled before a file
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("linha 1"), std::string::npos) << r.err;
    const Result ok = run(c, "", kEntry);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.dump["XITEM"].size(), 0u);
}

struct StopCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
    std::string scenario;
    std::string line;
};

class ScenarioStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ScenarioStops, WithStatusThreeAndTheLine) {
    fixture::Company c{fixture::Kind::Plain};
    c.writeSettings();
    const Result r = run(c, GetParam().scenario, kEntry);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("linha " + GetParam().line + ":"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioStops,
                         ::testing::Values(StopCase{"UnknownControl", "\n# x\npress btnNaoExiste\n", "3"},
                                           StopCase{"DisabledControl", "press btnImportar\n", "1"},
                                           StopCase{"UnknownStep", "key Esc\nvoa btnXML\n", "2"},
                                           StopCase{"FileDialogWithoutAnswer", "answer yes\npress btnXML\n", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that ends on a box exits with status 1, and its output is that box line with its OK
// answer.
TEST(ScenarioRun, TwoParametersGiveOneErrorBoxAndTheProgramEnds) {
    fixture::Company c{fixture::Kind::Plain};
    c.writeSettings();
    const Result r = run(c, "key Esc\n", {"\\QAP\\FIRMA001", "XDADOS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "error [KV Importação XML] Parametro da FIRMA ou das tabelas não informados! Sistema sera encerrado. "
              "-> OK\n");
}

// The empty-regime box ends the run before the XITEM work table is created.
TEST(ScenarioRun, EmptyTaxRegimeEndsWithItsMessage) {
    fixture::Company c{fixture::Kind::Plain};
    c.settings["TP_EMPRESA"] = "";
    c.writeSettings();
    const Result r = run(c, "key Esc\n", kEntry);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "information [KV Importação XML] Favor preencher o campo Tributação Empresa. \\r \\rDados da Empresa > "
              "Aba Outras Configurações (F6). -> OK\n");
    EXPECT_FALSE(fs::exists(c.company() / "XITEM.DBF"));
}

// Lower-case parameters still select the CTe mode: no entry tables are created, and the dump holds
// the two CTe tables instead. A second run in the same mode stops with status 3 on btnXML, an
// entry-window control.
TEST(ScenarioRun, LowerCaseCteModeOpensTheCteWindowOnly) {
    fixture::Company c{fixture::Kind::Plain};
    c.writeSettings();
    const Result r = run(c, "key Esc\n", {"\\qap\\firma001", "xdadosct", "JOAO"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(store::findFileNoCase(c.company(), "XDADOS.DBF"));
    EXPECT_FALSE(store::findFileNoCase(c.company(), "XITEM.DBF"));
    EXPECT_TRUE(r.dump.contains("XDADOSCT"));
    EXPECT_TRUE(r.dump.contains("XNOTASCT"));
    // The entry window's controls are not there.
    const Result stop = run(c, "press btnXML\n", {"\\QAP\\FIRMA001", "XDADOSCT", "JOAO"});
    EXPECT_EQ(stop.status, 3);
}

// With no settings table in the company folder, the run ends on the load failure box with status
// 1, and the box text carries the Diretorio marker.
TEST(ScenarioRun, MissingSettingsTableEndsWithTheLoadFailure) {
    fixture::Company c{fixture::Kind::Plain};  // no DADOSSIS
    const Result r = run(c, "key Esc\n", kEntry);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("error [KV Importação XML] Erro ao abrir os dados da empresa o sistema sera fechado ", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\\n\\rDiretorio.:"), std::string::npos);
}

}  // namespace
