// Second opinions: dbfread reads our tables value for value; we read the dBase III, FoxPro and
// Visual FoxPro tables python3-dbf writes (C N D L, CP850 accents, deleted records, memo fields).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dbf_test_support.h"
#include "store/whole_file.h"

namespace {

using nlohmann::json;
using store::DbfTable;

// Run by dbfread, this script loads the table named by the first argument and prints one JSON
// object. It holds the encoding dbfread chose, each field as name, type, length and decimals, and
// the live and deleted records, with dates turned into ISO strings. ensure_ascii=False keeps
// accented letters as they are, so they can be compared with the C++ strings.
const char* const kDbfreadScript = R"PY(
import sys, json
from dbfread import DBF
t = DBF(sys.argv[1], load=True)
def conv(r):
    return {k: (v.isoformat() if hasattr(v, 'isoformat') else v) for k, v in r.items()}
print(json.dumps({"encoding": t.encoding,
                  "fields": [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
                  "live": [conv(r) for r in t.records],
                  "deleted": [conv(r) for r in t.deleted]}, ensure_ascii=False))
)PY";

TEST(DbfOracle, DbfreadReadsOurTablesValueForValue) {
    // Both code pages are checked. The encoding dbfread reports must follow the page the table was
    // created with, and the accented text must decode through it.
    for (auto page : {store::CodePage::Cp850, store::CodePage::Cp1252}) {
        dbftest::ScratchFolder scratch;
        dbftest::createTable(scratch.path, "CLIENTES",
                             {{"CODIGO", 'C', 5, 0}, {"NOME", 'C', 40, 0}, {"OBS", 'C', 300, 0},
                              {"LIMITE", 'N', 12, 2}, {"QTDE", 'N', 5, 0}, {"DT_CAD", 'D', 8, 0},
                              {"ATIVO", 'L', 1, 0}},
                             page);
        DbfTable t;
        t.open(scratch.path, "CLIENTES");
        struct Row {
            const char* codigo;
            const char* nome;
            std::string obs;
            const char* limite;
            std::int64_t qtde;
            const char* data;
            const char* ativo;
        };
        // The rows cover a 283-character C value, rounding, negatives and empty values. -0.125 in
        // N12,2 reads back as -0.13, and an empty LIMITE, DT_CAD or ATIVO reads back as null.
        const Row rows[] = {
            {"    1", "PADARIA SÃO JOSÉ LTDA", std::string(280, 'a') + "ção", "1500.5", 12, "2024-03-01", "T"},
            {"    2", "AÇOUGUE BOM PREÇO", "", "-0.125", -7, "", "F"},
            {"    3", "apagado", "x", "1", 0, "1999-12-31", ""},
            {"    4", "Ótica Ímpar ªº", "", "", 99999, "2000-02-29", ""},
        };
        for (const auto& r : rows) {
            t.append();
            t.setText("CODIGO", r.codigo);
            t.setText("NOME", r.nome);
            t.setText("OBS", r.obs);
            t.setText("LIMITE", r.limite);
            t.setInteger("QTDE", r.qtde);
            t.setText("DT_CAD", r.data);
            t.setText("ATIVO", r.ativo);
            t.post();
        }
        // Record 3 is deleted, so dbfread must list it apart from the live rows.
        ASSERT_TRUE(t.go(3));
        t.deleteRecord();
        t.close();

        auto result = dbftest::python(scratch.path, kDbfreadScript, "'" + (scratch.path / "CLIENTES.dbf").string() + "'");
        ASSERT_EQ(result.status, 0) << result.out;
        json got = json::parse(result.out);
        EXPECT_EQ(got["encoding"], page == store::CodePage::Cp850 ? "cp850" : "cp1252");
        // OBS's width of 300 must read back as 300 with no decimals, and LIMITE keeps its 12,2.
        EXPECT_EQ(got["fields"][2], json::parse(R"(["OBS","C",300,0])"));
        EXPECT_EQ(got["fields"][3], json::parse(R"(["LIMITE","N",12,2])"));
        json expected = json::parse(R"([
          {"CODIGO":"    1","NOME":"PADARIA SÃO JOSÉ LTDA","OBS":"","LIMITE":1500.5,"QTDE":12,"DT_CAD":"2024-03-01","ATIVO":true},
          {"CODIGO":"    2","NOME":"AÇOUGUE BOM PREÇO","OBS":"","LIMITE":-0.13,"QTDE":-7,"DT_CAD":null,"ATIVO":false},
          {"CODIGO":"    4","NOME":"Ótica Ímpar ªº","OBS":"","LIMITE":null,"QTDE":99999,"DT_CAD":"2000-02-29","ATIVO":null}
        ])");
        // The 280-character note is set after parsing instead of being spelled out in the JSON
        // literal.
        expected[0]["OBS"] = std::string(280, 'a') + "ção";
        EXPECT_EQ(got["live"], expected);
        ASSERT_EQ(got["deleted"].size(), 1u);
        EXPECT_EQ(got["deleted"][0]["NOME"], "apagado");
    }
}

