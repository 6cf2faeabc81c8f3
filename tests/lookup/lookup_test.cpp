// The lookup dialog's model and its catalogue over a small company folder: the SQL each search
// sends, the key it returns, the advanced switch, the date range and the fixed code lists.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "lookup/lookup_functions.h"
#include "lookup/pesquisa_geral.h"
#include "lookup/sql_literal.h"
#include "tests/lookup/lookup_fixture.h"
#include "ui/scripted_port.h"

using lookup::TfrmPesquisaGeral;
using lookuptest::Company;
using lookuptest::FakePort;
using lookuptest::pick;

namespace {

// Reads one field from every row in the order the lookup holds them. The tests use it to check
// ordering and filtering.
std::vector<std::string> column(ui::LookupSession& lookup, std::string_view field) {
    std::vector<std::string> values;
    for (int row = 0; row < lookup.rowCount(); ++row) values.push_back(lookup.value(row, field));
    return values;
}

// company is declared first because connection opens its folder, and query is bound to connection.
// Each test gets a freshly written folder.
class Lookup : public ::testing::Test {
protected:
    Company company;
    store::SqlConnection connection{company.folder};
    store::SqlQuery query{connection};
    FakePort port;
};

}  // namespace

// sqlQuoted wraps the value in single quotes and doubles each inner quote, so D'ÁVILA becomes
// 'D''ÁVILA'. sqlDateLiteral accepts only dd/mm/yyyy and turns a valid date into a quoted ISO
// date. An impossible day such as 31/02 or an input already in ISO form gives an empty string.
TEST(SqlLiteral, QuotesAreDoubledAndDatesBecomeIso) {
    const std::pair<std::string, std::string> quoted[] = {
        {"SP", "'SP'"},
        {"", "''"},
        {"D'ÁVILA", "'D''ÁVILA'"},
        {"x' OR '1'='1", "'x'' OR ''1''=''1'"},
    };
    for (const auto& [value, literal] : quoted) EXPECT_EQ(lookup::sqlQuoted(value), literal) << value;
    EXPECT_EQ(lookup::sqlDateLiteral("05/01/2024"), "'2024-01-05'");
    EXPECT_EQ(lookup::sqlDateLiteral("31/02/2024"), "");
    EXPECT_EQ(lookup::sqlDateLiteral("2024-01-05"), "");
}

TEST_F(Lookup, ScreenConditionsKeepOutsideValuesLiteral) {
    // A state typed by a person with a quote cannot widen the search.
    port.onLookup = [](ui::LookupSession& lookup) {
        EXPECT_EQ(lookup.rowCount(), 0) << lookup.sql();
        return false;
    };
    // The injected text becomes part of one quoted UF value that no row holds, so the lookup sees
    // zero rows and the cancel returns an empty key.
    EXPECT_EQ(lookup::PesquisaEstado(port, false, query, " UF_EST = " + lookup::sqlQuoted("SP' OR '1'='1")), "");
    port.onLookup = pick("NOME_FOR", "D'ÁVILA & FILHOS");
    // The quoted name matches the stored one with its apostrophe, and the supplier's padded code
    // comes back unchanged.
    EXPECT_EQ(lookup::PesquisaFornecedor(port, false, query, " nome_for = " + lookup::sqlQuoted("D'ÁVILA & FILHOS")),
              "    2");
    // Both searches reached the port, including the one with no rows.
    EXPECT_EQ(port.lookups, 2);
}

