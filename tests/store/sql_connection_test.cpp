// The local SQL engine over DBF tables: the query shapes the screens send, on a small company
// folder built here with the table store, plus the plan, identifier checks and column types.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/dbf_table.h"
#include "store/find_file.h"
#include "store/sql_connection.h"
#include "tests/store/dbf_test_support.h"
#include "store/whole_file.h"

namespace fs = std::filesystem;
using store::SqlConnection;
using store::SqlError;
using store::SqlQuery;
using store::SqlValue;

namespace {

// Each access key is used whole as a parameter or stored value, and the tests compare it only for
// equality with what the tables hold.
const std::string kKeyA = "35240111222333000181550010000001231000001234";  // on entry 000123
const std::string kKeyB = "35240111222333000181550010000004561000004567";  // carried by CT-e 000123
const std::string kKeyC = "35240199888777000166550010000007891000007890";  // on cancelled CT-e 000777

// One record to write: values pair with the field list by position, and a row with fewer values
// leaves its later fields blank.
struct Row {
    std::vector<std::string> values;  // in field order; "" leaves the field blank
    bool deleted = false;
};

// Builds a DBF table in folder from a field list, appends every row, then creates each tag. A
// deleted row is first posted and then deleted, so it stays in the file as a deleted record. Tags
// are created only after all rows exist, so each tag indexes every record, deleted ones included.
void makeTable(const fs::path& folder, const std::string& name, const std::vector<dbftest::FieldSpec>& fields,
               const std::vector<Row>& rows, const std::vector<std::pair<std::string, std::string>>& tags = {}) {
    // The file must exist before DbfTable can open it; createTable writes only the header and
    // fields.
    dbftest::createTable(folder, name, fields);
    store::DbfTable table;
    // Opened exclusively because rows are appended and tags created; nothing else reads the folder
    // while it is built.
    table.open(folder, name, store::OpenMode::Exclusive);
    for (const auto& row : rows) {
        table.append();
        for (std::size_t i = 0; i < row.values.size(); ++i)
            if (!row.values[i].empty()) table.setText(fields[i].name, row.values[i]);
        table.post();
        if (row.deleted) table.deleteRecord();
    }
    // Each pair is a tag name and its key expression, for example LFCODFOR over CODIGO_FOR.
    for (const auto& [tag, expression] : tags) table.createTag(tag, expression);
    table.close();
}

// A company folder with the tables the queries of the screens read, and a root folder with SICEP.
struct Company {
    // The scratch folder is removed with the Company, so every test gets fresh tables.
    dbftest::ScratchFolder scratch;
    // FIRMA001 is the connection's own folder; SICEP is written one level up in root, so a query
    // reaches it only by full path or through an attached schema.
    fs::path folder = scratch.path / "FIRMA001";
    fs::path root = scratch.path;

