// NF-e files whose content the ERP's books must never hold: identifiers that are not what they
// claim, negative or oversized numbers, text that is not text, codes longer than their field.
// Each is refused with the element and value in the error box, nothing of the ERP is touched
// and the work tables stay empty; the same file without the hostile value is read.
#include <gtest/gtest.h>

#include <functional>

#include "tests/entry_import/scenario_cases.h"
#include "tests/support/erp_tables_digest.h"

namespace {

using namespace scenario_cases;

// Every ERP table and index of the company and the program folder (the work tables aside), as
// one digest: a refused read must leave it as it was.
std::size_t erpTablesDigest(const Company& c) {
    // The work tables and their indexes are the read's own; start-up keeps the session log and
    // the e-mail register.
    return fixture::erpTablesDigest({c.company(), c.root()}, [](const std::string& name) {
        return name.find("XDADOS") != std::string::npos || name.find("XITEM") != std::string::npos ||
               name == "SILOG.DBF" || name == "CADEMAIL.DBF" || name == "EMAILCOD.CDX";
    });
}

struct Hostile {
    std::string label;
    std::function<void(Invoice&)> change;
    std::string element;  // the element the message names
    std::string value;    // what the message shows of the value
};

void expectRefused(const Hostile& h) {
    SCOPED_TRACE(h.label);
    Company c;
    c.suppliers.erase(c.suppliers.begin());  // a read that got as far as the supplier would ask
    c.build();
    Invoice inv;
    h.change(inv);
    const auto file = c.writeFile("hostil.xml", inv.xml());
    const std::size_t before = erpTablesDigest(c);
    RunResult r = c.run(readScenario(file.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string prefix = shown("error [KV Importação XML]  Erro ao abrir o Arquivo XML \r");
    const auto at = r.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    EXPECT_NE(line.find(h.element + ": \"" + h.value), std::string::npos) << line;
    EXPECT_EQ(r.output.find("question"), std::string::npos) << r.output;
    EXPECT_TRUE(r.header().empty());
    EXPECT_TRUE(r.items().empty());
    EXPECT_EQ(erpTablesDigest(c), before);
}

// The Id keeps the original key, so it is the changed value that gives the file away.
void setIssuerCnpj(Invoice& inv, const std::string& cnpj) {
    inv.issuer = replaced(inv.issuer, nfe_fixture::kIssuerCnpj, cnpj);
    inv.id = std::string("NFe") + nfe_fixture::kKey;
}

TEST(HostileContentScenario, IdentifiersThatAreNotWhatTheyClaim) {
    const std::string fullWidth = "１２３４５６７８０００１９５";
    const Hostile cases[] = {
        {"CNPJ with a letter", [](Invoice& i) { setIssuerCnpj(i, "1234567800019A"); }, "infNFe/emit/CNPJ",
         "1234567800019A"},
        {"CNPJ of 300 digits", [](Invoice& i) { setIssuerCnpj(i, std::string(300, '1')); }, "infNFe/emit/CNPJ",
         std::string(40, '1') + "..."},
        {"CNPJ in full-width digits", [&](Invoice& i) { setIssuerCnpj(i, fullWidth); }, "infNFe/emit/CNPJ", fullWidth},
        {"CNPJ with a wrong check digit", [](Invoice& i) { setIssuerCnpj(i, "12345678000196"); }, "infNFe/emit/CNPJ",
         "12345678000196"},
        {"recipient's CNPJ with a wrong check digit", [](Invoice& i) { i.destCnpj = "98765432000110"; },
         "infNFe/dest/CNPJ", "98765432000110"},
        {"key with letters", [](Invoice& i) { i.id = "NFe3510041234567800019555001000000123100000123X"; },
         "infNFe/@Id", "NFe3510041234567800019555001000000123100..."},
        {"key that is a path", [](Invoice& i) { i.id = "NFe../../etc/passwd"; }, "infNFe/@Id", "NFe../../etc/passwd"},
        {"key with a wrong check digit", [](Invoice& i) { i.id = "NFe35100412345678000195550010000001231000001235"; },
         "infNFe/@Id", "NFe3510041234567800019555001000000123100..."},
        {"key of another number", [](Invoice& i) {
             i.ide = replaced(i.ide, "<nNF>123</nNF>", "<nNF>124</nNF>");
             i.id = std::string("NFe") + nfe_fixture::kKey;
         },
         "infNFe/ide/nNF", "124"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(HostileContentScenario, NumbersTheLayoutForbids) {
    const Hostile cases[] = {
        {"negative quantity", [](Invoice& i) { i.items[0].qCom = "-30.0000"; }, "det[1]/prod/qCom", "-30.0000"},
        {"negative total", [](Invoice& i) { i.icmsTot = replaced(i.icmsTot, "<vNF>26.25</vNF>", "<vNF>-2035.45</vNF>"); },
         "infNFe/total/ICMSTot/vNF", "-2035.45"},
        {"negative rate", [](Invoice& i) { i.items[0].icms = replaced(i.items[0].icms, "18.00", "-18.00"); },
         "det[1]/imposto/ICMS/ICMS00/pICMS", "-18.00"},
        {"number of 200 nines",
         [](Invoice& i) { i.ide = replaced(i.ide, "<nNF>123</nNF>", "<nNF>" + std::string(200, '9') + "</nNF>"); },
         "infNFe/ide/nNF", std::string(40, '9') + "..."},
        {"rate beyond 999", [](Invoice& i) { i.items[0].icms = replaced(i.items[0].icms, "18.00", "1800.00"); },
         "det[1]/imposto/ICMS/ICMS00/pICMS", "1800.00"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(HostileContentScenario, TextThatIsNotText) {
    const Hostile cases[] = {
        {"Latin-1 byte in a file declared UTF-8", [](Invoice& i) { i.items[0].xProd = "PARAFUSO \xC9 ACO"; },
         "det[1]/prod/xProd", "PARAFUSO \\xC9 ACO"},
        {"a lone continuation byte", [](Invoice& i) { i.items[0].cProd = "A\x80" "100"; }, "det[1]/prod/cProd",
         "A\\x80100"},
        {"a control character", [](Invoice& i) { i.items[0].cProd = "A&#1;100"; }, "det[1]/prod/cProd", "A&#1;100"},
        {"a NUL that would cut the text",
         [](Invoice& i) { i.issuer = replaced(i.issuer, "<xNome>Ferragens", "<xNome>&#0;Ferragens"); },
         "infNFe/emit/xNome", "&#0;Ferragens"},
        {"a NUL written in hexadecimal", [](Invoice& i) { i.items[0].cProd = "A100&#x0;B"; }, "det[1]/prod/cProd",
         "A100&#0;B"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(HostileContentScenario, CodesLongerThanTheirFieldAreRefusedNotCut) {
    const Hostile cases[] = {
        {"product code of 5,000 characters", [](Invoice& i) { i.items[0].cProd = std::string(5000, 'A'); },
         "det[1]/prod/cProd", std::string(40, 'A') + "..."},
        {"product code one beyond its field", [](Invoice& i) { i.items[0].cProd = std::string(51, 'B'); },
         "det[1]/prod/cProd", std::string(40, 'B')},
        {"state registration beyond its field",
         [](Invoice& i) { i.issuer = replaced(i.issuer, "<IE>110042490114</IE>", "<IE>1100424901140000</IE>"); },
         "infNFe/emit/IE", "1100424901140000"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

// One authentic-looking file, read; the same file with one hostile value changed, refused.
TEST(HostileContentScenario, TheOriginalIsReadTheChangedCopyRefused) {
    Company c;
    c.build();
    Invoice inv;
    inv.withEscapedIssuerName();
    const auto original = c.writeFile("original.xml", inv.xml());
    Invoice changed = inv;
    changed.items[0].qCom = "-10.0000";
    const auto hostile = c.writeFile("alterada.xml", changed.xml());

    RunResult read = c.run(readScenario(original.string()));
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output.find("Erro ao abrir"), std::string::npos) << read.output;
    ASSERT_EQ(read.header().size(), 1u) << read.output;
    EXPECT_EQ(field(ROW0(read, header), "chave"), nfe_fixture::kKey);
    EXPECT_EQ(field(ROW0(read, header), "nomee"), "Ferragens & Parafusos São João Ltda");
    ASSERT_EQ(read.items().size(), 1u);
    EXPECT_EQ(field(ROW0(read, items), "qtde"), 10);

    RunResult refused = c.run(readScenario(hostile.string()));
    EXPECT_NE(refused.output.find("Valor negativo não permitido em det[1]/prod/qCom: \"-10.0000\""),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(refused.header().empty());
    EXPECT_TRUE(refused.items().empty());
}

}  // namespace
