// Whole runs of build/bin/tabview through the scripted front end: what it prints, the output
// file it leaves for the ERP, and that no table changed (every file under QAP read before and
// after the run).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>

#include "tests/support/program_copy.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

namespace fs = std::filesystem;
using viewertest::Drive;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps s in single quotes for the shell that popen starts; each embedded quote becomes '\''
// (close, escaped quote, reopen), so a'b becomes 'a'\''b'. Table names such as produto" where 1=0
// -- and backslash paths then reach the program as one argument each.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Writes the scenario to a file on the drive, runs tabview with NOTADESK_DRIVE set to that drive
// and stderr sent to a file, and collects everything the program prints on stdout until the pipe
// reaches end of file.
Result run(const Drive& d, const std::string& scenario, const std::vector<std::string>& parameters) {
    const fs::path file = d.drive() / "cenario.txt";
    fixture::writeText(file, scenario);
    const fs::path err = d.drive() / "stderr.txt";
    std::string command = "NOTADESK_DRIVE=" + quoted(d.drive().string()) + " " +
                          quoted(test_support::programIn(d.drive(), "tabview").string()) + " --scenario " +
                          quoted(file.string());
    for (const auto& p : parameters) command += " " + quoted(p);
    command += " 2>" + quoted(err.string());
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose gives a wait status; a program that did not exit normally, for example one killed by
    // a signal, gets -1 so the status check fails.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, so the file holds all that the program wrote to stderr; the tests
    // show it only when the exit status is wrong.
    r.err = store::readWholeFile(err);
    return r;
}

// A company folder with no drive letter, used as the first parameter of most cases.
const std::string kFirma = "\\QAP\\FIRMA001";
const std::string kOut = "{OUT}";  // stands for the output file of the case

// The state line for the unfiltered PRODUTO table of three rows: focused is the 1-based focused
// row and first is its code, so produto(2, "000020") is the line for the second row.
std::string produto(int focused, const std::string& first) {
    return "consulta [KV Consulta] columns=CODIGO|DESCR|PRECO|DATA rows=3 focused=" + std::to_string(focused) +
           " first=" + first + " sql=select * from \"produto\"\n";
}

// The line after a step of the filter row: the rows that pass it and the query that found them.
std::string filtrado(const std::string& columns, int rows, int focused, const std::string& first,
                     const std::string& table, const std::string& where) {
    // Builds the same line as produto() but for any table and column list, with the where clause
    // appended after the quoted table name.
    return "consulta [KV Consulta] columns=" + columns + " rows=" + std::to_string(rows) +
           " focused=" + std::to_string(focused) + " first=" + first + " sql=select * from \"" + table + "\"" + where +
           "\n";
}
// The columns of PRODUTO in grid order, as produto() prints them.
const std::string kProdutoColunas = "CODIGO|DESCR|PRECO|DATA";
// The condition for one filter box: column is the 0-based grid column and names the bound
// parameter, so CODIGO is :f0, DESCR :f1, PRECO :f2 and DATA :f3.
std::string naColuna(const std::string& field, int column) {
    return "instr(kv_filtro(\"" + field + "\"), :f" + std::to_string(column) + ") > 0";
}

// Expected when the table cannot be opened: a message acknowledged with OK, then a grid with no
// columns, no rows and no query. Four cases share it: a missing table, SQL in the name, a path in
// the name and a missing folder.
const std::string kNaoETabela =
    "information [KV Consulta] Erro na execução -> OK\n"
    "consulta [KV Consulta] columns= rows=0 focused=0 first= sql=\n";

// One whole run of tabview: its parameters, the scripted steps and everything it should print and
// write.
struct Case {
    const char* name;
    std::vector<std::string> parameters;
    std::string scenario;
    std::string expectedOut;
    std::optional<std::string> outputFile;  // nullopt: no output file is written
    std::string ini;                         // tabview.ini beside the program, when given