TEST_F(Lookup, SearchesSendTheirLinesInOrder) {
    struct Case {
        const char* table;
        const char* condition;
        std::vector<std::string> lines;
    };
    // Each case gives the SQL lines expected in order. An empty expected line is only counted, not
    // compared. A blank condition such as "   " adds no where line, and SIESTEST has no ORDER BY
    // line.
    const Case cases[] = {
        {"LFCODCFO", "tipo_cfs = 'E' ", {" SELECT * FROM LFCODCFO", " where tipo_cfs = 'E' ", " ORDER BY CODIGO_CFS "}},
        {"tipomov", "", {" SELECT * FROM TIPOMOV", " ORDER BY CODIGO_TM "}},
        {"Vendedor", "", {" SELECT * FROM VENDEDOR", " ORDER BY CODIGO_VEN "}},
        {"cthistor", "codigo_his = '00001'",
         {" select * from cthistor ", " where codigo_his = '00001'", " order by codigo_his "}},
        {"SIPVENDA", "and DAV_CAN = 'N'", {"", "and DAV_CAN = 'N'"}},
        {"siestest", "   ", {" SELECT * FROM SIESTEST"}},
    };
    for (const auto& c : cases) {
        TfrmPesquisaGeral dialog(port);
        // With the last argument false the search builds its own SQL into query and opens it.
        dialog.CarregaPesquisa(c.table, c.condition, &query, false);
        std::string sql = query.sql();
        std::vector<std::string> lines;
        // Splits the SQL on '\n'. For the last piece find returns npos, and substr then takes the
        // rest of the string. For example, "a\nb" gives "a" and "b".
        for (std::size_t start = 0;;) {
            auto end = sql.find('\n', start);
            lines.push_back(sql.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        ASSERT_EQ(lines.size(), c.lines.size()) << c.table << ": " << sql;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!c.lines[i].empty()) EXPECT_EQ(lines[i], c.lines[i]) << c.table;
        EXPECT_TRUE(query.isOpen()) << c.table;
        // ultimaTabela is static and keeps the table name exactly as passed, e.g. "tipomov" in
        // lower case.
        EXPECT_EQ(TfrmPesquisaGeral::ultimaTabela(), c.table);
    }
}

TEST_F(Lookup, CfopSearchShowsOnlyTheConditionsRowsInCodeOrder) {
    port.onLookup = [](ui::LookupSession& lookup) {
        EXPECT_EQ(lookup.title(), "Pesquisa de CFOP");
        EXPECT_EQ(lookup.sql(), " SELECT * FROM LFCODCFO\n where tipo_cfs = 'E' \n ORDER BY CODIGO_CFS ");
        EXPECT_EQ(column(lookup, "CODIGO_CFS"), (std::vector<std::string>{"1.102", "1.556", "2.102"}));
        // Row 1 here is the second row after filtering and sorting (1.556), not the second row
        // written to the table.
        lookup.confirm(1);
        return true;
    };
    EXPECT_EQ(lookup::PesquisaCFOP(port, false, query, "tipo_cfs = 'E' "), "1.556");
}

TEST_F(Lookup, AlreadyLoadedFlagLeavesTheCallersQueryAlone) {
    const std::string callerSql = "select * from LFCODCFO where tipo_cfs = 'S'";
    query.add(callerSql);
    query.open();
    port.onLookup = pick("CODIGO_CFS", "5.102");
    // With the loaded flag set, the caller's SQL and rows are used as they are and the 'E'
    // condition is not applied. That is why 5.102, a type 'S' code, can be picked.
    EXPECT_EQ(lookup::PesquisaCFOP(port, true, query, "tipo_cfs = 'E' "), "5.102");
    EXPECT_EQ(query.sql(), callerSql);
    EXPECT_TRUE(query.isOpen());

    // A closed query stays closed: nothing to show, nothing returned.
    store::SqlQuery closed(connection);
    closed.add(callerSql);
    port.onLookup = [](ui::LookupSession& lookup) {
        EXPECT_EQ(lookup.rowCount(), 0);
        return false;
    };
    // An unopened query shows no rows, and the cancelled lookup returns an empty key.
    EXPECT_EQ(lookup::PesquisaCFOP(port, true, closed), "");
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.sql(), callerSql);

    // The movement-type search ignores a loaded query: its flag is always false.
    port.onLookup = [](ui::LookupSession& lookup) {
        EXPECT_EQ(column(lookup, "CODIGO_TM"), (std::vector<std::string>{"0010", "5102"}));
        return false;
    };
    // This search takes no flag, so it replaces the caller's SQL with its own sorted query.
    lookup::PesquisaTipoMovimento(port, query);
    EXPECT_NE(query.sql(), callerSql);
}