    Company() {
        fs::create_directories(folder);
        // The codes are right-aligned in five characters, so text order puts "   10" after "
        // 9". The record "   99" is deleted and shares its CGC_FOR with ACME, so no filter may
        // return it.
        makeTable(folder, "FORNECED",
                  {{"CODIGO_FOR", 'C', 5, 0}, {"NOME_FOR", 'C', 30, 0}, {"CIDADE_FOR", 'C', 20, 0},
                   {"ESTADO_FOR", 'C', 2, 0}, {"CGC_FOR", 'C', 14, 0}},
                  {{{"    1", "ACME LTDA", "São Paulo", "SP", "11222333000181"}},
                   {{"    9", "BETA SA", "Curitiba", "PR", "44555666000199"}},
                   {{"   10", "GAMA ME", "Recife", "PE", "77888999000155"}},
                   {{"   99", "APAGADO", "Natal", "RN", "11222333000181"}, true}},
                  {{"LFCODFOR", "CODIGO_FOR"}, {"LFCGCFOR", "CGC_FOR"}});  // catalogue tags of FORNECED
        // Row 000125 has an empty DATA_NF, which the type test expects to read as NULL. VRTOT_NF
        // has two decimals, so "1500.50" comes back as 1500.5.
        makeTable(folder, "SINFENT2",
                  {{"CODIGO_NF", 'C', 6, 0}, {"CHAVE_NFE", 'C', 44, 0}, {"NUMERO_NF", 'C', 9, 0},
                   {"SERIE_NF", 'C', 3, 0}, {"COD_FOR_NF", 'C', 5, 0}, {"CONFDEST", 'C', 9, 0},
                   {"DATA_NF", 'D', 8, 0}, {"VRTOT_NF", 'N', 15, 2}, {"TP_MOV_NF", 'C', 4, 0}},
                  {{{"000123", kKeyA, "000123", "1", "    1", "", "2024-01-05", "1500.50", "0010"}},
                   {{"000124", "", "012345", "1", "    9", "", "2024-02-10", "0", "0010"}},
                   {{"000125", "", "000777", "2", "    1", "", "", "10", "0010"}}},
                  {{"SINFCHAV", "CHAVE_NFE"}});  // a tag the settings add (not in the catalogue)
        makeTable(folder, "TIPOMOV", {{"CODIGO_TM", 'C', 4, 0}, {"DESC_TM", 'C', 30, 0}, {"COD_CFO_TM", 'C', 5, 0}},
                  {{{"0010", "COMPRA", "1.102"}}, {{"5102", "VENDA", "5.102"}}});
        // The CT-e keys of SICRTC and sicrtman differ from the keys searched for, so a match can
        // only come through the sictenf join.
        makeTable(folder, "SICRTC",
                  {{"CODIGO_CRT", 'C', 6, 0}, {"SERIE_CRT", 'C', 3, 0}, {"CHAVE_NFE", 'C', 44, 0},
                   {"CRTC_CAN", 'C', 1, 0}},
                  {{{"000123", "1", "35240100000000000000570010000001231000001231", "N"}}});
        // Lower-case file names test that tables are found whatever the case of the name in the
        // query.
        makeTable(folder, "sicrtman",
                  {{"CODIGO_CRT", 'C', 6, 0}, {"SERIE_CRT", 'C', 3, 0}, {"CHAVE_NFE", 'C', 44, 0},
                   {"CRTC_CAN", 'C', 1, 0}},
                  {{{"000777", "2", kKeyC, "S"}}});
        // Row 000777 carries kKeyA but is deleted, so a search for kKeyA through sictenf must find
        // nothing.
        makeTable(folder, "sictenf", {{"CODIGO_CTE", 'C', 6, 0}, {"CHAVE_NF", 'C', 44, 0}},
                  {{{"000123", kKeyB}}, {{"000777", kKeyA}, true}});
        makeTable(folder, "ITEM",
                  {{"CODITEM", 'C', 14, 0}, {"DESCRICAO", 'C', 30, 0}, {"GRUPO", 'C', 9, 0},
                   {"STATUS_ITM", 'C', 1, 0}, {"VENDANORM", 'N', 12, 4}},
                  {{{"            11", "PARAFUSO", "01.01.001", "A", "1.5"}},
                   {{"            10", "PORCA", "09.09.009", "A", "0.25"}},
                   {{"            12", "ARRUELA", "01.01.001", "I", "0.1"}}});
        makeTable(folder, "SIGRUPO", {{"CODIGO_GRU", 'C', 9, 0}, {"DESC_GRU", 'C', 30, 0}},
                  {{{"01.01.001", "FIXADORES"}}});
        makeTable(folder, "CLIENTES",
                  {{"CODIGO_CLI", 'C', 5, 0}, {"NOME_CLI", 'C', 30, 0}, {"CIDADE_CLI", 'C', 20, 0},
                   {"ESTADO_CLI", 'C', 2, 0}},
                  {{{"    1", "CLIENTE UM", "Campinas", "SP"}}, {{"    2", "CLIENTE DOIS", "Santos", "SP"}}});
        // CODFISCAL decides per row whether CODCLI_NF names a customer or a supplier. Record
        // 000004 has no date, for the null, min, max and range tests.
        makeTable(folder, "SINF",
                  {{"CODIGO_NF", 'C', 6, 0}, {"SERIE_NF", 'C', 3, 0}, {"DATA_NF", 'D', 8, 0},
                   {"CODFISCAL", 'C', 5, 0}, {"CODCLI_NF", 'C', 5, 0}, {"NATOPER_NF", 'C', 4, 0},
                   {"NF_CAN", 'C', 1, 0}},
                  {{{"000001", "1", "2024-03-01", "5.102", "    1", "5102", "N"}},
                   {{"000002", "1", "2024-03-15", "1.202", "    1", "0010", "N"}},
                   {{"000003", "1", "2024-04-20", "5.102", "    2", "5102", "N"}},
                   {{"000004", "1", "", "5.102", "    2", "5102", "N"}}},
                  {{"SINFDATA", "DATA_NF"}});
        // The second order has DAV_CAN 'S' and a blank VRDES_PVE, and the where clause must drop
        // it.
        makeTable(folder, "SIPVENDA",
                  {{"COD_TM_PVE", 'C', 4, 0}, {"VRTOT_PVE", 'N', 12, 2}, {"VRDES_PVE", 'N', 12, 2},
                   {"CDCLI_PVE", 'C', 5, 0}, {"CODIGO_PVE", 'C', 6, 0}, {"DATA_PVE", 'D', 8, 0},
                   {"DAV_CAN", 'C', 1, 0}},
                  {{{"5102", "100.50", "10", "    2", "000050", "2024-05-02", "N"}},
                   {{"5102", "80", "", "    1", "000051", "2024-05-03", "S"}}});
        // CODCLI_DUP is numeric while CODIGO_CLI is right-aligned text, so the join needs a cast.
        // The second bill has an empty NOSSO_NUME.
        makeTable(folder, "COBRANCA",
                  {{"NUM_DUP", 'C', 10, 0}, {"CODCLI_DUP", 'N', 5, 0}, {"VENC_DUP", 'D', 8, 0},
                   {"VALOR_DUP", 'N', 12, 2}, {"NOSSO_NUME", 'C', 20, 0}},
                  {{{"1001/1", "1", "2024-06-10", "250", "000123456"}},
                   {{"1002/1", "2", "2024-06-11", "300", ""}}});
        makeTable(root, "SICEP", {{"COCEP", 'C', 5, 0}, {"NOMUNICIPI", 'C', 40, 0}},
                  {{{"01001", "São Paulo"}}, {{"80010", "Curitiba"}}});
    }
};

// Every row of a query as "value<TAB>value" lines after a header line of field names.
std::string render(SqlQuery& query) {
    // With no rows the result is the header line alone, which is how the cases write an empty
    // answer.
    std::string out;
    for (int i = 0; i < query.fieldCount(); ++i) out += (i ? "\t" : "") + query.fieldName(i);
    // Starts with first() so a query already read forward is rendered from its first row again.
    for (query.first(); !query.eof(); query.next()) {
        out += "\n";
        // Values are fetched by field name, so the header and each row agree even when an alias
        // changes a column's case.
        for (int i = 0; i < query.fieldCount(); ++i) out += (i ? "\t" : "") + query.text(query.fieldName(i));
    }
    return out;
}

// Adds each line of SQL in order, binds every parameter, opens and renders. Parameters are bound
// after all lines are added, so a name may appear more than once, as :chave does in the union.
std::string run(SqlConnection& connection, const std::vector<std::string>& lines,
                const std::vector<std::pair<std::string, SqlValue>>& params = {}) {
    SqlQuery query(connection);
    for (const auto& line : lines) query.add(line);
    for (const auto& [name, value] : params) query.setParam(name, value);
    query.open();
    return render(query);
}

// Returns the planner's text for one statement without opening it; tests look for fragments such
// as "tag X seek" or "full scan".
std::string plan(SqlConnection& connection, const std::string& sql) {
    SqlQuery query(connection);
    query.add(sql);
    return query.plan();
}

// One screen query: the trace name, its SQL lines, the bound parameters and the exact render
// output expected.
struct ShapeCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, SqlValue>> params;
    std::string expected;
};

class SqlShapes : public ::testing::Test {
protected:
    Company company;
    // Built on the company folder, so unqualified names and the main schema both read FIRMA001.
    SqlConnection connection{company.folder};
    // SINFCHAV is not among the tags the connection knows for SINFENT2, so it has to be registered
    // here for the planner to seek it. SINF is named in lower case and still gets SINFDATA, as the
    // range plan shows.
    void SetUp() override { connection.addTableTags("SINFENT2", {"SINFCHAV"}); connection.addTableTags("sinf", {"SINFDATA"}); }
};

