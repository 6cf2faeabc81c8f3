// The page converter's reading rules, on the page text of a known NF-e changed where each case
// needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "nfe/nfe_schema_check.h"
#include "portal/page_converter.h"
#include "portal/pagina_da_nfe.h"
#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/shared_schemas.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;
using nfe_fixture::Invoice;
using nfe_fixture::replaced;

// The name joins the process id with the object's address, so two TempDirs alive at the same time
// never share a folder. The destructor removes everything written inside.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("portal_conv_" + std::to_string(::getpid()) + "_" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// A complete layout 2.00 invoice with its authorisation, billing and observations.
std::string fullInvoiceXml(Invoice invoice = {}) {
    // The emission date 2010-04-15 is what makes the page show "Data de emissão15/04/2010", the
    // text the later replacements look for.
    invoice.ide = "<cUF>35</cUF><cNF>00000123</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>1</indPag><mod>55</mod>"
                  "<serie>1</serie><nNF>123</nNF><dEmi>2010-04-15</dEmi><tpNF>1</tpNF><cMunFG>3550308</cMunFG>"
                  "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>4</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe>"
                  "<procEmi>0</procEmi><verProc>ERP 2.0</verProc>";
    // The complementary note contains braces and a semicolon so the tests can check that
    // script-like text is read back unchanged.
    invoice.infAdic = "<infAdic><infAdFisco>Fisco ok</infAdFisco><infCpl>Pedido 77 {urgente}; conforme documento anexo"
                      "</infCpl><obsCont xCampo=\"Vendedor\"><xTexto>Maria</xTexto></obsCont>"
                      "<obsCont xCampo=\"Rota\"><xTexto>Norte 2</xTexto></obsCont></infAdic>";
    std::string xml = invoice.xml();
    // Billing goes right after transport, as the layout orders it. The original 26.25 minus the
    // 1.25 discount gives the net 25.00, which equals the two duplicates of 12.50.
    xml = replaced(xml, "</transp>",
                   "</transp><cobr><fat><nFat>123/1</nFat><vOrig>26.25</vOrig><vDesc>1.25</vDesc><vLiq>25.00</vLiq>"
                   "</fat><dup><nDup>123/1</nDup><dVenc>2010-05-15</dVenc><vDup>12.50</vDup></dup>"
                   "<dup><nDup>123/2</nDup><dVenc>2010-06-15</dVenc><vDup>12.50</vDup></dup></cobr>");
    // The receipt time, protocol number and digest value are added inside the authorisation after
    // the key. The tests read back hour 10 and day 15 from that time.
    return replaced(xml, "</chNFe></infProt>",
                    "</chNFe><dhRecbto>2010-04-15T10:20:30</dhRecbto><nProt>135100000012345</nProt>"
                    "<digVal>pW3bUbmHhmVsIKNSOSYS0xFJ5vA=</digVal></infProt>");
}

// The page text the portal shows for that invoice.
std::string pageOf(const std::string& xml) {
    // The folder lasts only while the page is built. paginaDaNFe returns the page as a string, so
    // nothing depends on the file afterwards.
    TempDir dir;
    const fs::path file = dir.path / "nfe.xml";
    std::ofstream(file, std::ios::binary) << xml;
    // With the tags removed, each label runs straight into its value, as in "Número NF-e123". The
    // replacements in the tests below match against that joined text.
    return portal::RemoveTags(portal::paginaDaNFe(file));
}