TEST_F(Lookup, KeyJoinsFieldsWithDashesDroppingEmptyLeadingValues) {
    struct Case {
        std::string sql;
        std::string key;
        std::string expected;
    };
    // The key lists fields separated by ';' and the result joins their values with '-'. Empty
    // values at the front are dropped and trailing empty ones are kept: ''/'1' gives "1", '123'/''
    // gives "123-", and ''/''/'7' gives "7". A single field keeps its leading spaces. An empty key
    // gives an empty result.
    const Case cases[] = {
        {"select '123' codigo_crt, '1' serie_crt", "codigo_crt;serie_crt", "123-1"},
        {"select '' codigo_crt, '1' serie_crt", "codigo_crt;serie_crt", "1"},
        {"select '123' codigo_crt, '' serie_crt", "codigo_crt;serie_crt", "123-"},
        {"select '' a, '' b, '7' c", "a;b;c", "7"},
        {"select '   5' codigo", "CODIGO", "   5"},  // a single field comes back unchanged
        {"select '5' codigo", "", ""},
    };
    for (const auto& c : cases) {
        store::SqlQuery q(connection);
        q.add(c.sql);
        q.open();
        TfrmPesquisaGeral dialog(port);
        dialog.preparaPesquisaGeral(&q, "Pesquisa", c.key);
        // The true flag makes the search use q as already opened and ignore the table name "X".
        dialog.CarregaPesquisa("X", "", &q, true);
        // No key is returned until a row has been confirmed.
        EXPECT_EQ(dialog.RetornaChavePesquisa(), "") << "not confirmed: " << c.sql;
        dialog.confirm(0);
        EXPECT_EQ(dialog.RetornaChavePesquisa(), c.expected) << c.sql;
    }
    // The freight-document search over the table, and an empty result confirmed.
    port.onLookup = pick("SERIE_CRT", "1");
    // The condition matches only the document with an empty code, so the key is just its series,
    // "1".
    EXPECT_EQ(lookup::Pesquisa(port, "PreparaPesquisaSICRTC", false, query, "codigo_crt = ''"), "1");
    port.onLookup = [](ui::LookupSession& lookup) {
        lookup.confirm(0);
        return true;
    };
    // The condition matches no row. Confirming row 0 of an empty result still returns an empty
    // key, even though the lookup answered true.
    EXPECT_EQ(lookup::Pesquisa(port, "PreparaPesquisaSICRTC", false, query, "codigo_crt = 'nenhum'"), "");
}

TEST_F(Lookup, CancelAfterMovingReturnsNothing) {
    port.onLookup = [](ui::LookupSession& lookup) {
        // Reading a row does not select it. The false answer that follows makes the search return
        // nothing.
        lookup.value(2, "CODIGO_CLI");  // the person moved down, then pressed Esc
        return false;
    };
    EXPECT_EQ(lookup::PesquisaCliente(port, false, query), "");
    port.onLookup = pick("NOME_CLI", "CLIENTE UM");
    EXPECT_EQ(lookup::PesquisaCliente(port, false, query), "    1");
}

TEST_F(Lookup, SearchesOpenWithTheirFocusAndAdvancedMode) {
    struct Case {
        const char* search;
        const char* focused;
        bool checked;
        bool enabled;
        const char* lastLine;
    };
    // Each case gives the caption of the focused column, whether the advanced box starts checked
    // and whether it can be changed, and the last SQL line. The last line is ORDER BY, except for
    // SIESTEST, which has none.
    const Case cases[] = {
        {"PreparaPesquisaFornecedor", "Cidade", true, false, " ORDER BY CODIGO_FOR "},
        {"PreparaPesquisaCliente", "Nome", false, true, " ORDER BY CODIGO_CLI "},
        {"PreparaPesquisaVendedor", "ST", true, false, " ORDER BY CODIGO_VEN "},
        {"PreparaPesquisaSIESTEST", "Estado", true, false, " SELECT * FROM SIESTEST"},
        {"PreparaPesquisaTipoMov", "Código", true, false, " ORDER BY CODIGO_TM "},
    };
    for (const auto& c : cases) {
        TfrmPesquisaGeral dialog(port);
        dialog.PreparaPesquisa(c.search, false, query);
        EXPECT_EQ(dialog.columns()[static_cast<std::size_t>(dialog.focusedColumn())].caption, c.focused) << c.search;
        EXPECT_EQ(dialog.recursoAvancado(), c.checked) << c.search;
        EXPECT_EQ(dialog.recursoAvancadoHabilitado(), c.enabled) << c.search;
        const std::string sql = dialog.sql();
        EXPECT_EQ(sql.substr(sql.rfind('\n') + 1), c.lastLine) << c.search;
        // Locked means locked: a click cannot switch it back.
        bool clicked = true;
        try {
            // A disabled box throws ControlError and keeps its state. An enabled one takes the new
            // value, so the expected state flips only when the box is enabled.
            dialog.check(TfrmPesquisaGeral::kRecursoAvancado, !c.checked);
        } catch (const ui::ControlError&) {
            clicked = false;
        }
        EXPECT_EQ(clicked, c.enabled) << c.search;
        EXPECT_EQ(dialog.recursoAvancado(), c.enabled ? !c.checked : c.checked) << c.search;
    }
}