    // Lets gtest print a failing case by its name rather than by the bytes of every field.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// In these cases a state line appears when the window opens and again after row and type steps;
// Esc adds none, and Enter adds a line only when it shows a message. Output files end in CRLF. In
// TheCodeIsComparedExactly, 00002 matches none of the six-character codes, so row 1 stays focused
// and Enter writes 000010.
const std::vector<Case> kCases = {
    {"OnlyAFolderOpensTheCustomersOfTheDefaultFolder", {kFirma}, "key Esc\n",
     "information [KV Consulta] Tabela não informada -> OK\n"
     "consulta [KV Consulta] columns=CODIGO|NOME rows=2 focused=1 first=    1 sql=select * from \"clientes\"\n",
     std::nullopt},
    {"TheDefaultFolderIsASettingBesideTheProgram", {kFirma}, "key Esc\n",
     "information [KV Consulta] Tabela não informada -> OK\n"
     "consulta [KV Consulta] columns=CODIGO|NOME rows=2 focused=1 first=    1 sql=select * from \"clientes\"\n",
     std::nullopt, "[CONSULTA]\r\nPASTA_PADRAO=C:\\QAP\\OUTRA\r\n"},
    {"OpensOnTheRowOfTheCodeAndEnterWritesIt", {kFirma, "produto", kOut, "000020"}, "key Enter\n",
     produto(2, "000020"), "000020\r\n"},
    {"EnterWritesTheRowFocusedAtThatMoment", {kFirma, "produto", kOut, "000020"}, "row 3\nkey Enter\n",
     produto(2, "000020") + produto(3, "000030"), "000030\r\n"},
    {"ACodeNotFoundLeavesTheFirstRowFocused", {kFirma, "produto", kOut, "000099"}, "key Enter\n",
     produto(1, "000010"), "000010\r\n"},
    {"TheCodeIsComparedExactly", {kFirma, "produto", kOut, "00002"}, "key Enter\n", produto(1, "000010"),
     "000010\r\n"},
    {"EnterOnAnEmptyResultWritesAnEmptyLine", {kFirma, "vazia", kOut}, "key Enter\n",
     "consulta [KV Consulta] columns=CODIGO rows=0 focused=0 first= sql=select * from \"vazia\"\n", "\r\n"},
    {"EnterWithoutAnOutputFileSaysSoAndStaysOpen", {kFirma, "produto"}, "key Enter\nrow 2\nkey Esc\n",
     produto(1, "000010") + "information [KV Consulta] Arquivo não informado -> OK\n" + produto(2, "000020"),
     std::nullopt},
    {"EscClosesWithoutWriting", {kFirma, "produto", kOut, "000020"}, "key Esc\n", produto(2, "000020"),
     std::nullopt},
    {"ANameThatIsNotATableFails", {kFirma, "naoexiste", kOut}, "key Enter\n", kNaoETabela, "\r\n"},
    {"SqlInATableNameIsNeverRun", {kFirma, "produto\" where 1=0 --", kOut}, "key Esc\n", kNaoETabela,
     std::nullopt},
    {"APathInATableNameIsRefused", {kFirma, "..\\FIRMA4\\clientes", kOut}, "key Esc\n", kNaoETabela,
     std::nullopt},
    {"AFolderThatDoesNotExistFails", {"\\QAP\\FIRMA999", "produto", kOut}, "key Esc\n", kNaoETabela,
     std::nullopt},
    {"OemTextIsReadRightAndWrittenForWindows", {"D:\\QAP\\FIRMA001", "NOMES", kOut, "JOÃO"}, "key Enter\n",
     "consulta [KV Consulta] columns=NOME rows=2 focused=1 first=JOÃO sql=select * from \"NOMES\"\n",
     "JO\xC3O\r\n"},
    {"ADateIsWrittenAsTheConnectionShowsIt", {kFirma, "datas", kOut}, "key Enter\n",
     "consulta [KV Consulta] columns=DATA|NOTA rows=1 focused=1 first=05/01/2024 sql=select * from \"datas\"\n",
     "05/01/2024\r\n"},
    // The filter row: what is typed into a column's box narrows the rows as the grid shows
    // them (case and accents aside, dates as dd/MM/yyyy, numbers as read), Enter in the box
    // takes the row shown first, and an emptied box brings every row back.
    {"TypeInTheFilterRowNarrowsTheRowsAndEnterTakesTheRowShown", {kFirma, "produto", kOut},
     "type filtroDESCR porca sext\nkey Enter\n",
     produto(1, "000010") + filtrado(kProdutoColunas, 1, 1, "000020", "produto", " where " + naColuna("DESCR", 1)),
     "000020\r\n"},
    {"TheFilterRowFindsDatesAsShownAndNumbers", {kFirma, "produto", kOut},
     "type filtroDATA /02/2024\ntype filtroDATA\ntype filtroPRECO 0.\nrow 2 cxgConsulta\nkey Enter\n",
     produto(1, "000010") + filtrado(kProdutoColunas, 1, 1, "000020", "produto", " where " + naColuna("DATA", 3)) +
         produto(1, "000010") +
         filtrado(kProdutoColunas, 2, 1, "000020", "produto", " where " + naColuna("PRECO", 2)) +
         filtrado(kProdutoColunas, 2, 1, "000020", "produto", " where " + naColuna("PRECO", 2)) +  // focus on the grid
         filtrado(kProdutoColunas, 2, 2, "000030", "produto", " where " + naColuna("PRECO", 2)),
     "000030\r\n"},
    {"TheFilterRowIgnoresCaseAndAccentsAndTwoBoxesMustBothPass", {kFirma, "produto", kOut},
     "type filtroDESCR U\ntype filtroCODIGO 3\nkey Enter\n",
     produto(1, "000010") +
         filtrado(kProdutoColunas, 2, 1, "000010", "produto", " where " + naColuna("DESCR", 1)) +
         filtrado(kProdutoColunas, 1, 1, "000030", "produto",
                  " where " + naColuna("CODIGO", 0) + " and " + naColuna("DESCR", 1)),
     "000030\r\n"},
    {"AnAccentedFilterFindsOemText", {kFirma, "NOMES", kOut}, "type filtroNOME joão\nkey Enter\n",
     "consulta [KV Consulta] columns=NOME rows=2 focused=1 first=JOÃO sql=select * from \"NOMES\"\n" +
         filtrado("NOME", 1, 1, "JOÃO", "NOMES", " where " + naColuna("NOME", 0)),
     "JO\xC3O\r\n"},
    {"AFilterNothingPassesLeavesNoRowAndEnterWritesAnEmptyLine", {kFirma, "produto", kOut},
     "type filtroDESCR xyz\nkey Enter\n",
     produto(1, "000010") + filtrado(kProdutoColunas, 0, 0, "", "produto", " where " + naColuna("DESCR", 1)),
     "\r\n"},
};

// Holds no state of its own; each case builds a fresh Drive in the test body.
class TabviewScenario : public ::testing::TestWithParam<Case> {};

TEST_P(TabviewScenario, PrintsWritesAndChangesNoTable) {
    const Case& c = GetParam();
    Drive d;
    // Only the default-folder case has an ini. Renaming FIRMA4 to OUTRA means clientes can be
    // found only through the setting.
    if (!c.ini.empty()) {
        // Called for its effect only; its returned path is discarded, and the ini is written
        // beside the program after it.
        test_support::programIn(d.drive(), "tabview");
        fixture::writeText(d.drive() / "bin" / "tabview.ini", c.ini);
        // The setting must be what is read: the ERP's own default folder is gone.
        fs::rename(d.firma4, d.company.root() / "OUTRA");
    }
    // A folder of its own, so the count of entries below sees only what the run left there.
    const fs::path outFolder = d.drive() / "saida";
    fs::create_directories(outFolder);
    const fs::path out = outFolder / "RETORNO.TXT";
    std::vector<std::string> parameters = c.parameters;
    for (auto& p : parameters)
        if (p == kOut) p = out.string();
    // Snapshot of every file under QAP, taken before the run for the comparison at the end.
    const auto before = d.tables();
    const Result r = run(d, c.scenario, parameters);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expectedOut);
    if (c.outputFile) {
        EXPECT_EQ(store::readWholeFile(out), *c.outputFile);
        // Written under a temporary name and renamed: nothing else is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(outFolder), fs::directory_iterator()), 1);
    } else {
        // Esc, or a failed open, must leave no file at all, not even an empty one.
        EXPECT_FALSE(fs::exists(out));
    }
    // The maps compare names and bytes, so any file added, removed or changed under QAP fails the
    // test.
    EXPECT_EQ(d.tables(), before);
}

