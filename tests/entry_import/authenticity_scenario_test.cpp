// The authenticity check as the clerk meets it: the verdict line, the question about a broken
// signature (No leaves the work tables empty), the refusing setting, the problem list and the
// dump's AUTENTICIDADE; an authentic file is read exactly as an unsigned one.
#include <gtest/gtest.h>

#include "entry_import/authenticity_check.h"
#include "nfe/xml_signature.h"
#include "startup/ini_file.h"
#include "tests/entry_import/scenario_cases.h"
#include "tests/support/program_copy.h"
#include "tests/support/shared_schemas.h"
#include "tests/support/test_signer.h"

namespace {

using namespace scenario_cases;
namespace fs = std::filesystem;

// Start of the test signer's validity, in seconds since the epoch; the end is set a year after the
// current time.
constexpr std::time_t kYear2009 = 1230768000;

class AuthenticityScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process id, made once for the whole suite and handed to makeSigner;
        // TearDownTestSuite removes it and frees both pointers.
        folder_ = new fs::path(fs::temp_directory_path() / ("authenticity-scenario-" + std::to_string(::getpid())));
        signer_ = new nfe::ClientCertificate(test_signer::makeSigner(
            *folder_, nfe_fixture::kIssuerCnpj, kYear2009, std::time(nullptr) + 365L * 24 * 3600));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
        delete signer_;
    }
    // The fixture's invoice as an NF-e alone (no protocol to judge), signed by its issuer.
    static std::string signedInvoice() {
        Invoice inv;
        inv.root = "NFe";
        // signEnveloped signs the infNFe element and places the signature inside the document
        // itself.
        return nfe::signEnveloped(inv.xml(), "infNFe", *signer_);
    }
    // Builds the company, copies the program into its drive and, when ini is given, writes it as
    // ImportacaoXML.ini beside that copy in binary mode so its CRLF line ends stay; the invoice is
    // then written and read with the given answers and steps.
    static RunResult read(Company& c, const std::string& xml, const std::string& answers = "",
                          const std::string& steps = "", const std::string& ini = "") {
        c.build();
        const fs::path program = test_support::programIn(c.drive);
        if (!ini.empty()) std::ofstream(program.parent_path() / "ImportacaoXML.ini", std::ios::binary) << ini;
        const auto file = c.writeFile("nota.xml", xml);
        return c.run(readScenario(file.string(), answers, steps), program);
    }
    // Changes vProd after signing, so the signature no longer matches the content while the XML
    // stays well formed.
    static std::string altered(std::string xml) {
        return nfe_fixture::replaced(std::move(xml), "<vProd>25.00</vProd>", "<vProd>2500.00</vProd>");
    }

    static fs::path* folder_;
    static nfe::ClientCertificate* signer_;
};
fs::path* AuthenticityScenario::folder_ = nullptr;
nfe::ClientCertificate* AuthenticityScenario::signer_ = nullptr;

// The unsigned read is the baseline: the signed file must give the same header and item rows.
TEST_F(AuthenticityScenario, AnAuthenticFileIsReadAsBeforeAndSaysSo) {
    Company plain;
    Invoice unsignedInvoice;
    unsignedInvoice.root = "NFe";
    const RunResult before = read(plain, unsignedInvoice.xml());
    EXPECT_TRUE(has(before, "Autenticidade: A nota não tem assinatura digital")) << before.output;
    EXPECT_EQ(before.tables["AUTENTICIDADE"]["assinatura"], "ausente");

    Company c;
    const RunResult r = read(c, signedInvoice());
    EXPECT_EQ(r.status, 0) << r.output;
    // No ini sets a schema folder here, so the verdict notes that the schema was not checked.
    EXPECT_TRUE(has(r, "Autenticidade: autêntica (esquema não verificado: pasta de esquemas não encontrada)"))
        << r.output;
    EXPECT_EQ(r.tables["AUTENTICIDADE"]["assinatura"], "válida");
    EXPECT_TRUE(r.tables["AUTENTICIDADE"]["achados"].empty());
    EXPECT_EQ(r.header(), before.header());
    EXPECT_EQ(r.items(), before.items());
}

