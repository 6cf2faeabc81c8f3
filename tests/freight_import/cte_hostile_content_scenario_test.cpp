// NF-e files whose content the ERP's books must never hold, read by the CT-e screen: parties
// that are not what they claim, a key that is not a key, negative numbers, text that is not
// text, codes longer than their field. Each is refused with the element and value in the error
// box before anything is asked or written: no client or CFOP registered, the CT-e work tables
// without it. Among several NF-es the refused one is left out as an unreadable file is.
#include <gtest/gtest.h>

#include <functional>

#include "tests/freight_import/cte_cases.h"
#include "tests/support/erp_tables_digest.h"

namespace {

using namespace cte_cases;
using nfe_fixture::replaced;

// Every ERP table and index of the company and the root folder, the CT-e work tables and the
// session log aside.
std::size_t erpTablesDigest(const Company& c) {
    return fixture::erpTablesDigest({c.company(), c.root()}, [](const std::string& name) {
        return name.starts_with("XDADOSCT") || name.starts_with("XNOTASCT") || name == "SILOG.DBF" ||
               name == "CADEMAIL.DBF" || name == "EMAILCOD.CDX";
    });
}

// The error box's line of a refused file, or "" when there is none.
std::string refusal(const RunResult& r) {
    const std::string prefix = shown("error [KV Importação XML] ");
    const auto at = r.output.find(prefix);
    return at == std::string::npos ? std::string() : r.output.substr(at, r.output.find('\n', at) - at);
}

struct Hostile {
    std::string label;
    std::function<std::string()> file;  // the NF-e's text
    std::string element;                // the element the message names
    std::string value;                  // what the message shows of the value
};

// The fixture's NF-e with one fragment of its text replaced.
std::function<std::string()> with(std::string from, std::string to, Invoice inv = {}) {
    return [=] { return replaced(inv.xml(), from, to); };
}
std::function<std::string()> changed(const std::function<void(Invoice&)>& change) {
    return [=] {
        Invoice inv;
        change(inv);
        return inv.xml();
    };
}
// The Id keeps the fixture's key, so it is the changed value that gives the file away.
Invoice keeping(Invoice inv) {
    inv.id = std::string("NFe") + nfe_fixture::kKey;
    return inv;
}

// Neither party is a client: a read that got as far as the client lookup would ask to register.
void expectRefused(const Hostile& h) {
    SCOPED_TRACE(h.label);
    Company c;
    c.clients.clear();
    c.build();
    const auto file = c.writeFile("hostil.xml", h.file());
    const std::size_t before = erpTablesDigest(c);
    const RunResult r = c.run(readFile(file) + "press btnImportar\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string line = refusal(r);
    EXPECT_NE(line.find(shown("Erro ao abrir o Arquivo XML \r")), std::string::npos) << r.output;
    EXPECT_NE(line.find(h.element + ": \"" + h.value), std::string::npos) << line;
    EXPECT_EQ(r.output.find("question"), std::string::npos) << r.output;
    EXPECT_TRUE(r.cdsXML().empty());
    EXPECT_TRUE(r.cdsProdutos().empty());
    EXPECT_TRUE(r.dados().empty());
    EXPECT_TRUE(r.notas().empty());
    EXPECT_EQ(erpTablesDigest(c), before);
}

TEST(CteHostileContent, PartiesAndKeysThatAreNotWhatTheyClaim) {
    const Hostile cases[] = {
        {"issuer's CNPJ with a wrong check digit",
         with(nfe_fixture::kIssuerCnpj, "12345678000196", keeping({})), "infNFe/emit/CNPJ", "12345678000196"},
        {"issuer's CNPJ with a letter", with(nfe_fixture::kIssuerCnpj, "1234567800019A", keeping({})),
         "infNFe/emit/CNPJ", "1234567800019A"},
        {"recipient's CNPJ with a wrong check digit", changed([](Invoice& i) { i.destCnpj = "98765432000110"; }),
         "infNFe/dest/CNPJ", "98765432000110"},
        {"recipient's CNPJ of 300 digits", changed([](Invoice& i) { i.destCnpj = std::string(300, '1'); }),
         "infNFe/dest/CNPJ", std::string(40, '1') + "..."},
        {"key with a wrong check digit",
         changed([](Invoice& i) { i.id = "NFe35100412345678000195550010000001231000001235"; }), "infNFe/@Id",
         "NFe3510041234567800019555001000000123100..."},
        {"key that is a path", changed([](Invoice& i) { i.id = "NFe../../etc/passwd"; }), "infNFe/@Id",
         "NFe../../etc/passwd"},
        {"key of another number", with("<nNF>123</nNF>", "<nNF>124</nNF>", keeping({})), "infNFe/ide/nNF", "124"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(CteHostileContent, NegativeNumbers) {
    const Hostile cases[] = {
        {"negative total", with("<vNF>26.25</vNF>", "<vNF>-2035.45</vNF>"), "infNFe/total/ICMSTot/vNF", "-2035.45"},
        {"negative quantity", changed([](Invoice& i) { i.items[0].qCom = "-30.0000"; }), "det[1]/prod/qCom",
         "-30.0000"},
        {"negative gross weight", with("<pesoB>12.345</pesoB>", "<pesoB>-12.345</pesoB>"), "vol/pesoB", "-12.345"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(CteHostileContent, TextThatIsNotText) {
    const Hostile cases[] = {
        {"a control character in the recipient's name",
         with("<xNome>Empresa Destino</xNome>", "<xNome>Empresa&#1;Destino</xNome>"), "infNFe/dest/xNome",
         "Empresa&#1;Destino"},
        {"a NUL in the recipient's city",
         with("<xBairro>B</xBairro><cMun>3550308</cMun><xMun>São Paulo</xMun>",
              "<xBairro>B</xBairro><cMun>3550308</cMun><xMun>S&#0;o Paulo</xMun>"),
         "enderDest/xMun", "S&#0;o Paulo"},
        {"a Latin-1 byte in the sender's street", with("<xLgr>Rua das Flores</xLgr>", "<xLgr>Rua \xC9 Flores</xLgr>"),
         "enderEmit/xLgr", "Rua \\xC9 Flores"},
        {"a control character in a product code", changed([](Invoice& i) { i.items[0].cProd = "A&#1;100"; }),
         "det[1]/prod/cProd", "A&#1;100"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

TEST(CteHostileContent, CodesLongerThanTheirFieldAreRefusedNotCut) {
    const Hostile cases[] = {
        {"sender's state registration beyond INSEST_CLI", with("<IE>110042490114</IE>", "<IE>1100424901140000</IE>"),
         "infNFe/emit/IE", "1100424901140000"},
        {"recipient's state registration beyond INSEST_CLI", with("<IE>ISENTO</IE>", "<IE>123456789012345</IE>"),
         "infNFe/dest/IE", "123456789012345"},
        {"sender's phone beyond FONE_CLI", with("<fone>1133334444</fone>", "<fone>1133334444555566</fone>"),
         "enderEmit/fone", "1133334444555566"},
        {"plate beyond PLACA_TRA", with("<placa>ABC1234</placa>", "<placa>ABC1D23456</placa>"),
         "veicTransp/placa", "ABC1D23456"},
        {"recipient's postal code that is not 8 digits",
         with("<xMun>São Paulo</xMun><UF>SP</UF></enderDest>", "<xMun>São Paulo</xMun><UF>SP</UF><CEP>13010-111</CEP></enderDest>"),
         "enderDest/CEP", "13010-111"},
    };
    for (const Hostile& h : cases) expectRefused(h);
}

// One authentic-looking file, read; the same file with one value changed, refused; among
// several NF-es the refused one is left out and the others are carried.
TEST(CteHostileContent, TheOriginalIsReadTheChangedCopyLeftOut) {
    Company c;
    c.build();
    Invoice inv;
    inv.withEscapedIssuerName();
    const auto original = c.writeFile("original.xml", inv.xml());
    Invoice second = invoiceNumbered(124);
    second.items[0].qCom = "-10.0000";
    const auto hostile = c.writeFile("alterada.xml", second.xml());

    const std::size_t before = erpTablesDigest(c);
    const RunResult r = c.run(readFile(original) + "file " + hostile.string() + "\npress btnVariosXML\n" +
                              "press btnImportar\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(refusal(r).find("Valor negativo não permitido em det[1]/prod/qCom: \"-10.0000\""), std::string::npos)
        << r.output;
    ASSERT_EQ(r.cdsXML().size(), 1u) << r.output;
    EXPECT_EQ(field(r.cdsXML().at(0), "CHAVE_NFE"), nfe_fixture::kKey);
    ASSERT_EQ(r.notas().size(), 1u) << r.output;
    EXPECT_EQ(field(r.notas().at(0), "CHAVE_NFE"), nfe_fixture::kKey);
    ASSERT_EQ(r.dados().size(), 1u);
    EXPECT_EQ(field(r.dados().at(0), "VALOR"), 26.25) << "the refused NF-e's value is not carried";
    EXPECT_EQ(erpTablesDigest(c), before);

    // The refused copy alone: nothing read.
    const RunResult alone = c.run(readFile(hostile) + "press btnImportar\n");
    EXPECT_NE(refusal(alone).find("det[1]/prod/qCom: \"-10.0000\""), std::string::npos) << alone.output;
    EXPECT_TRUE(alone.cdsXML().empty());
    EXPECT_TRUE(alone.notas().empty());
}

// In a folder, a refused NF-e ends the import as an unreadable file does: its message names the
// element and the file, the NF-es read before it stay, nothing of it is written.
TEST(CteHostileContent, AFolderStopsAtTheRefusedFile) {
    Company c;
    c.build();
    c.writeFile("lote/n1.xml", invoiceNumbered(301).xml());
    Invoice bad = invoiceNumbered(302);
    bad.destCnpj = "98765432000110";
    const auto refused = c.writeFile("lote/n2.xml", bad.xml());
    c.writeFile("lote/n3.xml", invoiceNumbered(303).xml());
    const std::size_t before = erpTablesDigest(c);
    const RunResult r = c.run("type edtDir " + (c.drive / "lote").string() + "\npress btnVisualizaDir\n" +
                              "press btnImportar\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string line = refusal(r);
    EXPECT_NE(line.find("infNFe/dest/CNPJ: \"98765432000110\""), std::string::npos) << r.output;
    EXPECT_NE(line.find(shown("\r\nArquivo: " + refused.string())), std::string::npos) << line;
    ASSERT_EQ(r.notas().size(), 1u) << r.output;
    EXPECT_EQ(field(r.notas().at(0), "CHAVE_NFE"), keyFor(301));
    EXPECT_EQ(erpTablesDigest(c), before);
}

}  // namespace