// One table type for python3-dbf to write. extraFields is appended to the field list, either empty
// or a memo field, and version is the first header byte that type must produce.
struct Python3DbfCase {
    const char* kind;  // python3-dbf table type
    const char* extraFields;
    std::uint8_t version;
    // Readable test names: the table type, and whether it has a memo.
    friend void PrintTo(const Python3DbfCase& c, std::ostream* os) {
        *os << c.kind << (c.extraFields[0] ? " with memo" : "");
    }
};

class TablesOfPython3Dbf : public ::testing::TestWithParam<Python3DbfCase> {};

TEST_P(TablesOfPython3Dbf, AreReadByUs) {
    const auto& c = GetParam();
    dbftest::ScratchFolder scratch;
    // The script builds a cp850 table of the given type and appends three rows, each with a memo
    // text when a memo field was asked for. It then deletes the second row.
    std::string script = std::string(R"PY(
import sys, dbf
kind, extra, path = sys.argv[1], sys.argv[2], sys.argv[3]
t = dbf.Table(path, 'codigo C(6); nome C(30); preco N(10,2); qtde N(4,0); data D; ativo L' + extra,
              dbf_type=kind, codepage='cp850')
t.open(dbf.READ_WRITE)
rows = [('000001', 'AÇÃO ÓTIMA', 1.5, 12, dbf.Date(2024, 1, 31), True),
        ('000002', 'apagado', 2, 1, None, False),
        ('000003', 'Pão de Açúcar', -3.25, -5, dbf.Date(1999, 12, 31), False)]
for r in rows:
    t.append(r + (('texto longo do memo ' + r[0],) if extra else ()))
dbf.delete(t[1])
t.close()
)PY");
    auto result = dbftest::python(scratch.path, script,
                                  std::string(c.kind) + " '" + c.extraFields + "' '" + (scratch.path / "PY.dbf").string() + "'");
    ASSERT_EQ(result.status, 0) << result.out;
    // The first byte confirms that python3-dbf wrote the kind of table the case names before this
    // code reads it.
    ASSERT_EQ(static_cast<std::uint8_t>(store::readWholeFile(scratch.path / "PY.dbf")[0]), c.version);

    DbfTable t;
    t.open(scratch.path, "py");
    EXPECT_EQ(t.codePage(), store::CodePage::Cp850);
    // physicalCount includes the deleted record 2; recordCount and the walk below skip it.
    EXPECT_EQ(t.physicalCount(), 3u);
    EXPECT_EQ(t.recordCount(), 2u);
    std::vector<std::string> seen;
    for (t.first(); !t.eof(); t.next())
        seen.push_back(std::to_string(t.recno()) + "|" + t.text("CODIGO") + "|" + t.text("nome") + "|" +
                       t.text("PRECO") + "|" + std::to_string(t.integer("QTDE")) + "|" + t.text("DATA") + "|" +
                       (t.logical("ATIVO") ? "T" : "F"));
    // Numbers come back with the field's two decimals, so 1.5 reads as "1.50", and dates come back
    // as day/month/year.
    EXPECT_EQ(seen, (std::vector<std::string>{"1|000001|AÇÃO ÓTIMA|1.50|12|31/01/2024|T",
                                              "3|000003|Pão de Açúcar|-3.25|-5|31/12/1999|F"}));
    t.last();
    EXPECT_DOUBLE_EQ(t.number("preco"), -3.25);

    // Our append to their table is read back by dbfread, with the header they chose kept.
    t.append();
    t.setText("CODIGO", "000004");
    t.setText("NOME", "Ímã");
    // PRECO is N(10,2), so 9.999 is kept at two decimals and dbfread reads 10.0.
    t.setNumber("PRECO", 9.999);
    // Dates are set as day/month/year, so 01/02/2025 is 1 February, which dbfread gives as
    // 2025-02-01.
    t.setText("DATA", "01/02/2025");
    t.setLogical("ATIVO", true);
    t.post();
    t.close();
    auto read = dbftest::python(scratch.path, kDbfreadScript, "'" + (scratch.path / "PY.dbf").string() + "'");
    ASSERT_EQ(read.status, 0) << read.out;
    json got = json::parse(read.out);
    ASSERT_EQ(got["live"].size(), 3u);
    json last = got["live"][2];
    EXPECT_EQ(last["CODIGO"], "000004");
    EXPECT_EQ(last["NOME"], "Ímã");
    EXPECT_EQ(last["PRECO"], 10.0);
    EXPECT_EQ(last["DATA"], "2025-02-01");
    EXPECT_EQ(last["ATIVO"], true);
    // The record python3-dbf deleted is still deleted after our append.
    EXPECT_EQ(got["deleted"].size(), 1u);
}