TEST_F(AuthenticityScenario, ABrokenSignatureAsksAndNoLeavesTheTablesEmpty) {
    // The question text is the program's own constant, so the checks follow any change to its
    // wording.
    const std::string question = std::string("question [KV Importação XML] ") +
                                 std::string(entry_import::kMsgAlteradaDepoisDeAssinada);
    {
        Company c;
        const RunResult r = read(c, altered(signedInvoice()), "answer no alterado\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(has(r, question + " -> no")) << r.output;
        EXPECT_TRUE(r.header().empty());
        EXPECT_TRUE(r.items().empty());
        ASSERT_TRUE(r.tables.contains("AUTENTICIDADE")) << r.output;
        EXPECT_EQ(r.tables["AUTENTICIDADE"]["assinatura"], "inválida");
        EXPECT_EQ(r.tables["AUTENTICIDADE"]["achados"].at(0), nfe::kContentAlteredFinding);
        // Nothing was asked about the supplier or the recipient: the read stopped there.
        EXPECT_EQ(r.output.find("Fornecedor"), std::string::npos) << r.output;
    }
    {
        Company c;
        // Answering yes goes on with the altered content, so the header carries 2500 instead of
        // 25.
        const RunResult r = read(c, altered(signedInvoice()), "answer yes alterado\n");
        EXPECT_TRUE(has(r, question + " -> yes")) << r.output;
        ASSERT_EQ(r.header().size(), 1u);
        EXPECT_DOUBLE_EQ(field(ROW0(r, header), "vrprod").get<double>(), 2500.0);
    }
    {
        Company c;
        // With RECUSAR_ASSINATURA_INVALIDA=S the file is refused without the question and the
        // tables stay empty.
        const RunResult r = read(c, altered(signedInvoice()), "", "",
                                 "[AUTENTICIDADE]\r\nRECUSAR_ASSINATURA_INVALIDA=S\r\n");
        EXPECT_FALSE(has(r, question)) << r.output;
        EXPECT_TRUE(has(r, std::string(entry_import::kMsgAssinaturaInvalidaRecusada))) << r.output;
        EXPECT_TRUE(r.header().empty());
        EXPECT_TRUE(r.items().empty());
    }
}

TEST_F(AuthenticityScenario, FindingsOfASignedFileGoIntoTheImportCheckList) {
    SKIP_WITHOUT_NFE_SCHEMAS("PL_006u");
    Company c;
    c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
    c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                       {"TIPOMOV", "0010"}}};
    // Signed by its issuer, but the key no longer repeats the document's numeric code; the schema
    // folder is the shared one, where a file this small breaks the layout too.
    Invoice inv;
    inv.root = "NFe";
    // cNF is changed before signing, so the signature is valid but the access key no longer
    // repeats the numeric code.
    inv.ide = nfe_fixture::replaced(inv.ide, "<cNF>00000123</cNF>", "<cNF>00000124</cNF>");
    const RunResult r = read(c, nfe::signEnveloped(inv.xml(), "infNFe", *signer_), "",
                             "type edtData 15/04/2010\nleave edtData\npress btnImportar\nkey Esc\n",
                             "[AUTENTICIDADE]\r\nESQUEMAS=" NOTADESK_SHARED_DIR "/nfe-schemas\r\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r, "text [KV Importação XML] Autenticidade da NF-e:\r\n \r\n"
                       "A chave de acesso não confere com o código numérico da nota\r\n")) << r.output;
    EXPECT_TRUE(has(r, "A nota não segue o esquema oficial (nfe_v2.00.xsd)")) << r.output;
    // The findings are listed to the clerk, yet the import still writes its single header row.
    EXPECT_EQ(r.header().size(), 1u);
}

}  // namespace