TEST_F(SqlShapes, QueriesOfTheScreensGiveTheExpectedRows) {
    // Each expected result is traced by hand. For the next supplier code, max over "    1", "
    // 9" and "   10" is "   10", because a blank sorts before a digit in the fourth place, and the
    // deleted "   99" is never seen. In the SIPVENDA case TOTAL is 100.50 - 10 = 90.5. In the
    // group by, 5.102 has three notes, one of them without a date, so sem_data is 1.
    const std::vector<ShapeCase> cases = {
        {"supplier by CNPJ",
         {"select codigo_for, nome_for, cidade_for, estado_for from forneced", "where cgc_for = :cnpj"},
         {{"cnpj", std::string("11222333000181")}},
         "CODIGO_FOR\tNOME_FOR\tCIDADE_FOR\tESTADO_FOR\n    1\tACME LTDA\tSão Paulo\tSP"},
        {"next supplier code over right-aligned codes, deleted record ignored",
         {"select max(codigo_for) cod from forneced"},
         {},
         "cod\n   10"},
        {"duplicate by number: SINFENT2 join FORNECED",
         {"select codigo_nf from SINFENT2", "inner join FORNECED on codigo_for = cod_for_nf",
          "where numero_nf = :numero and serie_nf = :serie and cgc_for = :cnpj"},
         {{"numero", std::string("012345")}, {"serie", std::string("1")}, {"cnpj", std::string("44555666000199")}},
         "CODIGO_NF\n000124"},
        {"duplicate by access key",
         {"select codigo_nf from SINFENT2 where chave_nfe = :k"},
         {{"k", kKeyA}},
         "CODIGO_NF\n000123"},
        {"issued CT-e carrying the key in sictenf",
         {"select codigo_crt, serie_crt, chave_nfe, crtc_can from sicrtc",
          "inner join sictenf nf on nf.codigo_cte = codigo_crt where chave_nfe = :chave or nf.chave_nf = :chave",
          "union",
          "select codigo_crt, serie_crt, chave_nfe, crtc_can from sicrtman",
          "inner join sictenf nf on nf.codigo_cte = codigo_crt where chave_nfe = :chave or nf.chave_nf = :chave"},
         {{"chave", kKeyB}},
         "CODIGO_CRT\tSERIE_CRT\tCHAVE_NFE\tCRTC_CAN\n000123\t1\t35240100000000000000570010000001231000001231\tN"},
        {"CT-e union: the key only on a deleted sictenf row finds nothing",
         {"select codigo_crt, serie_crt, chave_nfe, crtc_can from sicrtc",
          "inner join sictenf nf on nf.codigo_cte = codigo_crt where chave_nfe = :chave or nf.chave_nf = :chave",
          "union",
          "select codigo_crt, serie_crt, chave_nfe, crtc_can from sicrtman",
          "inner join sictenf nf on nf.codigo_cte = codigo_crt where chave_nfe = :chave or nf.chave_nf = :chave"},
         {{"chave", kKeyA}},
         "CODIGO_CRT\tSERIE_CRT\tCHAVE_NFE\tCRTC_CAN"},
        {"item search of the association dialog",
         {" select trim(coditem) coditem, descricao, desc_gru from item i  left join sigrupo s on i.grupo = s.codigo_gru ",
          " where STATUS_ITM <> 'I' ", " order by coditem "},
         {},
         "coditem\tDESCRICAO\tDESC_GRU\n10\tPORCA\t\n11\tPARAFUSO\tFIXADORES"},
        {"ITEM base query of the lookup with a condition and its ordering",
         {" SELECT trim(coditem)coditem,i.*  FROM ITEM i LEFT JOIN SIGRUPO ON CODIGO_GRU=GRUPO ",
          " where descricao = 'PARAFUSO' ", " ORDER BY CODITEM "},
         {},
         "coditem\tCODITEM\tDESCRICAO\tGRUPO\tSTATUS_ITM\tVENDANORM\n11\t11\tPARAFUSO\t01.01.001\tA\t1.5"},
        {"SINF: customer or supplier columns chosen per row",
         {"SELECT S.CODIGO_NF, DATA_NF,",
          " iif(substring(CODFISCAL,1,1) in ('5','6','7'), NOME_CLI, nome_for) nome_cli,",
          " iif(substring(CODFISCAL,1,1) in ('5','6','7'), CIDADE_CLI, cidade_for) cidade_cli, DESC_TM",
          "FROM SINF s LEFT JOIN CLIENTES ON CODIGO_CLI=CODCLI_NF LEFT JOIN FORNECED ON CODIGO_FOR=CODCLI_NF",
          " INNER JOIN TIPOMOV T ON T.CODIGO_TM=NATOPER_NF", "order by s.codigo_nf"},
         {},
         "CODIGO_NF\tDATA_NF\tnome_cli\tcidade_cli\tDESC_TM\n"
         "000001\t2024-03-01\tCLIENTE UM\tCampinas\tVENDA\n"
         "000002\t2024-03-15\tACME LTDA\tSão Paulo\tCOMPRA\n"
         "000003\t2024-04-20\tCLIENTE DOIS\tSantos\tVENDA\n"
         "000004\t\tCLIENTE DOIS\tSantos\tVENDA"},
        {"service-invoice date range of the lookup (empty date left out)",
         {"SELECT S.CODIGO_NF FROM SINF s", " where data_nf between :inicio and :fim and NF_CAN <> 'S'",
          "order by 1"},
         {{"inicio", std::string("2024-03-01")}, {"fim", std::string("2024-03-31")}},
         "CODIGO_NF\n000001\n000002"},
        {"SIPVENDA ending in where 1=1 plus a condition beginning with and",
         {"SELECT COD_TM_PVE, DESC_TM, VRTOT_PVE - VRDES_PVE AS TOTAL, CDCLI_PVE, NOME_CLI, CODIGO_PVE, DATA_PVE, DAV_CAN",
          "FROM SIPVENDA INNER JOIN CLIENTES ON CDCLI_PVE=CODIGO_CLI INNER JOIN TIPOMOV T ON T.CODIGO_TM=COD_TM_PVE where 1=1",
          " and DAV_CAN = 'N' "},
         {},
         "COD_TM_PVE\tDESC_TM\tTOTAL\tCDCLI_PVE\tNOME_CLI\tCODIGO_PVE\tDATA_PVE\tDAV_CAN\n"
         "5102\tVENDA\t90.5\t    2\tCLIENTE DOIS\t000050\t2024-05-02\tN"},
        {"COBRANCA joined on the customer code cast to integer, empty NOSSO_NUME left out",
         {"SELECT NUM_DUP, CODCLI_DUP, VENC_DUP, VALOR_DUP, NOME_CLI, NOSSO_NUME FROM COBRANCA",
          "INNER JOIN CLIENTES ON CODCLI_DUP = cast(CODIGO_CLI as integer) and NOSSO_NUME <> ''"},
         {},
         "NUM_DUP\tCODCLI_DUP\tVENC_DUP\tVALOR_DUP\tNOME_CLI\tNOSSO_NUME\n1001/1\t1\t2024-06-10\t250\tCLIENTE UM\t000123456"},
        {"group by with count and a null test on an empty date",
         {"select codfiscal, count(*) n, sum(data_nf is null) sem_data from sinf group by codfiscal order by codfiscal"},
         {},
         "CODFISCAL\tn\tsem_data\n1.202\t1\t0\n5.102\t3\t1"},
        {"min and max of a tagged date column skip the empty date",
         {"select min(data_nf) lo, max(data_nf) hi from sinf"},
         {},
         "lo\thi\n2024-03-01\t2024-04-20"},
        {"min of a tagged date column alone",
         {"select min(data_nf) lo from sinf"},
         {},
         "lo\n2024-03-01"},
        {"min of a tagged code",
         {"select min(codigo_for) lo from forneced"},
         {},
         "lo\n    1"},
        {"schema-qualified name of the connection's folder",
         {"select count(*) n from main.tipomov"},
         {},
         "n\n2"},
    };
    // SCOPED_TRACE puts the case name in any failure, because the cases share one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(connection, c.lines, c.params), c.expected);
    }
}

