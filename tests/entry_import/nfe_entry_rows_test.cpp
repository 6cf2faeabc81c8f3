// What one NF-e puts into the work-table rows, before any table is touched.
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "entry_import/nfe_entry_rows.h"
#include "nfe/nfe_error.h"
#include "tests/support/nfe_fixture.h"

namespace {

using startup::CompanySettings;
using entry_import::WorkRow;
using nfe_fixture::Invoice;
using nfe_fixture::Item;
using nfe_fixture::replaced;

// Checks the pure conversion from a parsed NF-e to work-table rows: itemRowsFromInvoice gives one
// row per item along with ICMS and Simples credit sums and base-difference lines, and
// headerRowFromInvoice gives the header row. Each case starts from the default fixture Invoice,
// changes one XML fragment, reads it with nfe::readInvoiceText and compares only the fields it
// lists through expectRow, so fields it does not list go unchecked. regime builds the company
// settings: tipo picks the regime code, and the fixed approval flags ST "S" and IPI "N" are what
// the default item row shows as APROV_ST "S" and lap_ipi "N".
CompanySettings regime(const char* tipo) {
    CompanySettings s;
    s.vgbtipo = tipo;
    s.vgbCGCEmp = nfe_fixture::kCompanyCnpj;
    s.vgbEstado = "SP";
    s.vgbAprovST = "S";
    s.vgbAprovIPI = "N";
    return s;
}

using Expect = std::map<std::string, std::variant<std::string, double>>;

// A string "<blank>" requires a blank field, which is not the same as "" (an empty text); a double
// requires a non-blank field within 1e-9. A missing field ends this call through ASSERT but not
// the calling loop.
void expectRow(const WorkRow& row, const Expect& expected, const std::string& label) {
    for (const auto& [field, want] : expected) {
        ASSERT_TRUE(row.has(field)) << label << ": no field " << field;
        if (std::holds_alternative<std::string>(want)) {
            const std::string& text = std::get<std::string>(want);
            if (text == "<blank>") EXPECT_TRUE(row.isBlank(field)) << label << ": " << field;
            else EXPECT_EQ(row.text(field), text) << label << ": " << field;
        } else {
            EXPECT_FALSE(row.isBlank(field)) << label << ": " << field;
            EXPECT_NEAR(row.number(field), std::get<double>(want), 1e-9) << label << ": " << field;
        }
    }
}

// tipo defaults to regime "3"; only the regime 5 case overrides it.
struct ItemCase {
    std::string label;
    std::function<void(Item&)> change;
    Expect expected;
    const char* tipo = "3";
};

TEST(NfeEntryRows, ItemFieldsByCase) {
    // The first case lists the default item row. The CFOP cases show each sale code mapped to an
    // entry code: 5405 becomes 1403, 6101 becomes 2101 and 1102 becomes 3102.
    const ItemCase cases[] = {
        {"CST 00 item", [](Item&) {},
         {{"codpxml", "A100"}, {"cst", 0.0}, {"csson", ""}, {"cfop", 1102.0}, {"un", "UN"}, {"qtde", 10.0},
          {"baseicms", 25.0}, {"vricms", 4.5}, {"aliqicms", 18.0}, {"APROV_ICMS", "S"}, {"APROV_ST", "S"},
          {"lap_ipi", "N"}, {"cstipi", 50.0}, {"valoripi", 1.25}, {"aliqipi", 5.0}, {"bcipi", 25.0},
          {"cstpis", "01"}, {"pPis", 1.65}, {"cstcofins", "01"}, {"vCOFINS", 1.9}, {"basered", 0.0},
          {"NT_BCRED", 0.0}, {"ICMSSIPI", "N"}, {"cnpj", nfe_fixture::kIssuerCnpj}, {"CodBar", "7891234567895"}}},
        {"CSOSN 101 credit",
         [](Item& i) {
             // Under CSOSN 101 the rate and value come from pCredSN and vCredICMSSN, and the CST
             // stays 0.
             i.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.56</pCredSN>"
                      "<vCredICMSSN>5.12</vCredICMSSN></ICMSSN101>";
         },
         {{"cst", 0.0}, {"csson", "101"}, {"aliqicms", 2.56}, {"vricms", 5.12}, {"APROV_ICMS", "N"}}},
        {"CSOSN 300 has no CST", [](Item& i) { i.icms = "<ICMSSN300><orig>0</orig><CSOSN>300</CSOSN></ICMSSN300>"; },
         {{"cst", "<blank>"}, {"csson", "300"}}},
        {"CSOSN 500 -> 60", [](Item& i) { i.icms = "<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>"; },
         {{"cst", 60.0}, {"APROV_ICMS", "N"}}},
        {"ICMS20 reduction",
         [](Item& i) {
             // The reduced base uses the item value plus other costs: 100 + 5 = 105, and 105 ×
             // 41.67 / 100 = 43.7535 is expected in NT_BCRED, while basered takes vBC 58.33.
             i.prodExtra = "<vOutro>5.00</vOutro>";
             i.vProd = "100.00";
             i.icms = "<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>41.67</pRedBC><vBC>58.33</vBC>"
                      "<pICMS>18.00</pICMS><vICMS>10.50</vICMS></ICMS20>";
         },
         {{"basered", 58.33}, {"NT_BCRED", 105.0 * 41.67 / 100.0}, {"APROV_ICMS", "S"}, {"cst", 20.0}}},
        {"ICMS60 keeps no ST base",
         [](Item& i) {
             // A vBCST of 30 is present but the row expects 0, while the ST value of 2 is kept.
             i.icms = "<ICMS60><orig>0</orig><CST>60</CST><vBCST>30.00</vBCST><vICMSST>2.00</vICMSST></ICMS60>";
         },
         {{"vbcst", 0.0}, {"vricmsst", 2.0}, {"cst", 60.0}, {"APROV_ICMS", "N"}}},
        {"ST base equal to the product value: no margin",
         [](Item& i) {
             // The ST base of 25 equals the item value, so the margin drops to 0, and a pRedBCST
             // of 10 is stored as its complement, 100 − 10 = 90.
             i.icms = "<ICMS10><orig>0</orig><CST>10</CST><vBC>25.00</vBC><pICMS>18.00</pICMS><vICMS>4.50</vICMS>"
                      "<pMVAST>40.00</pMVAST><pRedBCST>10.00</pRedBCST><vBCST>25.00</vBCST><pICMSST>18.00</pICMSST>"
                      "<vICMSST>1.00</vICMSST></ICMS10>";
         },
         {{"mva", 0.0}, {"vbcst", 25.0}, {"pRedBCST", 90.0}, {"aliqicmsst", 18.0}}},
        {"ST base above the product value keeps the margin",
         [](Item& i) {
             // An ST base of 35, above the item value of 25, keeps the 40 margin; with no pRedBCST
             // the field is 0.
             i.icms = "<ICMS10><orig>0</orig><CST>10</CST><vBC>25.00</vBC><pICMS>18.00</pICMS><vICMS>4.50</vICMS>"
                      "<pMVAST>40.00</pMVAST><vBCST>35.00</vBCST><pICMSST>18.00</pICMSST>"
                      "<vICMSST>1.80</vICMSST></ICMS10>";
         },
         {{"mva", 40.0}, {"vbcst", 35.0}, {"pRedBCST", 0.0}}},
        {"PISNT and COFINSNT",
         [](Item& i) {
             // The NT groups carry only a CST, so the CST texts are kept and the value fields come
             // out as 0.
             i.pis = "<PIS><PISNT><CST>06</CST></PISNT></PIS>";
             i.cofins = "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>";
         },
         {{"cstpis", "06"}, {"cstcofins", "07"}, {"vPis", 0.0}, {"pCOFINS", 0.0}}},
        {"PIS without CST takes the COFINS one",
         [](Item& i) { i.pis = "<PIS><PISOutr><vBC>0</vBC><pPIS>0</pPIS><vPIS>0</vPIS></PISOutr></PIS>"; },
         {{"cstpis", "01"}}},
        {"IPINT 53", [](Item& i) { i.ipi = "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"; },
         {{"cstipi", 53.0}, {"valoripi", 0.0}, {"bcipi", 0.0}, {"aliqipi", 0.0}}},
        {"no IPI group gives CST 0", [](Item& i) { i.ipi = ""; }, {{"cstipi", 0.0}}},
        {"CFOP 5405", [](Item& i) { i.cfop = "5405"; }, {{"cfop", 1403.0}}},
        {"CFOP 6101", [](Item& i) { i.cfop = "6101"; }, {{"cfop", 2101.0}}},
        {"CFOP 1102", [](Item& i) { i.cfop = "1102"; }, {{"cfop", 3102.0}}},
        {"unit cx", [](Item& i) { i.uCom = "cx"; }, {{"un", "CX"}}},
        {"unit UNID", [](Item& i) { i.uCom = "UNID"; }, {{"un", "UN"}}},
        {"exact quantity and price",
         [](Item& i) {
             // Values with four and six decimals are expected back unrounded, to within 1e-9.
             i.qCom = "1.2345";
             i.vUnCom = "10.123456";
         },
         {{"qtde", 1.2345}, {"vrunit", 10.123456}}},
        {"regime 5 reads no PIS/COFINS", [](Item&) {},
         {{"cstpis", ""}, {"cstcofins", ""}, {"vPis", 0.0}, {"vCOFINS", 0.0}, {"pPis", 0.0}}, "5"},
        {"service ISSQN",
         [](Item& i) {
             // Each ISSQN element maps to its own field; the municipality, service list and
             // situation are kept as text.
             i.issqn = "<ISSQN><vBC>25.00</vBC><vAliq>5.00</vAliq><vISSQN>1.25</vISSQN><cMunFG>3550308</cMunFG>"
                       "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>";
         },
         {{"bcissqn", 25.0}, {"AliISSQN", 5.0}, {"vISSQN", 1.25}, {"MunISSQN", "3550308"}, {"LSISSQN", "1401"},
          {"CSTISSQN", "N"}}},
        {"ICMS base above the value (includes IPI)",
         [](Item& i) {
             // A base of 26.25 is above the item value of 25 (25 plus the 1.25 IPI), which sets
             // ICMSSIPI to "S"; the default base of 25 gives "N".
             i.icms = "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>26.25</vBC>"
                      "<pICMS>18.00</pICMS><vICMS>4.73</vICMS></ICMS00>";
         },
         {{"ICMSSIPI", "S"}}},
    };
    for (const auto& c : cases) {
        Invoice inv;
        c.change(inv.items[0]);
        // Each case builds its settings from its own regime, so the regime 5 case reads no PIS or
        // COFINS.
        auto rows = entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), regime(c.tipo));
        ASSERT_EQ(rows.rows.size(), 1u) << c.label;
        expectRow(rows.rows[0], c.expected, c.label);
    }
}

