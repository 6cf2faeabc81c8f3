// dbftool as support staff run it: create from a spec, dump, index, keys, check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "../store/dbf_test_support.h"

namespace {

using nlohmann::json;
using store::DbfTable;

const std::string kTool = std::string(NOTADESK_BIN_DIR) + "/dbftool";
const std::string kDemoSpec = std::string(NOTADESK_SOURCE_DIR) + "/tools/demo/clientes.json";

std::string shellArg(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// stderr is folded into out, so the error texts the tests look for are found whichever stream the
// tool uses.
dbftest::RunResult tool(const std::string& args) { return dbftest::run(kTool + " " + args + " 2>&1"); }

TEST(Dbftool, CreateThenDumpGivesTheSpecBack) {
    dbftest::ScratchFolder scratch;
    // create writes the table and the three tags the demo spec names into the scratch folder.
    auto created = tool("create " + shellArg(kDemoSpec) + " " + shellArg(scratch.path));
    ASSERT_EQ(created.status, 0) << created.out;
    for (const char* f : {"CLIENTES.dbf", "INDCODCL.cdx", "INDNOMCL.cdx", "INDCGCCL.cdx"})
        EXPECT_TRUE(std::filesystem::exists(scratch.path / f)) << f;

    auto dumped = tool("dump " + shellArg(scratch.path) + " clientes --json");
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    json got = json::parse(dumped.out);
    json spec = json::parse(store::readWholeFile(kDemoSpec));
    EXPECT_EQ(got["fields"], spec["fields"]);
    json expected = json::array();
    // The spec's deleted list holds 1-based record numbers; those rows are left out while the rest
    // keep their own number, so deleting 2 of three records gives rows with _recno 1 and 3.
    std::set<int> deleted(spec["deleted"].begin(), spec["deleted"].end());
    int recno = 0;
    for (const auto& values : spec["records"]) {
        ++recno;
        if (deleted.count(recno)) continue;
        json row;
        row["_recno"] = recno;
        // Each row maps the field names (the first element of each spec field) to the spec's
        // values in field order.
        for (std::size_t i = 0; i < values.size(); ++i) row[spec["fields"][i][0].get<std::string>()] = values[i];
        expected.push_back(row);
    }
    EXPECT_EQ(got["records"], expected);

    // Table names match without regard to case: the JSON dump above asked for clientes.
    auto text = tool("dump " + shellArg(scratch.path) + " CLIENTES");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("PADARIA SÃO JOSÉ LTDA"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("MERCADINHO"), std::string::npos) << "deleted rows are not dumped";
}

TEST(Dbftool, KeysInIndexOrderAndCheck) {
    dbftest::ScratchFolder scratch;
    ASSERT_EQ(tool("create " + shellArg(kDemoSpec) + " " + shellArg(scratch.path)).status, 0);
    auto pad = [](std::string s, std::size_t n) {
        // widths count characters of the table's page, one byte each
        std::size_t chars = 0;
        // Only bytes that are not UTF-8 continuation bytes are counted, so AÇOUGUE BOM PREÇO is 19
        // bytes but 17 characters and gets 23 spaces to reach 40.
        for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
        return s + std::string(n - chars, ' ');
    };
    struct Case {
        const char* tag;
        const char* expression;  // nullptr: made by create
        std::string keys;
    };
    // Each line is the key, a tab and the record number, in index order; MERCADINHO ANTIGO shows
    // as record 3 although the dump leaves it out as deleted, so tags still hold deleted records'
    // keys.
    const Case cases[] = {
        {"INDNOMCL", nullptr,
         pad("AÇOUGUE BOM PREÇO", 40) + "\t2\n" + pad("MERCADINHO ANTIGO", 40) + "\t3\n" +
             pad("PADARIA SÃO JOSÉ LTDA", 40) + "\t1\n"},
        {"INDCODCL", nullptr, "    1\t1\n    2\t2\n    3\t3\n"},
        {"INDLIM", "LIMITE", "0\t2\n250\t3\n1500.5\t1\n"},
        {"INDDATA", "DT_CAD", "20190502\t3\n20231120\t2\n20240301\t1\n"},
        {"INDDTOS", "DTOS(DT_CAD)+CODIGO_CLI", "20190502    3\t3\n20231120    2\t2\n20240301    1\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Tags without an expression are the ones create made; the others are built here before
        // their keys are read.
        if (c.expression) {
            auto built = tool("index " + shellArg(scratch.path) + " CLIENTES " + c.tag + " '" + c.expression + "'");
            ASSERT_EQ(built.status, 0) << built.out;
        }
        auto keys = tool("keys " + shellArg(scratch.path) + " CLIENTES " + c.tag);
        ASSERT_EQ(keys.status, 0) << keys.out;
        EXPECT_EQ(keys.out, c.keys);
    }
    // Tag names match without regard to case as well (indlim).
    auto checked = tool("check " + shellArg(scratch.path) + " CLIENTES INDNOMCL INDCODCL indlim INDDATA INDDTOS");
    EXPECT_EQ(checked.status, 0) << checked.out;
    // Status 1 marks a failed operation (missing tag, unknown function, missing table); status 2
    // marks a call without its arguments.
    EXPECT_EQ(tool("check " + shellArg(scratch.path) + " CLIENTES NAOHA").status, 1);
    EXPECT_EQ(tool("index " + shellArg(scratch.path) + " CLIENTES INDX 'FUNCAO(NOME_CLI)'").status, 1);
    EXPECT_EQ(tool("keys").status, 2);
    EXPECT_EQ(tool("dump " + shellArg(scratch.path) + " NAOHA").status, 1);
}

// The issue's workload: a tag built on 50,000 records, then 10,000 appends, 5,000 key edits and
// 5,000 deletes through the store; the walk gives exactly the live records in key order and
// dbftool check agrees. A record appended with the tag closed makes check fail.
TEST(Dbftool, CheckAgreesAfterAHeavyRunOfChangesAndCatchesAStaleTag) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "MOVIMENT",
                         {{"CODIGO", 'C', 8, 0}, {"NOME", 'C', 30, 0}, {"VALOR", 'N', 10, 2}, {"DATA", 'D', 8, 0}});
    // A fixed seed makes every run do the same records, edits and deletes.
    std::mt19937 rng(11);
    auto fill = [&](DbfTable& t) {
        char code[16];
        std::snprintf(code, sizeof code, "%08u", static_cast<unsigned>(rng() % 100000000));
        t.setText("CODIGO", code);
        t.setText("NOME", "Cliente " + std::to_string(rng() % 5000));
        t.setNumber("VALOR", static_cast<double>(rng() % 100000) / 100.0);
        t.setDate("DATA", store::Date::fromJulianDay(2455000 + static_cast<long>(rng() % 5000)));
    };
    {
        DbfTable t;
        // The first 50,000 records go in before any tag exists, and each tag is then built over
        // the whole table at once.
        t.open(scratch.path, "MOVIMENT", store::OpenMode::Exclusive);
        for (int i = 0; i < 50000; ++i) {
            t.append();
            fill(t);
            t.post();
        }
        t.createTag("MOVCOD", "CODIGO");
        t.createTag("MOVNOM", "UPPER(NOME)");
    }
    // Reopened with both tags open, so every append, edit and delete below must keep them in step.
    DbfTable t;
    t.open(scratch.path, "MOVIMENT");
    t.openTag("MOVCOD");
    t.openTag("MOVNOM");
    for (int i = 0; i < 10000; ++i) {
        t.append();
        fill(t);
        t.post();
    }
    for (int i = 0; i < 5000; ++i) {
        // go takes 1-based numbers, so 1 + rng() % physicalCount() can land on any physical
        // record, deleted or not.
        ASSERT_TRUE(t.go(1 + rng() % t.physicalCount()));
        t.edit();
        // Odd steps change CODIGO, the MOVCOD key; even steps change NOME, which MOVNOM reads
        // through UPPER.
        if (i % 2) {
            char code[16];
            std::snprintf(code, sizeof code, "%08u", static_cast<unsigned>(rng() % 100000000));
            t.setText("CODIGO", code);
        } else {
            t.setText("NOME", "Editado " + std::to_string(rng() % 5000));
        }
        t.post();
    }
    for (int deleted = 0; deleted < 5000;) {
        ASSERT_TRUE(t.go(1 + rng() % t.physicalCount()));
        // A record already deleted is skipped without counting, so exactly 5,000 distinct records
        // end up deleted.
        if (t.isDeleted()) continue;
        t.deleteRecord();
        ++deleted;
    }
    // 60,000 physical records less 5,000 deleted leaves 55,000 live ones.
    EXPECT_EQ(t.recordCount(), 55000u);
    for (const char* tag : {"MOVCOD", "MOVNOM"}) {
        SCOPED_TRACE(tag);
        t.setOrder(tag);
        const store::Expression* expr = t.tagExpression(tag);
        std::vector<std::pair<std::string, std::uint32_t>> walked;
        std::string key;
        for (t.first(); !t.eof(); t.next()) {
            // Each key is recomputed from the record itself, so a tag entry left over from an old
            // value shows up as a pair out of order.
            expr->key(t.rawRecord(), key);
            walked.emplace_back(key, t.recno());
        }
        // Pairs compare key first and record number second, so equal keys must also come in
        // ascending record order.
        EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
        std::set<std::uint32_t> recnos;
        for (const auto& w : walked) recnos.insert(w.second);
        EXPECT_EQ(walked.size(), 55000u);
        // As many distinct record numbers as entries: no live record is missing or visited twice.
        EXPECT_EQ(recnos.size(), 55000u);
    }
    t.close();
    auto checked = tool("check " + shellArg(scratch.path) + " moviment MOVCOD MOVNOM");
    EXPECT_EQ(checked.status, 0) << checked.out;

    t.open(scratch.path, "MOVIMENT");  // no tags open: the append leaves them stale
    t.append();
    fill(t);
    t.post();
    t.close();
    checked = tool("check " + shellArg(scratch.path) + " MOVIMENT MOVCOD");
    EXPECT_EQ(checked.status, 1) << checked.out;
    // The record appended without tags is physical record 60,001, and check must name it.
    EXPECT_NE(checked.out.find("60001"), std::string::npos) << checked.out;
}

TEST(Dbftool, ADamagedTableIsReportedAndLeftAsItWas) {
    dbftest::ScratchFolder scratch;
    ASSERT_EQ(tool("create " + shellArg(kDemoSpec) + " " + shellArg(scratch.path)).status, 0);
    std::string bytes = store::readWholeFile(scratch.path / "CLIENTES.dbf");
    // Only the first byte of the header's record count is changed.
    bytes[4] = 99;  // a count past the end
    dbftest::writeFile(scratch.path / "CLIENTES.dbf", bytes);
    // The snapshot taken before is compared at the end, so none of the commands, index included,
    // may write to a damaged table.
    auto before = dbftest::snapshot(scratch.path);
    for (const char* args : {"dump %s CLIENTES", "check %s CLIENTES INDCODCL", "index %s CLIENTES INDNOVO NOME_CLI"}) {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, args, shellArg(scratch.path).c_str());
        auto r = tool(cmd);
        EXPECT_NE(r.status, 0) << cmd;
        EXPECT_NE(r.out.find("danificada"), std::string::npos) << r.out;
    }
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

// A table as another program may leave it: a field name with a letter outside ASCII (in the
// table's code page) and numbers that are not clean. The table, a JSON dump and SQL read the
// same names and the same values, the values the one field codec gives.
TEST(Dbftool, OddNamesAndNumbersReadTheSameOnEveryPath) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "ODD", {{"CODIGO", 'C', 4, 0}, {"PRECOX", 'N', 10, 2}, {"QTD", 'N', 8, 0}},
                         store::CodePage::Cp1252);
    struct Row {
        const char* preco;  // the field's 10 bytes
        const char* qtd;    // 8 bytes
        double precoValue, qtdValue;
    };
    // The expected numbers are what the codec gives: 1e400 reads as 1, 1,50 as 1, -1- as -1, and
    // abc and ****** as 0.
    const Row rows[] = {
        {"     12.30", "      42", 12.3, 42},  {"     1e400", "   1e400", 1, 1},
        {"       abc", "  ******", 0, 0},        {"      1,50", "     -1-", 1, -1},
        {"1" "000000000", "99999999", 1e9, 99999999},
    };
    // Offset 32 + 32 is the second field's 32-byte descriptor after the 32-byte header, and its
    // name starts there.
    std::string bytes = store::readWholeFile(scratch.path / "ODD.dbf");
    bytes[32 + 32 + 3] = '\xC7';  // PRECOX -> PREÇO in cp1252 (the name ends at the NUL after it)
    bytes[32 + 32 + 5] = '\0';
    bytes.pop_back();  // the end-of-file mark goes after the records
    std::uint32_t count = 0;
    for (const Row& r : rows) {
        const std::string number = std::to_string(++count);
        // Each record is a blank deletion flag, a 4-byte CODIGO such as R1 followed by two spaces,
        // and then the raw 10 and 8 bytes of PRECO and QTD.
        bytes += std::string(" ") + "R" + number + std::string(4 - 1 - number.size(), ' ') + r.preco + r.qtd;
    }
    bytes += '\x1A';
    // Five rows fit in the count's first byte.
    bytes[4] = static_cast<char>(count);
    dbftest::writeFile(scratch.path / "ODD.dbf", bytes);

    DbfTable t;
    t.open(scratch.path, "ODD");
    ASSERT_EQ(t.fields()[1].name, "PREÇO");
    std::vector<std::pair<double, double>> table;
    // Values read through the table in record order, to compare with the dump and SQL below.
    for (t.first(); !t.eof(); t.next()) table.emplace_back(t.number("PREÇO"), t.number("QTD"));

    auto dumped = tool("dump " + shellArg(scratch.path) + " odd --json");
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    const json got = json::parse(dumped.out);
    EXPECT_EQ(got["fields"][1][0], "PREÇO");

    // The query quotes the non-ASCII name, and the header line must give it back as PREÇO.
    auto sql = tool("sql " + shellArg(scratch.path) + " 'select \"PREÇO\", qtd from odd order by codigo'");
    ASSERT_EQ(sql.status, 0) << sql.out;
    std::istringstream lines(sql.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "PREÇO\tQTD");

    ASSERT_EQ(table.size(), std::size(rows));
    ASSERT_EQ(got["records"].size(), std::size(rows));
    // Row i must match on every path; ordering by codigo keeps SQL in R1 to R5 order, the same as
    // record order.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::string(rows[i].preco) + " / " + rows[i].qtd);
        EXPECT_DOUBLE_EQ(table[i].first, rows[i].precoValue);
        EXPECT_DOUBLE_EQ(table[i].second, rows[i].qtdValue);
        EXPECT_DOUBLE_EQ(got["records"][i]["PREÇO"].get<double>(), rows[i].precoValue);
        EXPECT_DOUBLE_EQ(got["records"][i]["QTD"].get<double>(), rows[i].qtdValue);
        ASSERT_TRUE(std::getline(lines, line));
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_DOUBLE_EQ(std::stod(line.substr(0, tab)), rows[i].precoValue) << line;
        EXPECT_DOUBLE_EQ(std::stod(line.substr(tab + 1)), rows[i].qtdValue) << line;
    }
}