TEST(PageConverter, ReadsEveryPartOfThePage) {
    const nfe::NfeData nfe = portal::nfeFromPage(pageOf(fullInvoiceXml()));
    EXPECT_EQ(nfe.id, Invoice().key());
    // cNF is expected to equal the eight digits at index 35 of the key, so it is read from the key
    // rather than from its own field.
    EXPECT_EQ(nfe.ide.cNF, Invoice().key().substr(35, 8));
    EXPECT_EQ(nfe.ide.natOp, "VENDA DE MERCADORIA");
    EXPECT_EQ(nfe.ide.verProc, "ERP 2.0");
    EXPECT_EQ(nfe.ide.indPag, "1");
    EXPECT_EQ(nfe.ide.cMunFG, 3550308);
    // The municipality: code, state code and name from one field.
    EXPECT_EQ(nfe.emit.ender.cMun, 3550308);
    EXPECT_EQ(nfe.ide.cUF, 35);
    // The address is split at the comma. That is why the municipality name and the number keep the
    // space that followed it, as in " São Paulo" and " 100".
    EXPECT_EQ(nfe.emit.ender.xMun, " São Paulo");
    EXPECT_EQ(nfe.emit.ender.xLgr, "Rua das Flores");
    EXPECT_EQ(nfe.emit.ender.nro, " 100");
    // The postal code becomes an integer, so its leading zero is dropped: 01001000 reads as
    // 1001000.
    EXPECT_EQ(nfe.emit.ender.CEP, 1001000);
    EXPECT_EQ(nfe.protocol.nProt, "135100000012345");
    EXPECT_EQ(nfe.protocol.dhRecbto.hour, 10);
    EXPECT_EQ(nfe.protocol.dhRecbto.date.day, 15);
    ASSERT_TRUE(nfe.cobr.has_value());
    EXPECT_EQ(nfe.cobr->nFat, "123/1");
    EXPECT_DOUBLE_EQ(nfe.cobr->vLiq, 25.0);
    ASSERT_EQ(nfe.cobr->dup.size(), 2u);
    EXPECT_EQ(nfe.cobr->dup[1].nDup, "123/2");
    // The second duplicate falls due on 2010-06-15, which gives month 6.
    EXPECT_EQ(nfe.cobr->dup[1].dVenc.month, 6);
    EXPECT_DOUBLE_EQ(nfe.cobr->dup[1].vDup, 12.5);
    EXPECT_EQ(nfe.infAdic.infAdFisco, "Fisco ok");
    // A supplier's note that looks like script is still the supplier's note.
    EXPECT_EQ(nfe.infAdic.infCpl, "Pedido 77 {urgente}; conforme documento anexo");
    ASSERT_EQ(nfe.infAdic.obsCont.size(), 2u);
    EXPECT_EQ(nfe.infAdic.obsCont[1].xCampo, "Rota");
    EXPECT_EQ(nfe.infAdic.obsCont[1].xTexto, "Norte 2");
    ASSERT_TRUE(nfe.transp.vol.has_value());
    EXPECT_EQ(nfe.transp.vol->qVol, 5);
    EXPECT_EQ(nfe.transp.veicTransp.placa, "ABC1234");
}

// Each case changes the page text in place and then checks the invoice read from the changed page.
struct Case {
    std::string label;
    std::function<void(std::string&)> changePage;
    std::function<void(const nfe::NfeData&)> check;
};