TEST_F(SqlShapes, TableNamedByFullPathIsRead) {
    // quotedTablePath turns a path outside the folder into a table name that SQL accepts;
    // lower-case "sicep" still finds SICEP.dbf.
    const std::string table = connection.quotedTablePath(company.root / "sicep");
    EXPECT_EQ(run(connection, {"select nomunicipi from " + table + " where cocep = :cep"}, {{"cep", std::string("80010")}}),
              "NOMUNICIPI\nCuritiba");
}

TEST_F(SqlShapes, AttachedFolderAnswersUnderItsSchema) {
    // After attach, raiz names the root folder as a schema, which holds SICEP but not the company
    // tables.
    connection.attach("raiz", company.root);
    EXPECT_EQ(run(connection, {"select count(*) n from raiz.SICEP"}), "n\n2");
    EXPECT_THROW(run(connection, {"select * from raiz.forneced"}), SqlError);  // not in that folder
}

TEST_F(SqlShapes, PlanSeeksTheTagsForKeyAndDuplicateJoin) {
    // The key equality must use the registered tag, shown as a seek on CHAVE_NFE with a bound
    // value.
    EXPECT_NE(plan(connection, "select codigo_nf from SINFENT2 where chave_nfe = :k").find("tag SINFCHAV seek CHAVE_NFE=?"),
              std::string::npos);
    const std::string join = plan(connection,
                                  "select codigo_nf from SINFENT2 inner join FORNECED on codigo_for = cod_for_nf "
                                  "where numero_nf = :numero and serie_nf = :serie and cgc_for = :cnpj");
    // The plan is checked line by line, because the FORNECED step may seek by code or by CGC_FOR;
    // either tag counts as long as it is on a line that names FORNECED.
    bool fornecedSeeks = false;
    std::size_t start = 0;
    while (start < join.size()) {
        // When no newline is left, find returns npos and min clamps end to the size, so the last
        // line is read and the loop stops.
        const std::size_t end = std::min(join.find('\n', start), join.size());
        const std::string line = join.substr(start, end - start);
        if (line.find("FORNECED") != std::string::npos &&
            (line.find("tag LFCODFOR seek") != std::string::npos || line.find("tag LFCGCFOR seek") != std::string::npos))
            fornecedSeeks = true;
        start = end + 1;
    }
    EXPECT_TRUE(fornecedSeeks) << join;
    // A between on a tagged date becomes a bounded range over SINFDATA rather than a seek on one
    // key.
    EXPECT_NE(plan(connection, "select * from sinf where data_nf between :a and :b").find("tag SINFDATA from DATA_NF to DATA_NF"),
              std::string::npos);
    // max on a tagged column walks the tag in descending order, so only the top live key is read.
    EXPECT_NE(plan(connection, "select max(codigo_for) from forneced").find("tag LFCODFOR walk order desc"), std::string::npos);
    // TIPOMOV has no tags, so even an equality on its code must scan.
    EXPECT_NE(plan(connection, "select * from tipomov where codigo_tm = :c").find("full scan"), std::string::npos);
}

// The same filter through a tag seek and through a scan ("+column" hides the column from the
// planner) must give the same rows: trailing blanks never matter, deleted rows never appear.
TEST_F(SqlShapes, SeekAndScanAgreeOnCharDatesAndDeletedRows) {
    struct Case {
        const char* where;
        SqlValue value;
        std::string expected;
    };
    // Each value runs once through the tag and once through the hidden column. codigo_for >= "
    // 9" gives "    9" and "   10" but not the deleted "   99". "99" without leading blanks
    // matches nothing, since only trailing blanks are ignored.
    const std::vector<Case> cases = {
        {"cgc_for = :v", std::string("11222333000181"), "    1"},
        {"cgc_for = :v", std::string("11222333000181   "), "    1"},  // trailing blanks of the value
        {"codigo_for = :v", std::string("   99"), ""},                // deleted record
        {"codigo_for = :v", std::string("99"), ""},
        {"codigo_for >= :v", std::string("    9"), "    9,   10"},
        {"codigo_for < :v", std::string("   10"), "    1,    9"},
        {"cgc_for = :v", SqlValue{}, ""},  // NULL never compares true
    };
    for (const auto& c : cases) {
        // The empty prefix lets the planner use the tag; "+" turns the column into an expression
        // it cannot index.
        for (const char* prefix : {"", "+"}) {
            SCOPED_TRACE(std::string(prefix) + c.where);
            SqlQuery query(connection);
            query.add(std::string("select codigo_for from forneced where ") + prefix + c.where + " order by codigo_for");
            query.setParam("v", c.value);
            query.open();
            std::string got;
            // Reads from the row open() leaves current and joins the codes with commas, so no row
            // gives "".
            for (; !query.eof(); query.next()) got += (got.empty() ? "" : ",") + query.text("codigo_for");
            EXPECT_EQ(got, c.expected);
        }
    }
    for (const char* prefix : {"", "+"}) {
        SCOPED_TRACE(prefix);
        // A literal ISO date must filter the same way through SINFDATA and through a scan;
        // 000004's NULL date is left out both ways.
        EXPECT_EQ(run(connection, {std::string("select codigo_nf from sinf where ") + prefix +
                                   "data_nf >= '2024-03-15' order by codigo_nf"}),
                  "CODIGO_NF\n000002\n000003");
    }
    // Counts leave out deleted records: FORNECED holds four records and sictenf two.
    EXPECT_EQ(run(connection, {"select count(*) n from forneced"}), "n\n3");
    EXPECT_EQ(run(connection, {"select count(*) n from sictenf"}), "n\n1");
}