// Two fields of one name cannot be told apart by a dump, by SQL or by the import: the table is
// damaged, and every path says which fields in Portuguese.
TEST(Dbftool, TwoFieldsOfOneNameAreDamageOnEveryPath) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "DUP", {{"CODIGO", 'C', 4, 0}, {"NOMEX", 'C', 10, 0}, {"NOME", 'C', 10, 0}});
    std::string bytes = store::readWholeFile(scratch.path / "DUP.dbf");
    // Cutting NOMEX after its fourth letter leaves two fields named NOME, the second and the
    // third.
    bytes[32 + 32 + 4] = '\0';  // NOMEX -> NOME
    dbftest::writeFile(scratch.path / "DUP.dbf", bytes);
    auto before = dbftest::snapshot(scratch.path);
    DbfTable t;
    try {
        t.open(scratch.path, "DUP");
        ADD_FAILURE() << "opened";
    } catch (const store::DamagedFileError& e) {
        // The message must give both field positions and the shared name.
        EXPECT_NE(std::string(e.what()).find("os campos 2 e 3 têm o mesmo nome (NOME)"), std::string::npos) << e.what();
    }
    for (const char* args : {"dump %s DUP", "dump %s DUP --json", "sql %s 'select * from dup'",
                             "check %s DUP CODIGO"}) {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, args, shellArg(scratch.path).c_str());
        auto r = tool(cmd);
        EXPECT_NE(r.status, 0) << cmd;
        EXPECT_NE(r.out.find("Tabela DUP danificada"), std::string::npos) << cmd << ": " << r.out;
        EXPECT_NE(r.out.find("mesmo nome"), std::string::npos) << cmd << ": " << r.out;
        // No path may print vtable, so the SQL path has to report the same damage as the others.
        EXPECT_EQ(r.out.find("vtable"), std::string::npos) << cmd << ": " << r.out;
    }
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

}  // namespace