// The first item sets ST margin, reduction and ISSQN values, and the CSOSN item after it must come
// out with none of them.
TEST(NfeEntryRows, NothingCarriesFromOneItemToTheNext) {
    Invoice inv;
    inv.items.resize(3);
    inv.items[0].icms = "<ICMS10><orig>0</orig><CST>10</CST><vBC>25.00</vBC><pICMS>18.00</pICMS><vICMS>4.50</vICMS>"
                        "<pMVAST>40.00</pMVAST><pRedBCST>10.00</pRedBCST><vBCST>35.00</vBCST></ICMS10>";
    inv.items[0].issqn = "<ISSQN><vBC>25.00</vBC><vAliq>5.00</vAliq><vISSQN>1.25</vISSQN><cMunFG>3550308</cMunFG>"
                         "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>";
    inv.items[1].icms = "<ICMSSN300><orig>0</orig><CSOSN>300</CSOSN></ICMSSN300>";
    auto rows = entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), regime("3"));
    ASSERT_EQ(rows.rows.size(), 3u);
    expectRow(rows.rows[1], {{"pRedBCST", 0.0}, {"mva", 0.0}, {"cst", "<blank>"}, {"MunISSQN", ""},
                             {"bcissqn", 0.0}}, "second");
    expectRow(rows.rows[2], {{"cst", 0.0}, {"csson", ""}}, "third");
    // Only the first and third items have a base and a value: 25 + 25 = 50 and 4.5 + 4.5 = 9.
    EXPECT_NEAR(rows.icmsBaseSum, 50.0, 1e-9);  // the CSOSN 300 item has no base
    EXPECT_NEAR(rows.icmsValueSum, 9.0, 1e-9);  // the CSOSN 300 item has no vICMS
}