// The cases cover dBase III, Visual FoxPro, FoxPro with a memo and dBase III with a memo. The name
// generator adds _memo so the two db3 cases get distinct names.
INSTANTIATE_TEST_SUITE_P(Kinds, TablesOfPython3Dbf,
                         ::testing::Values(Python3DbfCase{"db3", "", 0x03}, Python3DbfCase{"vfp", "", 0x30},
                                           Python3DbfCase{"fp", "; obs M", 0xF5},
                                           Python3DbfCase{"db3", "; obs M", 0x83}),
                         [](const auto& info) {
                             return std::string(info.param.kind) + (info.param.extraFields[0] ? "_memo" : "");
                         });

}  // namespace

namespace {

TEST(DbfOracle, VisualFoxProBinaryFieldsReadAndWrittenBothWays) {
    dbftest::ScratchFolder scratch;
    const std::string path = (scratch.path / "VT.dbf").string();
    // The script writes a Visual FoxPro table in cp1252 with integer, currency, double, datetime
    // and float fields. The second row leaves the datetime and the float empty.
    auto made = dbftest::python(scratch.path, R"PY(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'codigo C(6); qtd I; preco Y; peso B; quando T; taxa F(8,3)', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('A1', -42, 12.75, 2.5, datetime.datetime(2024, 5, 6, 7, 8, 9), 1.25))
t.append(('A2', 7, 0, -0.125, None, None))
t.close()
)PY", "'" + path + "'");
    ASSERT_EQ(made.status, 0) << made.out;
    DbfTable t;
    t.open(scratch.path, "vt");
    EXPECT_EQ(t.codePage(), store::CodePage::Cp1252);
    ASSERT_TRUE(t.go(1));
    EXPECT_EQ(t.integer("QTD"), -42);
    EXPECT_DOUBLE_EQ(t.number("PRECO"), 12.75);
    EXPECT_DOUBLE_EQ(t.number("PESO"), 2.5);
    auto when = t.dateTime("QUANDO");
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(when->date, (store::Date{2024, 5, 6}));
    // The time is compared as seconds since midnight: 7:08:09 is 25689.
    EXPECT_EQ(when->hour * 3600 + when->minute * 60 + when->second, 7 * 3600 + 8 * 60 + 9);
    // TAXA is F(8,3), so its text shows three decimals.
    EXPECT_EQ(t.text("TAXA"), "1.250");
    ASSERT_TRUE(t.go(2));
    EXPECT_EQ(t.integer("QTD"), 7);
    EXPECT_DOUBLE_EQ(t.number("PESO"), -0.125);
    // The None written by python3-dbf reads back as no datetime.
    EXPECT_FALSE(t.dateTime("QUANDO").has_value());

    // Edits record 2, which is still current after go(2).
    t.edit();
    t.setInteger("QTD", 99);
    t.setNumber("PESO", 1.75);
    t.setDateTime("QUANDO", store::DateTime{{2025, 1, 2}, 3, 4, 5});
    t.setNumber("TAXA", 2.0005);
    t.post();
    t.close();
    // t[1] is python3-dbf's zero-based index, so it reads the second record, the one just edited.
    auto read = dbftest::python(scratch.path, R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open()
r = t[1]
print(r.qtd, r.peso, r.quando.isoformat(), r.taxa)
t.close()
)PY", "'" + path + "'");
    ASSERT_EQ(read.status, 0) << read.out;
    // 2.0005 written to the F(8,3) field is read back as 2.001, at three decimals.
    EXPECT_EQ(read.out, "99 1.75 2025-01-02T03:04:05 2.001\n");
}

}  // namespace