namespace {

TEST(Dbftool, BadSpecsAreRefusedWithTheReason) {
    struct Case {
        const char* spec;  // nullptr: the file is missing
        const char* reason;
    };
    // Each bad spec is paired with a fragment of the reason create must print with status 1: an
    // unreadable file, broken JSON, a code page, a field type, a width above 1000, a value too
    // wide for N 5,2, a date that does not exist, and a deleted number past the records.
    const Case cases[] = {
        {nullptr, "não foi possível ler"},
        {"{\"table\": \"T\", \"fields\": [", "JSON"},
        {R"({"table": "T", "codepage": "cp437", "fields": [["A","C",5,0]]})", "página de código"},
        {R"({"table": "T", "fields": [["A","X",5,0]]})", "tipo"},
        {R"({"table": "T", "fields": [["A","C",1001,0]]})", "1000"},
        {R"({"table": "T", "fields": [["V","N",5,2]], "records": [[123.456]]})", "não cabe"},
        {R"({"table": "T", "fields": [["D","D",8,0]], "records": [["2024-02-30"]]})", "data"},
        {R"({"table": "T", "fields": [["A","C",5,0]], "records": [["x"]], "deleted": [2]})", "não existe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh folder for each case, so the first case really has no spec.json.
        dbftest::ScratchFolder scratch;
        auto spec = scratch.path / "spec.json";
        if (c.spec) dbftest::writeFile(spec, c.spec);
        auto r = tool("create " + shellArg(spec) + " " + shellArg(scratch.path / "out"));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    }
}

}  // namespace

namespace {

// dbftool under a memory limit and a time limit: a walk that went round would be killed.
dbftest::RunResult boundedTool(const std::string& args) {
    // The address-space cap and the 60-second timeout stop a looping walk instead of letting it
    // hang the suite.
    return dbftest::run("ulimit -v 2000000; timeout 60 " + kTool + " " + args + " 2>&1");
}

TEST(Dbftool, TagNamesAreBareNamesAndNothingIsWrittenOutsideTheFolder) {
    dbftest::ScratchFolder scratch;
    const auto folder = scratch.path / "empresa";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(tool("create " + shellArg(kDemoSpec) + " " + shellArg(folder)).status, 0);
    // A tag name with the .cdx extension still counts as a bare name and is reported without it.
    auto ok = boundedTool("check " + shellArg(folder) + " CLIENTES INDCODCL.cdx");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("INDCODCL: ok"), std::string::npos) << ok.out;
    auto before = dbftest::snapshot(scratch.path);
    auto inside = dbftest::snapshot(folder);
    // Each of these names has a directory part (./, ../ or an absolute path) and must be refused.
    for (const char* args : {"check %s CLIENTES ./INDCODCL", "keys %s CLIENTES ./INDCODCL", "keys %s CLIENTES ../INDCODCL",
                             "index %s CLIENTES ../EVIL CODIGO_CLI", "index %s CLIENTES /tmp/EVIL CODIGO_CLI",
                             "repair %s CLIENTES ../EVIL"}) {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, args, shellArg(folder).c_str());
        SCOPED_TRACE(cmd);
        auto r = boundedTool(cmd);
        EXPECT_EQ(r.status, 1) << r.out;  // a clear error, not a signal
        EXPECT_NE(r.out.find("Nome de índice inválido"), std::string::npos) << r.out;
    }
    // Snapshots of the folder and its parent show that nothing was created beside it or above it.
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    EXPECT_EQ(dbftest::snapshot(folder), inside);
    EXPECT_FALSE(std::filesystem::exists("/tmp/EVIL.cdx"));
}