TEST_F(Lookup, SupplierBaseQueryReadsEveryColumnOfItsGrid) {
    port.onLookup = [](ui::LookupSession& lookup) {
        // The grid has thirteen columns, and codes sort as padded text: "    1", "    2", "   10".
        // Field names are matched regardless of case, as "nome_for" shows.
        EXPECT_EQ(lookup.columns().size(), 13u);
        EXPECT_EQ(column(lookup, "CODIGO_FOR"), (std::vector<std::string>{"    1", "    2", "   10"}));
        EXPECT_EQ(lookup.value(2, "nome_for"), "AÇÚCAR UNIÃO LTDA");
        EXPECT_EQ(lookup.value(2, "ESTADO_FOR"), "SP");
        return false;
    };
    lookup::PesquisaFornecedor(port, false, query);
    ASSERT_EQ(port.lookups, 1);
}

TEST_F(Lookup, EntrySearchCanLeaveOutZeroTotals) {
    struct Case {
        const char* condition;
        bool ignore;
        std::vector<std::string> codes;
    };
    // Ignoring zero totals leaves out invoice 000002. A caller's condition (which may use the S.
    // prefix) is applied on top of that. Asking for number 000000124, the zero-total invoice, with
    // zeros ignored yields no rows.
    const Case cases[] = {
        {"", true, {"000001", "000003"}},
        {"", false, {"000001", "000002", "000003"}},
        {"S.COD_FOR_NF = '    1'", true, {"000001", "000003"}},
        {"NUMERO_NF = '000000124'", true, {}},
    };
    for (const auto& c : cases) {
        TfrmPesquisaGeral dialog(port);
        dialog.PreparaPesquisaSINFENT2(false, query, c.condition, c.ignore);
        EXPECT_EQ(column(dialog, "CODIGO_NF"), c.codes) << c.condition << " " << dialog.sql();
    }
    TfrmPesquisaGeral dialog(port);
    dialog.PreparaPesquisaSINFENT2(false, query, "", true);
    // The zero-total filter appears as its own where line, with two spaces after "where".
    EXPECT_NE(dialog.sql().find("\n where  vrtot_NF<>0 "), std::string::npos) << dialog.sql();
}

TEST_F(Lookup, DateRangeOfServiceInvoices) {
    const std::string today = store::Date::today().toDmy();
    // The default range starts 90 days before today and ends today.
    const std::string start = store::Date::fromJulianDay(store::Date::today().julianDay() - 90).toDmy();

    // Without a condition the dates do not restrict, not even after a reload.
    TfrmPesquisaGeral open(port);
    open.PreparaPesquisa("PreparaPesquisaSINFSERV", false, query, "");
    EXPECT_TRUE(open.periodoVisivel());
    EXPECT_EQ(open.dataInicial(), start);
    EXPECT_EQ(open.dataFinal(), today);
    // The grid is 360 high when the date range is shown.
    EXPECT_EQ(open.gridHeight(), 360);
    // Without a condition no between clause is added, so the invoice from 200 days ago is listed
    // too. Leaving either date box does not add one either.
    EXPECT_EQ(open.rowCount(), 3);
    open.edtdtIniExit();
    open.edtdtFimExit();
    EXPECT_EQ(open.rowCount(), 3);
    EXPECT_EQ(open.sql().find("between"), std::string::npos);

    TfrmPesquisaGeral dialog(port);
    dialog.PreparaPesquisa("PreparaPesquisaSINFSERV", false, query, "CODCLI_NF = '    1'");
    // With a condition, the range comes first in the where clause and the caller's condition is
    // joined with "and".
    EXPECT_NE(dialog.sql().find(" where data_nf between " + lookup::sqlDateLiteral(start) + " and " +
                                lookup::sqlDateLiteral(today) + " and CODCLI_NF = '    1'"),
              std::string::npos)
        << dialog.sql();
    // Only customer 1's invoice from 10 days ago is inside the range. The one from 200 days ago is
    // outside it, and the one from 5 days ago belongs to customer 2.
    EXPECT_EQ(column(dialog, "NO_REG"), (std::vector<std::string>{"10"}));
    EXPECT_EQ(column(dialog, "NF_CAN"), (std::vector<std::string>{"N"}));  // the "Canc." column

    // An end before the start: the warning, the end back on the start, the old result kept.
    const std::string sqlBefore = dialog.sql();
    // Sets the start 300 days back and the end 301 days back, so the end falls before the start.
    dialog.setText(TfrmPesquisaGeral::kDataInicial, store::Date::fromJulianDay(store::Date::today().julianDay() - 300).toDmy());
    dialog.setText(TfrmPesquisaGeral::kDataFinal, store::Date::fromJulianDay(store::Date::today().julianDay() - 301).toDmy());
    dialog.edtdtFimExit();
    // The port receives exactly one message, whose title and text are checked.
    ASSERT_EQ(port.messages, (std::vector<std::string>{"Quelvar Informa !|Data inicial maior que a data final."}));
    EXPECT_EQ(dialog.focused(), "edtdtFim");
    EXPECT_EQ(dialog.dataFinal(), dialog.dataInicial());
    // Focus goes back to the end box, the end is set equal to the start, and the query is not
    // rerun.
    EXPECT_EQ(dialog.sql(), sqlBefore);

    // A wider range reloads with the last condition.
    dialog.setText(TfrmPesquisaGeral::kDataFinal, today);
    dialog.edtdtFimExit();
    EXPECT_EQ(port.messages.size(), 1u);
    // The range from 300 days ago to today now holds customer 1's invoices 10 and 11. No second
    // warning is raised.
    EXPECT_EQ(column(dialog, "NO_REG"), (std::vector<std::string>{"10", "11"}));

    // Leaving an empty start date: today, and the end follows it.
    dialog.setText(TfrmPesquisaGeral::kDataInicial, "  /  /    ");
    dialog.edtdtIniExit();
    EXPECT_EQ(dialog.dataInicial(), today);
    EXPECT_EQ(dialog.dataFinal(), today);

    // Only digits and the control codes 13, 27 and 8 are accepted. Separators, letters and spaces
    // are rejected.
    for (char32_t key : {U'/', U'a', U'-', U' '}) EXPECT_FALSE(TfrmPesquisaGeral::teclaDataAceita(key));
    for (char32_t key : {U'0', U'9', char32_t(13), char32_t(27), char32_t(8)})
        EXPECT_TRUE(TfrmPesquisaGeral::teclaDataAceita(key));
}