TEST(NfeEntryRows, SimplesNacionalCreditsAreSummed) {
    Invoice inv;
    inv.items.resize(2);
    for (auto& item : inv.items)
        item.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.56</pCredSN>"
                    "<vCredICMSSN>5.12</vCredICMSSN></ICMSSN101>";
    auto rows = entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), regime("3"));
    // 5.12 + 5.12 = 10.24 in credits; Simples items carry no vICMS, so the value sum stays 0.
    EXPECT_NEAR(rows.simplesCreditSum, 10.24, 1e-9);
    EXPECT_EQ(rows.icmsValueSum, 0);
}

// Item 77 is worth 100 + 10 = 110 but has a COFINS base of 100, which gives a 10,00 line; item 88
// has a base of 110 and gives none. Lines appear only with vgbEFDPIS "S", use a decimal comma, and
// vgbTipoItem 1 pads the code with spaces.
TEST(NfeEntryRows, BaseDifferenceLines) {
    Invoice inv;
    inv.items[0].cProd = "77";
    inv.items[0].vProd = "100.00";
    inv.items[0].prodExtra = "<vOutro>10.00</vOutro>";
    inv.items[0].cofins = "<COFINS><COFINSAliq><CST>01</CST><vBC>100.00</vBC><pCOFINS>7.60</pCOFINS>"
                          "<vCOFINS>7.60</vCOFINS></COFINSAliq></COFINS>";
    Item same = inv.items[0];
    same.cProd = "88";
    same.cofins = "<COFINS><COFINSAliq><CST>01</CST><vBC>110.00</vBC><pCOFINS>7.60</pCOFINS>"
                  "<vCOFINS>8.36</vCOFINS></COFINSAliq></COFINS>";
    inv.items.push_back(same);
    auto settings = regime("3");
    EXPECT_TRUE(entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), settings).baseDifferences.empty());
    settings.vgbEFDPIS = "S";
    auto lines = entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), settings).baseDifferences;
    EXPECT_EQ(lines, std::vector<std::string>{"Produto: 77  10,00"});
    settings.vgbTipoItem = 1;
    lines = entry_import::itemRowsFromInvoice(nfe::readInvoiceText(inv.xml()), settings).baseDifferences;
    EXPECT_EQ(lines, std::vector<std::string>{"Produto:    77  10,00"});
}