TEST(Dbftool, ACycleInATagIsReportedByCheckAndKeysWithinBounds) {
    dbftest::ScratchFolder scratch;
    ASSERT_EQ(tool("create " + shellArg(kDemoSpec) + " " + shellArg(scratch.path)).status, 0);
    // The only leaf linked to itself both ways.
    std::string cdx = store::readWholeFile(scratch.path / "INDCODCL.cdx");
    // Bytes 4 and 8 of the leaf page at 0xA00 hold its two links; writing 00 0A 00 00 into each
    // makes both read 0xA00, so the page points to itself.
    for (std::size_t at : {0xA04u, 0xA08u}) {
        cdx[at] = 0x00;
        cdx[at + 1] = 0x0A;
        cdx[at + 2] = cdx[at + 3] = 0;
    }
    dbftest::writeFile(scratch.path / "INDCODCL.cdx", cdx);
    auto before = dbftest::snapshot(scratch.path);
    // INDNOMCL is not damaged, so check must still reach it and report it ok after the broken tag.
    auto checked = boundedTool("check " + shellArg(scratch.path) + " CLIENTES INDCODCL INDNOMCL");
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_NE(checked.out.find("INDCODCL: ERRO Índice danificado"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("página 0xA00"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("INDNOMCL: ok"), std::string::npos) << checked.out;
    auto keys = boundedTool("keys " + shellArg(scratch.path) + " CLIENTES INDCODCL");
    // Messages are cut to 2,000 characters in case the walk printed many keys before it was
    // stopped.
    EXPECT_EQ(keys.status, 1) << keys.out.substr(0, 2000);
    EXPECT_NE(keys.out.find("tag INDCODCL"), std::string::npos) << keys.out.substr(0, 2000);
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

TEST(Dbftool, RepairRebuildsTheStaleTagsOfATable) {
    dbftest::ScratchFolder scratch;
    ASSERT_EQ(tool("create " + shellArg(kDemoSpec) + " " + shellArg(scratch.path)).status, 0);
    {
        DbfTable t;  // no tag open: the record goes in without its keys
        t.open(scratch.path, "CLIENTES");
        t.append();
        t.setText("CODIGO_CLI", "999");
        t.setText("NOME_CLI", "NOVO CLIENTE");
        t.post();
    }
    // These are all three tags that create made; the record added with none of them open leaves
    // each one stale.
    const std::string tags = " CLIENTES INDCODCL INDNOMCL INDCGCCL";
    auto stale = tool("check " + shellArg(scratch.path) + tags);
    EXPECT_EQ(stale.status, 1) << stale.out;
    EXPECT_NE(stale.out.find("INDCODCL: ERRO índice desatualizado"), std::string::npos) << stale.out;
    // Given only the table, in lowercase, repair rebuilds its tags and reports INDCODCL as
    // refeito.
    auto repaired = tool("repair " + shellArg(scratch.path) + " clientes");
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_NE(repaired.out.find("INDCODCL: refeito"), std::string::npos) << repaired.out;
    auto checked = tool("check " + shellArg(scratch.path) + tags);
    EXPECT_EQ(checked.status, 0) << checked.out;
}

}  // namespace