TEST_F(SqlShapes, ColumnsAreTypedAndEmptyDatesAreNull) {
    // Character fields type as text and numeric fields with decimals as real. A date is text when
    // filled and NULL when empty.
    EXPECT_EQ(run(connection, {"select typeof(codigo_nf) c, typeof(data_nf) d, typeof(vrtot_nf) n, data_nf, vrtot_nf",
                               "from sinfent2 order by codigo_nf"}),
              "c\td\tn\tDATA_NF\tVRTOT_NF\n"
              "text\ttext\treal\t2024-01-05\t1500.5\n"
              "text\ttext\treal\t2024-02-10\t0\n"
              "text\tnull\treal\t\t10");
    // COBRANCA's CODCLI_DUP has no decimals, so it comes back as an integer.
    EXPECT_EQ(run(connection, {"select typeof(codcli_dup) t, codcli_dup from cobranca where num_dup = '1001/1'"}),
              "t\tCODCLI_DUP\ninteger\t1");
    SqlQuery query(connection);
    query.add("select data_nf, vrtot_nf, codigo_nf from sinfent2 where codigo_nf = :c");
    query.setParam("c", std::string("000123"));
    query.open();
    ASSERT_FALSE(query.eof());
    // The typed getters parse the stored text: date splits the ISO date, and integer reads
    // "000123" as 123.
    EXPECT_EQ(query.date("data_nf"), (store::Date{2024, 1, 5}));
    EXPECT_DOUBLE_EQ(query.number("VRTOT_NF"), 1500.5);
    EXPECT_EQ(query.integer("codigo_nf"), 123);
    // An unknown field name throws MissingFieldError rather than yielding an empty value.
    EXPECT_THROW(query.value("nao_existe"), store::MissingFieldError);
}

TEST_F(SqlShapes, RefusedIdentifiersReadNothingAndMissingTablesNameThemselves) {
    // Even where such names exist as DBF files they are refused: a table typed by a person is a
    // plain name of this folder.
    fs::copy_file(company.folder / "TIPOMOV.dbf", company.folder / "x\"; drop table y; --.dbf");
    // Covers a quote and semicolon inside a name, paths going up or starting at the root, an empty
    // name and a trailing semicolon; each must throw and must report that the table does not
    // exist.
    for (const char* name : {"x\"; drop table y; --", "../SICEP", "../etc/passwd", "/etc/passwd", "", "forneced;"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(connection.quotedTableName(name), SqlError);
        EXPECT_FALSE(connection.tableExists(name));
    }
    // A plain name comes back wrapped in double quotes, ready to paste into SQL.
    EXPECT_EQ(connection.quotedTableName("forneced"), "\"forneced\"");
    EXPECT_EQ(run(connection, {"select count(*) n from " + connection.quotedTableName("forneced")}), "n\n3");
    // Unknown tables and quoted path-like names must all fail with an error that says no such
    // table.
    for (const char* sql : {"select * from nada", "select * from \"../etc/passwd\"", "select * from \"/etc/passwd\""}) {
        SCOPED_TRACE(sql);
        try {
            run(connection, {sql});
            ADD_FAILURE() << "no error";
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
        }
    }
    // A query cannot reach other files through ATTACH, nor run a second statement.
    EXPECT_THROW(connection.execute("attach '/tmp/x.db' as x"), SqlError);
    EXPECT_THROW(run(connection, {"select 1; select 2"}), SqlError);
    // A comment after the final semicolon is not a second statement, so this runs.
    EXPECT_EQ(run(connection, {"select 1 um; -- fim"}), "um\n1");
    // A parameter named in the SQL but never bound is an error, not a NULL.
    EXPECT_THROW(run(connection, {"select * from forneced where cgc_for = :sem_valor"}), SqlError);
}

TEST_F(SqlShapes, EveryQueryRereadsTheHeaderAndSeesNewRows) {
    // The first count is taken before the append, so the second one shows the connection did not
    // keep the old record count.
    EXPECT_EQ(run(connection, {"select count(*) n from tipomov"}), "n\n2");
    store::DbfTable table;
    // Opened without a mode while the connection exists, then closed before the next query runs.
    table.open(company.folder, "tipomov");
    table.append();
    table.setText("CODIGO_TM", "0020");
    table.post();
    table.close();
    EXPECT_EQ(run(connection, {"select count(*) n from tipomov"}), "n\n3");
}

TEST_F(SqlShapes, ReadingGoesBackToTheFirstRow) {
    SqlQuery query(connection);
    query.add("select codigo_for from forneced order by codigo_for");
    query.open();
    // After two next() calls the current row is the third, "   10", so three rows have been read
    // without reaching the end.
    query.next();
    query.next();
    EXPECT_EQ(query.text("codigo_for"), "   10");
    query.first();
    EXPECT_EQ(query.text("codigo_for"), "    1");
    EXPECT_EQ(query.rowsRead(), 3u);
    // allRead stays false until a read past the last row has found the end.
    EXPECT_FALSE(query.allRead());
    // moveTo reads forward as far as asked and goes back without reading again.
    EXPECT_FALSE(query.moveTo(3));
    EXPECT_TRUE(query.eof());
    EXPECT_TRUE(query.allRead());
    // Going back to row 2 uses the rows already kept, with no new read.
    EXPECT_TRUE(query.moveTo(2));
    EXPECT_EQ(query.text("codigo_for"), "   10");
    EXPECT_EQ(query.rowCount(), 3u);
    query.close();
    // Once closed, moveTo fails and the query reports eof.
    EXPECT_FALSE(query.moveTo(0));
    EXPECT_FALSE(query.isOpen());
    EXPECT_TRUE(query.eof());
}

TEST_F(SqlShapes, AlterTableAddRewritesTheTableAndRebuildsItsTags) {
    // The connection reads the table before the change, so ALTER must rewrite a table it already
    // has open.
    EXPECT_EQ(run(connection, {"select count(*) n from forneced"}), "n\n3");  // opened by SQL first
    // Mark the table as having a structural CDX, as the ERP's own tables may be.
    std::string bytes = store::readWholeFile(company.folder / "FORNECED.dbf");
    // Byte 28 of the DBF header holds the flag that marks a structural CDX; it is set here by hand
    // so the rewrite must carry it into the new file.
    bytes[28] = 0x01;
    dbftest::writeFile(company.folder / "FORNECED.dbf", bytes);
    // One statement adds two columns, one with ADD COLUMN and one with plain ADD.
    connection.execute("ALTER TABLE forneced ADD COLUMN email CHAR(40), ADD limite NUMERIC(12,2)");
    EXPECT_EQ(store::readWholeFile(company.folder / "FORNECED.dbf")[28], 0x01);  // the flag survives the rewrite
    // A second ALTER on the same table names it in upper case.
    connection.execute("alter table FORNECED add ativo logical");
    // New columns of existing records read as defaults: blank text, 0 for the numeric and 0 for
    // the logical.
    EXPECT_EQ(run(connection, {"select codigo_for, email, limite, ativo from forneced where cgc_for = :c"},
                  {{"c", std::string("44555666000199")}}),
              "CODIGO_FOR\tEMAIL\tLIMITE\tATIVO\n    9\t\t0\t0");
    // The tags must be rebuilt over the new record layout for the planner still to seek LFCGCFOR.
    EXPECT_NE(plan(connection, "select * from forneced where cgc_for = :c").find("tag LFCGCFOR seek"), std::string::npos);

    store::DbfTable table;
    table.open(company.folder, "forneced");
    EXPECT_EQ(table.physicalCount(), 4u);  // the deleted record is kept, still deleted
    EXPECT_EQ(table.recordCount(), 3u);
    ASSERT_TRUE(table.hasField("EMAIL"));
    table.openTag("LFCODFOR");
    // verify checks the rebuilt tag against the records, and the seek that follows finds "   10"
    // through it.
    table.tag("LFCODFOR")->verify();
    table.setOrder("LFCODFOR");
    EXPECT_TRUE(table.seek("   10"));
    EXPECT_EQ(table.text("NOME_FOR"), "GAMA ME");
    table.close();

    // An independent reader sees the new structure, every record and the deleted flag.
    const auto oracle = dbftest::python(company.scratch.path,
                                        "import sys, dbfread\n"
                                        "t = dbfread.DBF(sys.argv[1], encoding='cp850', load=True)\n"
                                        "print(','.join(t.field_names))\n"
                                        "print(len(t.records), len(t.deleted), t.records[2]['CODIGO_FOR'], t.deleted[0]['NOME_FOR'])\n",
                                        "'" + (company.folder / "FORNECED.dbf").string() + "'");
    // "3 1    10 APAGADO" is three live records, one deleted, the code "   10" with its blanks
    // kept, and the deleted record's name.
    EXPECT_EQ(oracle.out, "CODIGO_FOR,NOME_FOR,CIDADE_FOR,ESTADO_FOR,CGC_FOR,EMAIL,LIMITE,ATIVO\n3 1    10 APAGADO\n");

    // Adding a column that exists, dropping a column and altering an unknown table are all errors.
    EXPECT_THROW(connection.execute("ALTER TABLE forneced ADD email CHAR(10)"), SqlError);  // already there
    EXPECT_THROW(connection.execute("ALTER TABLE forneced DROP COLUMN email"), SqlError);
    EXPECT_THROW(connection.execute("ALTER TABLE nada ADD x CHAR(1)"), SqlError);
}

}  // namespace

