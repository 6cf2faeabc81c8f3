// The inbox through the scripted front end (notadesk --scenario): opened on its own with
// CAIXANFE on the command line and from the import screen with F6, its rows in --dump as CAIXA,
// a short justification refused before anything is sent, and "Importar" running the import of
// the kept XML as from a chosen file.
#include <gtest/gtest.h>

#include <ctime>

#include "inbox/inbox_screen_model.h"
#include "inbox/inbox_store.h"
#include "tests/entry_import/scenario_cases.h"

namespace {

namespace fs = std::filesystem;
using scenario_cases::Company;
using scenario_cases::has;
using scenario_cases::Invoice;

// A company whose inbox holds the invoice's whole XML (NSU 2) and another NF-e's summary (NSU 1),
// asked a moment ago (so opening it asks nothing), with the invoice's item associated.
void prepare(Company& c, const Invoice& invoice) {
    c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
    c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                       {"TIPOMOV", "0010"}}};
    c.build();
    inbox::InboxStore store(c.company(), c.company() / "XMLENT" / inbox::InboxStore::kFolder);
    store.load();
    nfe::DistDocument summary;
    summary.nsu = "000000000000001";
    summary.kind = nfe::DistDocKind::Summary;
    summary.accessKey = "35240522333444000181550010000009991000000010";
    summary.issuerCnpj = "22333444000181";
    summary.issuerName = "METALURGICA MINEIRA SA";
    summary.issuedAt = "2024-05-10T10:00:00-03:00";
    summary.totalValue = "12345.6";
    summary.situation = 1;
    nfe::DistDocument whole;
    whole.nsu = "000000000000002";
    whole.kind = nfe::DistDocKind::WholeNfe;
    whole.xml = invoice.xml();
    whole.accessKey = invoice.key();
    whole.issuerCnpj = nfe_fixture::kIssuerCnpj;
    whole.issuerName = "FERRAGENS SAO JOAO LTDA";
    whole.issuedAt = "2010-04-15";
    whole.totalValue = "25.00";
    store.file({summary, whole}, "000000000000002");
    store.setAsked(std::time(nullptr));
}

const std::string kImportSteps = "type edtData 15/04/2010\nleave edtData\npress btnImportar\n";

void importedFromTheInbox(const fixture::RunResult& r, const Company& c, const Invoice& invoice) {
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.header().size(), 1u) << r.output;
    EXPECT_EQ(fixture::field(r.header()[0], "chave"), invoice.key());
    EXPECT_EQ(r.items().size(), 1u);
    EXPECT_TRUE(fs::exists(c.company() / "XMLENT" / (invoice.key() + ".xml")));
    // The inbox keeps its copy; the dump shows its rows as the grid does.
    EXPECT_TRUE(fs::exists(c.company() / "XMLENT" / "CaixaNFe" / (invoice.key() + ".xml")));
    const auto& caixa = r.tables["CAIXA"];
    ASSERT_EQ(caixa.size(), 2u) << r.tables.dump();
    EXPECT_EQ(caixa[0]["CHAVE"], invoice.key());
    EXPECT_EQ(caixa[0]["TIPO"], "XML completo");
    EXPECT_EQ(caixa[0]["EMISSAO"], "15/04/2010");
    EXPECT_EQ(caixa[0]["NUMERO"], "123");
    EXPECT_EQ(caixa[1]["TIPO"], "Resumo");
    EXPECT_EQ(caixa[1]["VALOR"], "12.345,60");
    EXPECT_EQ(caixa[1]["EMISSAO"], "10/05/2024");
}

TEST(InboxScenario, OnItsOwnTheInboxRefusesAShortJustificationAndImportsTheChosenXml) {
    Company c;
    Invoice invoice;
    prepare(c, invoice);
    const auto r = c.run("grid cxGridCaixa\n"
                         "row 2 cxGridCaixa\ntype edtJustificativa curta\npress btnNaoRealizada\n"
                         "press btnImportar\n"
                         "row 1 cxGridCaixa\npress btnImportar\n" +
                             kImportSteps,
                         {}, "CAIXANFE JOAO");
    EXPECT_TRUE(has(r, "information [KV Importação XML] " + std::string(inbox::kMsgJustificativaCurta) + " -> OK"))
        << r.output;
    EXPECT_TRUE(has(r, std::string(inbox::kMsgSoResumo))) << r.output;
    EXPECT_FALSE(has(r, "Serviço de distribuição")) << "asked within the hour";
    EXPECT_NE(r.output.find("XML completo"), std::string::npos);
    importedFromTheInbox(r, c, invoice);
}

TEST(InboxScenario, F6OnTheImportScreenOpensTheInboxAndImportarReadsTheFile) {
    Company c;
    Invoice invoice;
    prepare(c, invoice);
    const auto r = c.run("key F6\nrow 1 cxGridCaixa\npress btnImportar\n" + kImportSteps);
    importedFromTheInbox(r, c, invoice);
}

}  // namespace