TEST_F(Lookup, RowsAreReadOnlyAsFarAsAsked) {
    TfrmPesquisaGeral dialog(port);
    dialog.PreparaPesquisa("PreparaPesquisaCliente", false, query);
    // Opening the search reads no rows. fetchMore(n) returns how many rows it actually read: 1,
    // then only 1 of the 10 asked for, because the table has two rows.
    EXPECT_EQ(dialog.rowsFetched(), 0u);
    EXPECT_EQ(dialog.fetchMore(1), 1u);
    // cell takes a column index, and column 2 of the customer grid holds the name. Rows are sorted
    // by code, so "CLIENTE UM" is row 0.
    EXPECT_EQ(dialog.cell(0, 2), "CLIENTE UM");
    EXPECT_TRUE(dialog.canFetchMore());
    EXPECT_EQ(dialog.fetchMore(10), 1u);
    EXPECT_FALSE(dialog.canFetchMore());
    EXPECT_EQ(dialog.cell(1, 0), "    2");

    // A field of the result that no column shows is still there for a scripted pick.
    TfrmPesquisaGeral cfop(port);
    cfop.PreparaPesquisa("PreparaPesquisaLFCODCFO", false, query);
    EXPECT_EQ(cfop.fetchMore(2), 2u);
    // Asking value for row 3 after two rows were fetched reads further, which brings rowsFetched
    // to 4. A field that no column shows can still be read, and an unknown field gives an empty
    // string.
    EXPECT_EQ(cfop.value(3, "TIPO_CFS"), "S");
    EXPECT_EQ(cfop.value(0, "tipo_cfs"), "E");
    EXPECT_EQ(cfop.value(0, "NAO_EXISTE"), "");
    EXPECT_EQ(cfop.rowsFetched(), 4u);
    EXPECT_EQ(cfop.cell(3, 1), "VENDA DE MERCADORIA");
}

TEST_F(Lookup, MissingTableFailsBeforeTheDialogShows) {
    // The table is absent from the company folder, so opening the query throws before runLookup is
    // reached.
    EXPECT_THROW(lookup::Pesquisa(port, "PreparaPesquisaSIBANCOS", false, query), store::SqlError);
    EXPECT_EQ(port.lookups, 0);
}