namespace {

TEST(DbftoolSql, PrintsTabSeparatedRowsWithHeaderAndThePlan) {
    Company company;
    // The folder is quoted for the shell; the SQL and options are appended for each call.
    const std::string tool = std::string(NOTADESK_BIN_DIR) + "/dbftool sql '" + company.folder.string() + "' ";
    // --param binds a named parameter as name=value; the output is the header and rows, tab
    // separated, each ending in a newline.
    auto result = dbftest::run(tool + "\"select codigo_for, nome_for from forneced where cgc_for = :c\" --param c=44555666000199");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "CODIGO_FOR\tNOME_FOR\n    9\tBETA SA\n");
    // --plan prints the plan instead of rows, and --tags registers SINFCHAV on SINFENT2 just as
    // addTableTags does.
    result = dbftest::run(tool + "\"select codigo_nf from sinfent2 where chave_nfe = :k\" --plan --tags SINFENT2=SINFCHAV");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("tag SINFCHAV seek CHAVE_NFE=?"), std::string::npos) << result.out;
    // An unknown table makes the tool exit with status 1; its message is discarded.
    result = dbftest::run(tool + "\"select * from nada\" 2>/dev/null");
    EXPECT_EQ(result.status, 1);
}

}  // namespace

namespace {

// Seeks and ordered walks against scans over a table with duplicates, negatives, blank numbers,
// empty dates and deleted records: every predicate must give the same rows both ways.
// Rows read are kept packed; reading them again from first() must give back every kind of
// value exactly, across many storage chunks and a row larger than a chunk.
TEST(SqlKeptRows, EveryValueComesBackAfterFirst) {
    // A connection with no folder still runs plain SQL with no tables, enough to produce rows in
    // memory.
    SqlConnection connection;
    SqlQuery query(connection);
    // The recursive CTE yields n from 1 to 30000, and a final row 30001 is added by union all.
    query.add("with recursive s(n) as (select 1 union all select n + 1 from s where n < 30000)");
    // zeroblob(300) in hex is 600 zeros, turned into x; substr keeps n % 300 of them, so t runs
    // from 0 to 299 characters.
    query.add("select n, substr(replace(hex(zeroblob(300)), '0', 'x'), 1, n % 300) t,");
    // n % 9 chooses the kind of i: NULL, 127, -129, 32768, -2147483649, the two int64 limits, a
    // negative product of n, or 0.
    query.add("  case n % 9 when 0 then null when 1 then 127 when 2 then -129 when 3 then 32768");
    query.add("    when 4 then -2147483649 when 5 then 9223372036854775807 when 6 then -9223372036854775808");
    query.add("    when 7 then n * -1000003 else 0 end i,");
    query.add("  n / 4.0 r from s");
    // zeroblob(1500000) in hex is 3000000 characters, all turned into y: one value larger than a
    // storage chunk.
    query.add("union all select 30001, replace(hex(zeroblob(1500000)), '0', 'y'), null, 0.1");
    query.open();
    // rowCount reads every row before the loop, so the loop replays kept rows from first().
    ASSERT_EQ(query.rowCount(), 30001u);
    // 127, -129, 32768 and -2147483649 lie on either side of the 8-, 16- and 32-bit signed limits,
    // so every integer width must come back intact.
    const std::int64_t kinds[] = {0, 127, -129, 32768, -2147483649LL, INT64_MAX, INT64_MIN};
    std::size_t n = 0;
    for (query.first(); !query.eof(); query.next()) {
        ++n;
        SCOPED_TRACE(n);
        ASSERT_EQ(query.value("n"), SqlValue(std::int64_t(n)));
        if (n == 30001) {
            EXPECT_EQ(query.text("t"), std::string(3000000, 'y'));
            EXPECT_TRUE(query.isNull("i"));
            // 0.1 has no exact binary form; its text must still come back as "0.1".
            EXPECT_EQ(query.textAt(3), "0.1");
            continue;
        }
        // Field names are matched without regard to case: "T" reads column t.
        ASSERT_EQ(query.text("T"), std::string(n % 300, 'x'));
        const std::size_t kind = n % 9;
        if (kind == 0) {
            ASSERT_TRUE(query.isNull("i"));
            ASSERT_EQ(query.textAt(2), "");
        } else {
            // Kind 7 is n * -1000003, for example -7000021 when n is 7; kind 8 is the else branch,
            // 0.
            const std::int64_t expected = kind == 7 ? std::int64_t(n) * -1000003 : kind == 8 ? 0 : kinds[kind];
            ASSERT_EQ(query.valueAt(2), SqlValue(expected));
            ASSERT_EQ(query.textAt(2), std::to_string(expected));
        }
        // n / 4.0 is exact in binary, so equality with double(n) / 4.0 holds.
        ASSERT_EQ(query.valueAt(3), SqlValue(double(n) / 4.0));
    }
    EXPECT_EQ(n, 30001u);
}

TEST(SqlTagWalks, AgreeWithScansOnEveryBoundAndDirection) {
    dbftest::ScratchFolder scratch;
    const std::vector<dbftest::FieldSpec> fields = {
        {"CODE", 'C', 4, 0}, {"NAME", 'C', 6, 0}, {"VAL", 'N', 8, 2}, {"DT", 'D', 8, 0}, {"GRP", 'C', 1, 0}};
    std::vector<Row> rows;
    // A fixed seed makes the same 600 rows on every run, so a failure can be repeated.
    unsigned seed = 12345;
    // A linear congruential step; the upper bits, taken modulo n, give a value from 0 to n-1.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 600; ++i) {
        Row row;
        // Zero to two leading blanks before a number from 0 to 39, so equal numbers can differ in
        // their blanks and codes repeat.
        row.values.push_back(std::string(next(3), ' ') + std::to_string(next(40)));  // right-aligned-ish codes
        row.values.push_back(next(5) == 0 ? "" : "N" + std::to_string(next(7)));
        // Roughly one value in eight is blank; the rest run from -1000 to 999 with a fraction.
        row.values.push_back(next(8) == 0 ? "" : std::to_string(int(next(2000)) - 1000) + "." + std::to_string(next(100)));
        char date[16];
        std::snprintf(date, sizeof date, "2024-%02u-%02u", 1 + next(12), 1 + next(28));
        row.values.push_back(next(6) == 0 ? "" : date);
        // GRP cycles A, B, C, giving three groups of 200 records, deleted ones included.
        row.values.push_back(std::string(1, char('A' + i % 3)));
        row.deleted = next(7) == 0;
        rows.push_back(row);
    }
    // WCODNAME is a compound tag over CODE+NAME, for the two-column equalities.
    makeTable(scratch.path, "WALK", fields, rows,
              {{"WCODE", "CODE"}, {"WVAL", "VAL"}, {"WDT", "DT"}, {"WCODNAME", "CODE+NAME"}, {"WGRP", "GRP"}});
    SqlConnection connection(scratch.path);
    connection.addTableTags("walk", {"WCODE", "WVAL", "WDT", "WCODNAME", "WGRP"});

