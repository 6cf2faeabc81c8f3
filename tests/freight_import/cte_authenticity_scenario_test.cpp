// The authenticity check of the CT-e screen's reader, as the clerk meets it: the verdict line, the
// question about a broken signature (No leaves the file out of the CT-e), the refusing setting,
// the problem list before the hand-off and the dump's AUTENTICIDADE; an authentic file is
// carried exactly as an unsigned one.
#include <gtest/gtest.h>

#include "entry_import/authenticity_check.h"
#include "nfe/xml_signature.h"
#include "tests/freight_import/cte_cases.h"
#include "tests/support/program_copy.h"
#include "tests/support/test_signer.h"

namespace {

using namespace cte_cases;

constexpr std::time_t kYear2009 = 1230768000;

class CteAuthenticity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("cte-authenticity-" + std::to_string(::getpid())));
        signer_ = new nfe::ClientCertificate(test_signer::makeSigner(
            *folder_, nfe_fixture::kIssuerCnpj, kYear2009, std::time(nullptr) + 365L * 24 * 3600));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
        delete signer_;
    }
    // The fixture's invoice as an NF-e alone (no protocol to judge), signed by its issuer.
    static std::string signedInvoice(Invoice inv = {}) {
        inv.root = "NFe";
        return nfe::signEnveloped(inv.xml(), "infNFe", *signer_);
    }
    static std::string altered(std::string xml) {
        return nfe_fixture::replaced(std::move(xml), "<vProd>25.00</vProd>", "<vProd>2500.00</vProd>");
    }
    // Reads the file through "&XML", then runs the steps; ini is the tool's ImportacaoXML.ini.
    static RunResult read(Company& c, const std::string& xml, const std::string& answers = "",
                          const std::string& steps = "", const std::string& ini = "") {
        c.build();
        const fs::path program = test_support::programIn(c.drive);
        if (!ini.empty()) std::ofstream(program.parent_path() / "ImportacaoXML.ini", std::ios::binary) << ini;
        return c.run(readFile(c.writeFile("nota.xml", xml), answers) + steps, program);
    }

    static fs::path* folder_;
    static nfe::ClientCertificate* signer_;
};
fs::path* CteAuthenticity::folder_ = nullptr;
nfe::ClientCertificate* CteAuthenticity::signer_ = nullptr;

const std::string kAlteredQuestion =
    "question [KV Importação XML] " + std::string(entry_import::kMsgAlteradaDepoisDeAssinada);

TEST_F(CteAuthenticity, AnAuthenticFileIsCarriedAsAnUnsignedOneAndSaysSo) {
    Company plain;
    Invoice unsignedInvoice;
    unsignedInvoice.root = "NFe";
    const RunResult before = read(plain, unsignedInvoice.xml(), "", "press btnImportar\n");
    EXPECT_TRUE(before.shows("Autenticidade: A nota não tem assinatura digital")) << before.output;
    ASSERT_EQ(before.cdsXML().size(), 1u) << before.output;
    EXPECT_EQ(before.cdsXML()[0]["AUTENTICIDADE"]["assinatura"], "ausente");

    Company c;
    const RunResult r = read(c, signedInvoice(), "", "press btnImportar\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.shows("Autenticidade: autêntica (esquema não verificado: pasta de esquemas não encontrada)"))
        << r.output;
    EXPECT_EQ(r.tables["AUTENTICIDADE"]["assinatura"], "válida");
    EXPECT_TRUE(r.tables["AUTENTICIDADE"]["achados"].empty());
    EXPECT_EQ(r.output.find("Autenticidade das NF-e"), std::string::npos) << "nothing to list";
    EXPECT_EQ(r.dados(), before.dados());
    EXPECT_EQ(r.notas(), before.notas());
}

TEST_F(CteAuthenticity, ABrokenSignatureAsksAndNoLeavesTheFileOut) {
    {
        // No client is known: a read that went on would ask to register the sender.
        Company c;
        c.clients.clear();
        const RunResult r = read(c, altered(signedInvoice()), "answer no alterado\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(r.shows(kAlteredQuestion + " -> no")) << r.output;
        EXPECT_EQ(r.output.find("Remetente"), std::string::npos) << r.output;
        EXPECT_TRUE(r.cdsXML().empty());
        EXPECT_TRUE(r.cdsProdutos().empty());
        EXPECT_TRUE(c.rowsOf(c.company(), "CLIENTES", {"CODIGO_CLI"}).empty());
        ASSERT_TRUE(r.tables.contains("AUTENTICIDADE")) << r.output;
        EXPECT_EQ(r.tables["AUTENTICIDADE"]["assinatura"], "inválida");
        EXPECT_EQ(r.tables["AUTENTICIDADE"]["achados"].at(0), nfe::kContentAlteredFinding);
    }
    {
        // Yes: the file is carried, and the import lists what was found before handing over.
        Company c;
        const RunResult r = read(c, altered(signedInvoice()), "answer yes alterado\n", "press btnImportar\nkey Esc\n");
        EXPECT_TRUE(r.shows(kAlteredQuestion + " -> yes")) << r.output;
        EXPECT_TRUE(r.shows("text [KV Importação XML] Autenticidade das NF-e:\r\n \r\nNF-e 000000123 série 001:\r\n" +
                            std::string(nfe::kContentAlteredFinding) + "\r\n"))
            << r.output;
        ASSERT_EQ(r.dados().size(), 1u) << r.output;
        EXPECT_EQ(field(r.dados().at(0), "VLPROD_NF"), 2500.0);
        EXPECT_EQ(r.cdsXML()[0]["AUTENTICIDADE"]["assinatura"], "inválida");
    }
    {
        // The setting refuses the file without asking.
        Company c;
        const RunResult r = read(c, altered(signedInvoice()), "", "",
                                 "[AUTENTICIDADE]\r\nRECUSAR_ASSINATURA_INVALIDA=S\r\n");
        EXPECT_EQ(r.output.find("question"), std::string::npos) << r.output;
        EXPECT_TRUE(r.shows(std::string(entry_import::kMsgAssinaturaInvalidaRecusada))) << r.output;
        EXPECT_TRUE(r.cdsXML().empty());
        EXPECT_TRUE(r.cdsProdutos().empty());
    }
}

TEST_F(CteAuthenticity, EachNfeKeepsItsOwnFindingsForTheProblemList) {
    // Two signed NF-es: the first authentic, the second's key no longer repeats its numeric code.
    Company c;
    c.build();
    Invoice other = invoiceNumbered(124);
    other.id = "NFe" + nfe_fixture::keyWithCheckDigit(other.key().substr(0, 35) + "77777777");
    const fs::path first = c.writeFile("a.xml", signedInvoice());
    const fs::path second = c.writeFile("b.xml", signedInvoice(other));
    const RunResult r = c.run(readFile(first) + "file " + second.string() + "\npress btnVariosXML\n" +
                              "press btnImportar\nkey Esc\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.notas().size(), 2u) << r.output;
    const std::string list = "text [KV Importação XML] Autenticidade das NF-e:\r\n \r\nNF-e 000000124 série 001:\r\n";
    EXPECT_TRUE(r.shows(list)) << r.output;
    EXPECT_EQ(r.output.find("NF-e 000000123 série 001:"), std::string::npos) << r.output;
}

}  // namespace