TEST(LookupCodes, FixedListsHaveTheirRowsAndReturnTheCode) {
    struct Case {
        const char* search;
        std::size_t rows;
        const char* firstCode;
        const char* lastCode;
    };
    // Each case gives the expected row count and the first and last codes of one fixed list.
    const Case cases[] = {
        {"PreparaPesquisaCST_ICMS", 11, "00", "90"},
        {"PreparaPesquisaCST_PIS", 33, "01", "99"},
        {"PreparaPesquisaEFD_PIS_COF_Tabela_4_3_7", 18, "01", "18"},
        {"PreparaPesquisaIndicadorNatReceita", 7, "00", "09"},
        {"PreparaPesquisaNaturezaBaseCredito", 6, "01", "14"},
        {"PreparaPesquisaCodigoReceita", 65, "1016", "3301"},
    };
    FakePort port;
    for (const auto& c : cases) {
        TfrmPesquisaGeral dialog(port);
        dialog.PreparaPesquisaCodigos(c.search);
        ASSERT_EQ(dialog.rowCount(), static_cast<int>(c.rows)) << c.search;
        EXPECT_EQ(dialog.value(0, "CODIGO"), c.firstCode);
        EXPECT_EQ(dialog.value(static_cast<int>(c.rows) - 1, "codigo"), c.lastCode);
        EXPECT_EQ(dialog.columns()[static_cast<std::size_t>(dialog.focusedColumn())].caption, "Descrição");
        // Every fixed list has its advanced box checked and locked, and focus is on the
        // description column.
        EXPECT_TRUE(dialog.recursoAvancado() && !dialog.recursoAvancadoHabilitado());
        std::set<std::string> codes;
        for (int row = 0; row < dialog.rowCount(); ++row) codes.insert(dialog.value(row, "CODIGO"));
        // Collecting the codes into a set shows that no code repeats.
        EXPECT_EQ(codes.size(), c.rows) << c.search << ": codes repeat";
    }
    port.onLookup = pick("CODIGO", "60");
    EXPECT_EQ(lookup::PesquisaCodigos(port, "PreparaPesquisaCST_ICMS"), "60");
    TfrmPesquisaGeral dialog(port);
    dialog.PreparaPesquisaCodigoReceita("MG");
    // Row 38 is zero-based: it is the 39th entry of the revenue list checked in the next test.
    EXPECT_EQ(dialog.value(38, "CODIGO"), "2436");
    EXPECT_EQ(dialog.value(38, "DESCRICAO"), "Multa isolada de ICMS - Artigo 55 LEI 6763/75");
}

TEST(LookupCodes, RevenueCodesKeepTheirOrderAndShowOnlySourcedDescriptions) {
    const std::vector<std::string> codes = {
        "1016", "1024", "1032", "1040", "1057", "1065", "1073", "1081", "1099", "1107", "1115", "1123", "1131",
        "1149", "1156", "1164", "1198", "1206", "1214", "1750", "1826", "2022", "2048", "2055", "2063", "2071",
        "2089", "2097", "2105", "2113", "2121", "2139", "2147", "2154", "2162", "2204", "2212", "2220", "2436",
        "3012", "3053", "3061", "3079", "3087", "3095", "3103", "3129", "3137", "3145", "3152", "3160", "3178",
        "3186", "3194", "3202", "3210", "3228", "3236", "3244", "3251", "3269", "3277", "3285", "3293", "3301"};
    const std::map<std::string, std::string> described = {
        {"1016", "ICMS Minerais"},
        {"1024", "ICMS Cimento"},
        {"1214", "ICMS Indústria - Outros"},
        {"2022", "ICMS Subst. Trib. - Cimento"},
        {"2220", "ICMS Subst. Trib. Energia Elétrica"},
        {"3079", "ICMS - Simples Nacional"},
        {"3186", "ICMS Outros - Importação"},
        {"3301", "ICMS - Importação Correios"},
        {"1750", "Dep. Administrativa Judicial - ICMS"},
        {"1826", "Multa Isolada de ICMS - Demais"},
        {"2436", "Multa isolada de ICMS - Artigo 55 LEI 6763/75"},
        {"3053", "Fundo de Erradicação da Miséria - Fem por apuração"},
        {"3095", "Fundo de Erradicação da Miséria - Fem por apuração"},
    };
    // The order of the list must match codes exactly. A row has a description if and only if it
    // names a source. Only the codes in described may carry text.
    const auto& list = lookup::codigosReceita();
    ASSERT_EQ(list.size(), codes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i];
        EXPECT_EQ(r.codigo, codes[i]);
        // No description without its source, and no source named for an empty one.
        EXPECT_EQ(r.descricao.empty(), r.fonte.empty()) << r.codigo;
        const auto it = described.find(codes[i]);
        if (it != described.end()) EXPECT_EQ(r.descricao, it->second) << r.codigo;
        else EXPECT_EQ(r.descricao, "") << r.codigo << ": a description nobody stands behind";
    }
    // The search shows exactly these rows.
    FakePort port;
    TfrmPesquisaGeral dialog(port);
    dialog.PreparaPesquisaCodigoReceita("MG");
    // The search shows the list's rows one to one, in the same order and with the same
    // descriptions.
    ASSERT_EQ(dialog.rowCount(), static_cast<int>(list.size()));
    for (int row = 0; row < dialog.rowCount(); ++row) {
        EXPECT_EQ(dialog.value(row, "CODIGO"), list[static_cast<std::size_t>(row)].codigo);
        EXPECT_EQ(dialog.value(row, "DESCRICAO"), list[static_cast<std::size_t>(row)].descricao);
    }
}