struct HeaderCase {
    std::string label;
    std::function<void(Invoice&)> change;
    Expect expected;
    const char* tipo = "3";
};

TEST(NfeEntryRows, HeaderFieldsByCase) {
    // Freight mode 0 (the default) gives "1", 9 stays "9" and 2 gives "0"; weights stay as text
    // with a decimal comma; and a missing vehicle gives the plate "-".
    const HeaderCase cases[] = {
        {"2.00 invoice", [](Invoice&) {},
         {{"dtemi", "15/04/2010"}, {"dtent", "15/04/2010"}, {"chave", nfe_fixture::kKey}, {"nf", "000000123"},
          {"serie", "001"}, {"cnpje", nfe_fixture::kIssuerCnpj}, {"nomee", "Ferragens São João Ltda"},
          {"mune", "São Paulo"}, {"ufe", "SP"}, {"cepe", "01001000"}, {"tfrete", "1"}, {"tplaca", "ABC-1234"},
          {"tufvei", "SP"}, {"tcodantt", "12345678"}, {"tcnpj", "11222333000181"}, {"tuf", "SP"},
          {"tqtde", 5.0}, {"tpesbruto", "12,345"}, {"tpesoliq", "12,5"}, {"infComp", "Pedido 77"},
          {"infAdFis", "Fisco ok"}, {"vPis", 0.41}, {"vCOFINS", 1.9}, {"vrtotnota", 26.25}, {"movest", "S"}}},
        {"4.00 invoice", [](Invoice& i) { i.toLayout400(); }, {{"dtemi", "20/08/2019"}}},
        {"freight mode 9", [](Invoice& i) { i.transp = replaced(i.transp, "<modFrete>0<", "<modFrete>9<"); },
         {{"tfrete", "9"}}},
        {"freight mode 2", [](Invoice& i) { i.transp = replaced(i.transp, "<modFrete>0<", "<modFrete>2<"); },
         {{"tfrete", "0"}}},
        {"carrier state written xUF",
         [](Invoice& i) { i.transp = replaced(i.transp, "<UF>SP</UF></transporta>", "<xUF>RJ</xUF></transporta>"); },
         {{"tuf", "RJ"}}},
        {"carrier with CPF has no CNPJ",
         [](Invoice& i) { i.transp = replaced(i.transp, "<transporta>", "<transporta><CPF>12345678909</CPF>"); },
         {{"tcpf", "12345678909"}, {"tcnpj", ""}}},
        {"no vehicle", [](Invoice& i) { i.transp = i.transp.substr(0, i.transp.find("<veicTransp>")); },
         {{"tplaca", "-"}, {"tufvei", ""}, {"tqtde", 0.0}, {"tpesbruto", ""}}},
        {"vProd 1234.5", [](Invoice& i) { i.icmsTot = replaced(i.icmsTot, "<vProd>25.00<", "<vProd>1234.5<"); },
         {{"vrprod", 1234.5}}},
        {"regime 5: no PIS, COFINS, II or ICMS totals",
         [](Invoice& i) {
             // The erase length runs from the opening tag to the end of the closing one: the
             // closing tag is open.size() + 1 long, so for vII, "<vII>" is 5 characters and
             // "</vII>" is 6.
             for (const char* tag : {"vII", "vPIS", "vCOFINS", "vBC", "vICMS"}) {
                 std::string open = std::string("<") + tag + ">";
                 auto at = i.icmsTot.find(open);
                 i.icmsTot.erase(at, i.icmsTot.find("</" + std::string(tag) + ">", at) + open.size() + 1 - at);
             }
         },
         {{"vPis", 0.0}, {"vCOFINS", 0.0}, {"vII", 0.0}, {"bcicms", 0.0}}, "5"},
        {"regime 4: ICMS and II but no PIS/COFINS", [](Invoice&) {},
         {{"vPis", 0.0}, {"vCOFINS", 0.0}, {"bcicms", 25.0}, {"vricms", 4.5}}, "4"},
        {"withheld and service totals",
         [](Invoice& i) {
             // Service and withheld totals map to their own fields; with no vBC in ISSQNtot,
             // vBcser is 0.
             i.totalExtra = "<ISSQNtot><vServ>50.00</vServ><vISS>2.50</vISS></ISSQNtot>"
                            "<retTrib><vRetPIS>0.33</vRetPIS><vIRRF>0.75</vIRRF></retTrib>";
         },
         {{"vServ", 50.0}, {"vISSser", 2.5}, {"vBcser", 0.0}, {"vretpis", 0.33}, {"virrf", 0.75}}},
    };
    for (const auto& c : cases) {
        Invoice inv;
        c.change(inv);
        nfe::Invoice read = nfe::readInvoiceText(inv.xml());
        // The key and the emission date are passed in separately from the parsed invoice.
        WorkRow row = entry_import::headerRowFromInvoice(read, regime(c.tipo), nfe_fixture::kKey,
                                                         read.ide.emissionDate());
        expectRow(row, c.expected, c.label);
    }
}