TEST(PageConverter, EdgeCasesOfThePage) {
    const std::string page = pageOf(fullInvoiceXml());
    const Case cases[] = {
        {"an address without a comma: no street, the first 10 characters as number",
         [](std::string& p) { nfe_fixture::replaceAll(p, "EndereçoRua das Flores, 100", "EndereçoRua das Flores 100"); },
         [](const nfe::NfeData& n) {
             EXPECT_EQ(n.emit.ender.xLgr, "");
             EXPECT_EQ(n.emit.ender.nro, "Rua das Fl");
         }},
        {"a stray marker: the quantity cell holds a whole number",
         [](std::string& p) { nfe_fixture::replaceAll(p, "\r\n10,0000\r\nun\r\n", "\r\n2\r\nun\r\n"); },
         [](const nfe::NfeData& n) {
             ASSERT_EQ(n.det.size(), 2u);
             EXPECT_EQ(n.det[0].cProd, "");
             EXPECT_DOUBLE_EQ(n.det[0].vProd, 0);
             EXPECT_EQ(n.det[1].cProd, "A100");
             EXPECT_EQ(n.det[1].nItem, 2);
         }},
        {"version XML2.00: items as a list, totals under the other labels",
         [](std::string& p) {
             nfe_fixture::replaceAll(p, "Versão2.00", "VersãoXML2.00");
             nfe_fixture::replaceAll(p, "Valor Total dos Descontos0,00", "Valor dos Descontos3,00");
         },
         [](const nfe::NfeData& n) {
             ASSERT_EQ(n.det.size(), 1u);
             EXPECT_EQ(n.det[0].cProd, "A100");
             EXPECT_DOUBLE_EQ(n.total.vProd, 0);  // "Valor dos Produtos" is not on this page
             EXPECT_DOUBLE_EQ(n.total.vDesc, 3);
             EXPECT_DOUBLE_EQ(n.total.vNF, 26.25);
         }},
        {"no \"Dados de Cobrança\": neither transport nor billing",
         [](std::string& p) { nfe_fixture::replaceAll(p, "Dados de Cobrança", "Cobrança"); },
         [](const nfe::NfeData& n) {
             EXPECT_FALSE(n.cobr.has_value());
             EXPECT_EQ(n.transp.transporta.xNome, "");
             EXPECT_FALSE(n.transp.vol.has_value());
             EXPECT_EQ(n.transp.modFrete, "9");
         }},
        {"\"Município\" in capitals with an accented capital I is not the field",
         [](std::string& p) { nfe_fixture::replaceAll(p, "Município3550308", "MUNICÍPIO3550308"); },
         [](const nfe::NfeData& n) {
             EXPECT_EQ(n.emit.ender.cMun, 0);
             EXPECT_EQ(n.ide.cUF, 0);
         }},
        {"a code outside the layout keeps the neutral one",
         [](std::string& p) { nfe_fixture::replaceAll(p, "Modalidade do Frete0", "Modalidade do FreteX"); },
         [](const nfe::NfeData& n) { EXPECT_EQ(n.transp.modFrete, "9"); }},
        {"an empty emission date is the empty date",
         [](std::string& p) { nfe_fixture::replaceAll(p, "Data de emissão15/04/2010", "Data de emissão"); },
         [](const nfe::NfeData& n) { EXPECT_TRUE(n.ide.dEmi.empty()); }},
    };
    // Each case starts from a fresh copy of the page. The ASSERT_NE fails the case when the text
    // to replace was not found, so a check never runs against the unchanged page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string changed = page;
        c.changePage(changed);
        ASSERT_NE(changed, page);
        c.check(portal::nfeFromPage(changed));
    }
}

// The vehicle block goes into the first item. The model and manufacture years are read as
// integers.
TEST(PageConverter, AVehicleItem) {
    Invoice invoice;
    invoice.items[0].prodExtra = "<veicProd><tpOp>1</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>01</cCor>"
                                 "<xCor>PRETO</xCor><nSerie>123</nSerie><tpComb>02</tpComb><nMotor>AB1234</nMotor>"
                                 "<anoMod>2011</anoMod><anoFab>2010</anoFab></veicProd>";
    const std::string page = pageOf(fullInvoiceXml(invoice));
    const nfe::NfeData nfe = portal::nfeFromPage(page);
    ASSERT_EQ(nfe.det.size(), 1u);
    ASSERT_TRUE(nfe.det[0].veicProd.has_value());
    EXPECT_EQ(nfe.det[0].veicProd->chassi, "9BWZZZ377VT004251");
    EXPECT_EQ(nfe.det[0].veicProd->xCor, "PRETO");
    EXPECT_EQ(nfe.det[0].veicProd->anoMod, 2011);
    EXPECT_EQ(nfe.det[0].veicProd->anoFab, 2010);
    // A year that is not a whole number stops the conversion.
    EXPECT_THROW(portal::nfeFromPage(replaced(page, "Ano de Fabricação2010", "Ano de Fabricaçãodois mil")),
                 portal::ConversionError);
}