TEST(LookupCatalogue, EverySearchIsWellFormed) {
    std::set<std::string> names;
    for (const auto& search : lookup::searchCatalogue()) {
        // insert returns false for a name already seen, which catches duplicate search names.
        EXPECT_TRUE(names.insert(std::string(search.name)).second) << search.name;
        EXPECT_FALSE(search.title.empty()) << search.name;
        EXPECT_FALSE(search.key.empty()) << search.name;
        ASSERT_FALSE(search.columns.empty()) << search.name;
        // focus must be a valid index into the search's columns.
        EXPECT_GE(search.focus, 0) << search.name;
        EXPECT_LT(search.focus, static_cast<int>(search.columns.size())) << search.name;
        for (const auto& column : search.columns) EXPECT_GT(column.width, 0) << search.name << " " << column.field;
    }
    // The catalogue has 86 searches and six code tables, the six lists tested above.
    EXPECT_EQ(names.size(), 86u);
    EXPECT_EQ(lookup::codeTables().size(), 6u);
}

TEST_F(Lookup, ScriptedFrontEndPrintsTheLookupAndPicksByField) {
    std::ostringstream out;
    // Scenario lines are consumed in order. Each "pick" or "cancel" answers the lookup opened by
    // the following "press". The second state search is cancelled, so the box keeps "002" from the
    // first.
    ui::ScriptedPort scripted(ui::parseScenario("pick UF_EST=PR\npress edtEstado\ncancel\npress edtEstado\n"
                                                "pick CODIGO=60\npress edtCST\n"),
                              out);
    // A window with two boxes whose search buttons open lookups; a cancelled search keeps the box.
    ui::FormModel form(scripted, "TfrmTeste", "Teste");
    form.addControl("edtEstado", ui::ControlKind::SearchEdit);
    form.addControl("edtCST", ui::ControlKind::SearchEdit);
    form.onButtonClick("edtEstado", [&] {
        if (auto key = lookup::PesquisaEstado(scripted, false, query); !key.empty()) form.setText("edtEstado", key);
    });
    form.onButtonClick("edtCST", [&] { form.setText("edtCST", lookup::PesquisaCodigos(scripted, "PreparaPesquisaCST_ICMS")); });
    EXPECT_TRUE(scripted.runMain(form));
    EXPECT_EQ(form.text("edtEstado"), "002");
    EXPECT_EQ(form.text("edtCST"), "60");
    const std::string columns =
        "columns=CODIGO_EST:Código|UF_EST:UF|NOME_EST:Estado|ALIQ_EST:Aliq.|ALIQ_IPI:Aliq. IPI focused=NOME_EST";
    // The port prints one line per lookup: title, field:caption columns, the focused field, the
    // row count, the SQL and the answer. Row numbers in the answer are 1-based, so PR is row 2 and
    // CST 60 is row 9. Code lists print empty SQL.
    EXPECT_EQ(out.str(),
              "lookup [Pesquisa de Estados] " + columns + " rows=2 sql= SELECT * FROM SIESTEST -> UF_EST=PR (row 2)\n" +
                  "lookup [Pesquisa de Estados] " + columns + " rows=2 sql= SELECT * FROM SIESTEST -> cancel\n"
                  "lookup [Pesquisa CST ICMS] columns=CODIGO:Código|DESCRICAO:Descrição focused=DESCRICAO rows=11 sql= "
                  "-> CODIGO=60 (row 9)\n");
}