// Each case drops or corrupts one element, including an impossible day, a decimal comma, a word in
// a weight and a letter inside a number. Reading or building the rows must then throw NfeError
// with a message that contains the element's path.
TEST(NfeEntryRows, RequiredElementsFailNamingThem) {
    struct Case {
        std::function<void(Invoice&)> change;
        std::string named;
    };
    auto drop = [](std::string& text, const std::string& fragment) { text = replaced(text, fragment, ""); };
    const Case cases[] = {
        {[&](Invoice& i) { drop(i.ide, "<nNF>123</nNF>"); }, "ide/nNF"},
        {[&](Invoice& i) { drop(i.ide, "<serie>1</serie>"); }, "ide/serie"},
        {[&](Invoice& i) { drop(i.ide, "<dEmi>2010-04-15</dEmi>"); }, "ide/dEmi"},
        {[&](Invoice& i) { i.ide = replaced(i.ide, "2010-04-15", "2010-02-30"); }, "ide/dEmi"},
        {[&](Invoice& i) { i.issuer = replaced(i.issuer, "<CNPJ>12345678000195</CNPJ>", "<CPF>12345678909</CPF>"); },
         "emit/CNPJ"},
        {[&](Invoice& i) { drop(i.issuer, "<xLgr>Rua das Flores</xLgr>"); }, "enderEmit/xLgr"},
        {[&](Invoice& i) { drop(i.icmsTot, "<vPIS>0.41</vPIS>"); }, "ICMSTot/vPIS"},
        {[&](Invoice& i) { i.icmsTot = replaced(i.icmsTot, "<vNF>26.25<", "<vNF>26,25<"); }, "ICMSTot/vNF"},
        {[&](Invoice& i) { drop(i.transp, "<modFrete>0</modFrete>"); }, "transp/modFrete"},
        {[&](Invoice& i) { i.transp = replaced(i.transp, "<UF>SP</UF><RNTC>", "<RNTC>"); }, "veicTransp/UF"},
        {[&](Invoice& i) { i.transp = replaced(i.transp, "12.345", "doze"); }, "vol/pesoB"},
        {[&](Invoice& i) { i.items[0].xProd = ""; }, "det[1]/prod/xProd"},
        {[&](Invoice& i) { i.items[0].qCom = "1O"; }, "det[1]/prod/qCom"},
        {[&](Invoice& i) { i.items[0].vProd = ""; }, "det[1]/prod/vProd"},
        {[&](Invoice& i) {
             i.items[0].icms = "<ICMSSN102><orig>0</orig><CSOSN>1x2</CSOSN></ICMSSN102>";
         },
         "CSOSN"},
    };
    for (const auto& c : cases) {
        Invoice inv;
        c.change(inv);
        // The initial text makes a case where nothing was thrown fail with a readable message.
        std::string error = "(no error)";
        try {
            nfe::Invoice read = nfe::readInvoiceText(inv.xml());
            // An empty date is passed here; errors come from reading or building the rows before
            // it matters.
            entry_import::headerRowFromInvoice(read, regime("3"), nfe_fixture::kKey, "");
            entry_import::itemRowsFromInvoice(read, regime("3"));
        } catch (const nfe::NfeError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.named), std::string::npos) << c.named << " -> " << error;
    }
}

}  // namespace