    // Values present in live rows, for the equalities.
    std::string liveCode, liveName, liveDate;
    // Takes the first live record with a name and a date, so each equality has at least one match
    // to find.
    for (const auto& row : rows)
        if (!row.deleted && !row.values[1].empty() && !row.values[3].empty()) {
            liveCode = row.values[0];
            liveName = row.values[1];
            liveDate = row.values[3];
            break;
        }
    struct Case {
        std::string where;  // "#" stands for the column: the column itself, then hidden from the planner
        std::string column;
        std::vector<SqlValue> values;
    };
    // Bounds are given as text, integers and reals, so a seek must convert each to the tag's key
    // just as SQL compares it. Each case must also have rows, so a seek that finds nothing cannot
    // pass.
    const std::vector<Case> cases = {
        {"# = :a", "code", {liveCode}},
        {"# >= :a", "code", {std::string("  3")}},
        {"# < :a", "code", {std::string(" 2")}},
        {"# between :a and :b", "code", {std::string("  1"), std::string(" 30")}},
        {"# = :a", "val", {0.0}},
        {"# > :a", "val", {std::int64_t(-10)}},
        {"# <= :a", "val", {std::string("-500.5")}},
        {"# between :a and :b", "val", {-100.0, 100.0}},
        {"# = :a", "dt", {liveDate}},
        {"# >= :a", "dt", {std::string("2024-06-01")}},
        {"# < :a", "dt", {std::string("2024-02-15")}},
        {"# between :a and :b", "dt", {std::string("2024-04-01"), std::string("2024-04-30")}},
        {"# > :a", "dt", {std::string("01/06/2024")}},  // not ISO: compared as text, by a scan
        {"# = :a and name = :b", "code", {liveCode, liveName}},
    };
    // Binds values to :a and :b in order and returns the first column of every row as text.
    const auto rowsOf = [&](const std::string& sql, const std::vector<SqlValue>& values) {
        SqlQuery query(connection);
        query.add(sql);
        const char* names[] = {"a", "b"};
        for (std::size_t i = 0; i < values.size(); ++i) query.setParam(names[i], values[i]);
        query.open();
        std::vector<std::string> out;
        for (; !query.eof(); query.next()) out.push_back(query.textAt(0));
        return out;
    };
    for (const auto& c : cases) {
        std::string seek = c.where, scan = c.where;
        seek.replace(seek.find('#'), 1, c.column);
        // "+column" keeps a text column's collation; a number needs its affinity kept, by a cast.
        scan.replace(scan.find('#'), 1, c.column == "val" ? "cast(val as real)" : "+" + c.column);
        SCOPED_TRACE(seek);
        // Every seek form must plan a walk over one of the W tags, or the comparison below would
        // be scan against scan.
        EXPECT_NE(plan(connection, "select rowid from walk where " + seek).find("tag W"), std::string::npos);
        const auto bySeek = rowsOf("select rowid from walk where " + seek + " order by rowid", c.values);
        EXPECT_EQ(bySeek, rowsOf("select rowid from walk where " + scan + " order by rowid", c.values));
        EXPECT_FALSE(bySeek.empty());
    }
    // The inner side of a join is walked again for every outer row: walks kept and replayed
    // (repeated short keys), walks too long to keep (three groups of 200 rows) and bounded walks
    // must all give what full scans give.
    struct JoinCase {
        std::string on, hidden;
    };
    // Equal codes repeat, so keys recur across outer rows; the GRP join matches hundreds of rows
    // per key, and the last join bounds each inner walk by a range built from the outer code.
    const std::vector<JoinCase> joins = {
        {"x.code = w.code", "+x.code = +w.code"},
        {"x.code = w.code and x.name = w.name", "+x.code = +w.code and +x.name = +w.name"},
        {"x.val = w.val", "cast(x.val as real) = cast(w.val as real)"},
        {"x.dt = w.dt", "+x.dt = +w.dt"},
        {"x.grp = w.grp", "+x.grp = +w.grp"},
        {"x.code > w.code and x.code < w.code || '5'", "+x.code > +w.code and +x.code < +w.code || '5'"},
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(j.on);
        const std::string seek = "select w.rowid || '-' || x.rowid from walk w join walk x on " + j.on + " order by w.rowid, x.rowid";
        const std::string scan = "select w.rowid || '-' || x.rowid from walk w join walk x on " + j.hidden + " order by w.rowid, x.rowid";
        // The hidden form must plan no tag, so the two sides really differ in method.
        EXPECT_NE(plan(connection, seek).find("tag W"), std::string::npos) << plan(connection, seek);
        EXPECT_EQ(plan(connection, scan).find("tag W"), std::string::npos) << plan(connection, scan);
        const auto bySeek = rowsOf(seek, {});
        EXPECT_EQ(bySeek, rowsOf(scan, {}));
        EXPECT_FALSE(bySeek.empty());
    }
    for (const char* column : {"code", "val", "dt"}) {
        for (const char* direction : {"asc", "desc"}) {
            SCOPED_TRACE(std::string(column) + " " + direction);
            const std::string byTag = std::string("select ") + column + " from walk order by " + column + " " + direction;
            // An ORDER BY on a tagged column must be served by walking the tag, shown by " order"
            // in the plan.
            ASSERT_NE(plan(connection, byTag).find(" order"), std::string::npos) << plan(connection, byTag);
            EXPECT_EQ(rowsOf(byTag, {}),
                      rowsOf(std::string("select ") + column + " from walk order by +" + column + " " + direction, {}));
        }
        SCOPED_TRACE(column);
        // max and min are checked together and each alone, since a single aggregate may be planned
        // as a one-ended walk.
        EXPECT_EQ(rowsOf(std::string("select max(") + column + "), min(" + column + ") from walk", {}),
                  rowsOf(std::string("select max(+") + column + "), min(+" + column + ") from walk", {}));
        EXPECT_EQ(rowsOf(std::string("select max(") + column + ") from walk", {}),
                  rowsOf(std::string("select max(+") + column + ") from walk", {}));
        EXPECT_EQ(rowsOf(std::string("select min(") + column + ") from walk", {}),
                  rowsOf(std::string("select min(+") + column + ") from walk", {}));
    }
}

}  // namespace