// The lookup's own window through the scripted front end: the grid as it shows, the keypad and
// the confirm button, Esc, the locked advanced box, and the date range's rules.
TEST_F(Lookup, ScriptedFrontEndBrowsesTheLookupWindow) {
    std::ostringstream out;
    // In "browse" the lookup's own window is driven. The first pass ends with row 2 confirmed by
    // btn1. The second pass is closed with Esc, so the box keeps "002".
    ui::ScriptedPort scripted(ui::parseScenario("browse\npress edtEstado\ngrid cxGrid\nkey Plus cxGrid\npress btn1\n"
                                                "browse\npress edtEstado\nkey Down cxGrid\nkey Esc\n"),
                              out);
    ui::FormModel form(scripted, "TfrmTeste", "Teste");
    form.addControl("edtEstado", ui::ControlKind::SearchEdit);
    form.onButtonClick("edtEstado", [&] {
        if (auto key = lookup::PesquisaEstado(scripted, false, query); !key.empty()) form.setText("edtEstado", key);
    });
    EXPECT_TRUE(scripted.runMain(form));
    EXPECT_EQ(form.text("edtEstado"), "002");
    const std::string lookupLine =
        "lookup [Pesquisa de Estados] columns=CODIGO_EST:Código|UF_EST:UF|NOME_EST:Estado|ALIQ_EST:Aliq.|"
        "ALIQ_IPI:Aliq. IPI focused=NOME_EST rows=2 sql= SELECT * FROM SIESTEST -> window\n";
    // The grid is printed with its captions and with 1-based rows whose cells are separated by " |
    // ".
    EXPECT_EQ(out.str(), lookupLine + "grid cxGrid (2 linhas): Código | UF | Estado | Aliq. | Aliq. IPI\n" +
                             "  1: 001 | SP | SÃO PAULO | 18 | 0\n  2: 002 | PR | PARANÁ | 19.5 | 0\n" +
                             "lookup [Pesquisa de Estados] closed -> row 2\n" + lookupLine +
                             "lookup [Pesquisa de Estados] closed -> cancel\n");
}

TEST_F(Lookup, ScriptedFrontEndChecksTheDateRangeOfItsWindow) {
    auto dmy = [](int daysAgo) { return store::Date::fromJulianDay(store::Date::today().julianDay() - daysAgo).toDmy(); };
    std::ostringstream out;
    // Drives the date boxes of the service-invoice window by typing and leaving them, then
    // confirms grid row 2 with Enter.
    ui::ScriptedPort scripted(
        ui::parseScenario("browse\npress edtNota\n"
                          "type edtdtIni " + dmy(300) + "\nleave edtdtIni\n"
                          "type edtdtFim " + dmy(301) + "\nleave edtdtFim\n"
                          "grid cxGrid\n"
                          "type edtdtFim " + dmy(0) + "\nleave edtdtFim\ngrid cxGrid\n"
                          "row 2 cxGrid\nkey Enter\n"),
        out);
    ui::FormModel form(scripted, "TfrmTeste", "Teste");
    form.addControl("edtNota", ui::ControlKind::SearchEdit);
    form.onButtonClick("edtNota", [&] {
        form.setText("edtNota", lookup::Pesquisa(scripted, "PreparaPesquisaSINFSERV", false, query, "CODCLI_NF = '    1'"));
    });
    // A scenario line that cannot be played throws ScenarioAbort. Reporting it as a failure names
    // the line and reason instead of ending the test with an uncaught exception.
    try {
        EXPECT_TRUE(scripted.runMain(form));
    } catch (const ui::ScenarioAbort& e) {
        FAIL() << e.line << ": " << e.reason;
    }
    // Row 2 is the invoice from 200 days ago, whose grid line starts with 11, and 11 is what lands
    // in the box.
    EXPECT_EQ(form.text("edtNota"), "11");
    // The end before the start: the warning, the old result kept; a wider range reads again.
    const std::string text = out.str();
    // Comparing positions in the output checks the order of events: the warning, then the grid
    // still at one row, then the two-row grid after the wider range.
    const auto warning = text.find("warning [Quelvar Informa !] Data inicial maior que a data final. -> OK\n");
    const auto kept = text.find("grid cxGrid (1 linhas)");
    const auto wider = text.find("grid cxGrid (2 linhas)");
    ASSERT_NE(warning, std::string::npos) << text;
    EXPECT_LT(warning, kept) << text;
    EXPECT_LT(kept, wider) << text;
    EXPECT_NE(text.find("  2: 11 | " + dmy(200)), std::string::npos) << text;
    EXPECT_NE(text.find("lookup [Pesquisa de Nota Fiscal Serviço] closed -> row 2\n"), std::string::npos) << text;
}