// Names each instance after Case::name, so a failure report names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, TabviewScenario, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The old content is longer than 000030\r\n, so the exact comparison fails if any tail of it
// survives. The parameter says C:\Temp\RETORNO.TXT while the check reads TEMP/retorno.txt under
// the test drive.
TEST(TabviewOutput, AnOutputFileIsReplacedWholeAndAWindowsPathIsFoundUnderTheDrive) {
    Drive d;
    fs::create_directories(d.drive() / "TEMP");
    fixture::writeText(d.drive() / "TEMP" / "retorno.txt", "velho conteúdo muito mais longo\r\n");
    const Result r = run(d, "key Enter\n", {kFirma, "produto", "C:\\Temp\\RETORNO.TXT", "000030"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(store::readWholeFile(d.drive() / "TEMP" / "retorno.txt"), "000030\r\n");
}

TEST(TabviewOutput, AFolderThatCannotBeWrittenKeepsTheWindowOpenWithAMessage) {
    Drive d;
    // The folders nao and ha do not exist, so the write fails. The window must stay open for the
    // second step, Esc, which then ends the run with status 0.
    const Result r = run(d, "key Enter\nkey Esc\n", {kFirma, "produto", (d.drive() / "nao" / "ha" / "r.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error [KV Consulta] Não foi possível gravar o arquivo"), std::string::npos) << r.out;
    // The failed write must not create the missing folders along the way.
    EXPECT_FALSE(fs::exists(d.drive() / "nao"));
}

}  // namespace