namespace {

// A scan compares equalities on character fields on the record bytes (the table has no tag):
// it must find exactly what SQLite's own comparison finds.
TEST(SqlScanMatch, ByteComparisonAgreesWithSql) {
    dbftest::ScratchFolder scratch;
    makeTable(scratch.path, "POSTED",
              {{"CODIGO", 'C', 6, 0}, {"NUMERO", 'C', 9, 0}, {"SERIE", 'C', 3, 0}, {"NOME", 'C', 10, 0}},
              {{{"000001", "012345", "001", "ação"}},
               {{"000002", "000012345", "001", "ACAO"}},
               {{"000003", "012345", "002", "acao"}},
               {{"000004", "NULTAIL", "001", ""}},
               {{"000005", "012345", "001", ""}, true},
               {{"000006", " 012345", "001", ""}},
               {{"000007", "0123456", "001", ""}}});
    // Record 4's number ends in NULs instead of blanks, as some writers leave it.
    {
        // The file is found without regard to the case of its name.
        const auto path = store::findFileNoCase(scratch.path, "POSTED.DBF");
        ASSERT_TRUE(path);
        std::fstream file(*path, std::ios::in | std::ios::out | std::ios::binary);
        // Reads the whole file to locate the record bytes; the stream stays open for the write
        // that follows.
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        const auto at = bytes.find("NULTAIL  ");
        ASSERT_NE(at, std::string::npos);
        // "NULTAIL" is seven characters padded to nine; writing six NULs from the fourth byte
        // leaves "NUL" followed by NULs to the end of the field.
        file.seekp(std::streamoff(at + 3));
        file.write("\0\0\0\0\0\0", 6);
    }
    // Opened only after the block has closed the stream, so the connection reads the patched
    // bytes.
    SqlConnection connection(scratch.path);
    const auto codes = [&](const std::string& where, const std::vector<std::pair<std::string, SqlValue>>& params) {
        SqlQuery q(connection);
        q.add("select codigo from POSTED where " + where + " order by codigo");
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.open();
        std::string out;
        for (; !q.eof(); q.next()) out += (out.empty() ? "" : ",") + q.text("codigo");
        return out;
    };
    // With no tag on POSTED, the two equalities are matched against the record bytes during the
    // scan.
    EXPECT_NE(plan(connection, "select codigo from POSTED where numero = :n and serie = :s")
                  .find("full scan match NUMERO=? and SERIE=?"),
              std::string::npos);
    const struct {
        const char* where;
        std::vector<std::pair<std::string, SqlValue>> params;
        const char* expected;
    } cases[] = {
        {"numero = :n", {{"n", std::string("012345")}}, "000001,000003"},  // not " 012345", "0123456", deleted
        {"numero = :n", {{"n", std::string("012345   ")}}, "000001,000003"},  // trailing blanks never count
        {"numero = :n and serie = :s", {{"n", std::string("012345")}, {"s", std::string("001")}}, "000001"},
        {"numero = :n", {{"n", std::string("000012345")}}, "000002"},
        {"numero = :n", {{"n", std::string("0000012345")}}, ""},  // longer than the field
        {"numero = :n", {{"n", SqlValue{}}}, ""},                 // NULL equals nothing
        {"numero = :n", {{"n", std::string("NUL")}}, "000004"},   // NULs end a field like blanks
        {"nome = :n", {{"n", std::string("ação")}}, "000001"},    // through the code page, case kept
        {"nome = :n", {{"n", std::string("ACAO")}}, "000002"},
        {"codigo = :n", {{"n", std::int64_t(3)}}, ""},            // a number is SQLite's to compare
        {"codigo = :n", {{"n", std::string("000003")}}, "000003"},
    };
    // The cases follow the SQL rules: "0000012345" is longer than the nine-character field and
    // matches nothing, NULs end a field like blanks, case counts, and an integer against the text
    // code "000003" is left to SQLite, which finds no match.
    for (const auto& c : cases) EXPECT_EQ(codes(c.where, c.params), c.expected) << c.where;
}

}  // namespace