// An impossible date, a date that is not one, a key cut to 19 digits and a 14-digit invoice number
// must each throw ConversionError. The message must start with "Conteúdo inválido. ".
TEST(PageConverter, RefusedValuesWriteNothing) {
    const std::string page = pageOf(fullInvoiceXml());
    const std::pair<std::string, std::string> refusals[] = {
        {"Data de emissão15/04/2010", "Data de emissão31/02/2010"},
        {"Data de emissão15/04/2010", "Data de emissãoontem"},
        {"Chave de acesso" + Invoice().key(), "Chave de acesso3510041234567800019"},
        {"Número NF-e123", "Número NF-e12345678901234"},
    };
    for (const auto& [from, to] : refusals) {
        TempDir dir;
        const std::string changed = replaced(page, from, to);
        ASSERT_NE(changed, page) << to;
        try {
            portal::PaginaParaXML(changed, dir.path);
            ADD_FAILURE() << to << ": converted";
        } catch (const portal::ConversionError& error) {
            // rfind from position 0 returns 0 only when the message starts with that prefix.
            EXPECT_EQ(std::string(error.what()).rfind("Conteúdo inválido. ", 0), 0u) << error.what();
        }
        // An empty folder after each throw shows the values are checked before anything is
        // written.
        EXPECT_TRUE(fs::is_empty(dir.path)) << to;
    }
}

// Slashes and "../../" placed inside the key must not steer the output file. Only the 44 digits
// name it, in the chosen folder.
TEST(PageConverter, TheFileNameKeepsOnlyTheKeyDigits) {
    TempDir dir;
    fs::create_directories(dir.path / "out");
    const std::string page = replaced(pageOf(fullInvoiceXml()), "Chave de acesso" + Invoice().key(),
                                      "Chave de acesso../../" + Invoice().key().substr(0, 20) + "/" +
                                          Invoice().key().substr(20));
    const fs::path written = portal::PaginaParaXML(page, dir.path / "out");
    EXPECT_EQ(written, dir.path / "out" / (Invoice().key() + "-nfe.xml"));
    EXPECT_TRUE(fs::exists(written));
    // The parent folder holds only "out", so no file was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// The written file follows the national layout 2.00; only the issuer's signature is missing.
TEST(PageConverter, TheFileFollowsTheLayout200Schema) {
    // The test is skipped when the layout 2.00 schemas are not available.
    SKIP_WITHOUT_NFE_SCHEMAS("PL_006u");
    Invoice withTaxes;
    nfe_fixture::Item substitution;
    substitution.icms = "<ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>41.67</pRedBC><vBC>14.58</vBC>"
                        "<pICMS>18.00</pICMS><vICMS>2.62</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
                        "<vBCST>35.00</vBCST><pICMSST>18.00</pICMSST><vICMSST>3.68</vICMSST></ICMS70>";
    substitution.ipi = "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>";
    nfe_fixture::Item simples;
    simples.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.56</pCredSN>"
                   "<vCredICMSSN>0.64</vCredICMSSN></ICMSSN101>";
    // The Simples Nacional item carries no IPI group, so the conversion is also checked without
    // one.
    simples.ipi.clear();
    withTaxes.items = {nfe_fixture::Item{}, substitution, simples};
    Invoice withoutProtocol;
    // Without the authorisation, the root is NFe and the file is checked against that root.
    withoutProtocol.root = "NFe";
    const std::pair<std::string, std::string> cases[] = {
        {"nfeProc", fullInvoiceXml()},
        {"nfeProc", fullInvoiceXml(withTaxes)},
        {"NFe", fullInvoiceXml(withoutProtocol)},
    };
    // Each invoice goes through the page and back to XML. The written file is then checked against
    // the layout 2.00 schemas found in the shared folder.
    for (const auto& [root, xml] : cases) {
        TempDir dir;
        const fs::path file = portal::PaginaParaXML(pageOf(xml), dir.path);
        const std::string written = store::readWholeFile(file);
        const nfe::NfeSchemaCheck check =
            nfe::checkNfeSchema(written, root, "2.00", shared_schemas::folder());
        // checked is false when the check could not run at all, and note tells why.
        ASSERT_TRUE(check.checked) << check.note;
        // The problems text is split at newlines. Each non-empty line must name the Signature,
        // since the converted file carries no issuer's signature. When no newline is left, substr
        // takes the rest and the loop ends.
        std::size_t start = 0;
        while (start < check.problems.size()) {
            const std::size_t end = check.problems.find('\n', start);
            const std::string line = check.problems.substr(start, end - start);
            EXPECT_TRUE(line.empty() || line.find("Signature") != std::string::npos) << root << ": " << line;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

}  // namespace
