// Is an NF-e authentic: the sample company's invoice signed at test time, then changed in one way
// per case; each change gives its own finding and the untouched file none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "nfe/authenticity.h"
#include "nfe/xml_signature.h"
#include "tests/support/authority_stub.h"
#include "tests/support/shared_schemas.h"
#include "tests/support/test_signer.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Folder of official schemas that checkAuthenticity validates against; the last test passes a
// folder that doesn't exist to get the "not verified" verdict instead.
const fs::path kSchemas = NOTADESK_SHARED_DIR "/nfe-schemas";
// Certificate validity bounds in seconds since the epoch; the expired case expects them shown as
// 01/01/2020 and 01/01/2024, and all three certificates start at kYear2020.
constexpr std::time_t kYear2020 = 1577836800;
constexpr std::time_t kYear2024 = 1704067200;

// Replaces only the first match, so a change lands in one place, e.g. "<vProd>" becomes "<vProd>1"
// in the first item only. Throwing when the text is absent keeps a case from quietly testing an
// unchanged file.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture lacks " + from);
    return text.replace(at, from.size(), to);
}

// Returns the text after the first open up to the next close after it, e.g. "<CNPJ>" and "</CNPJ>"
// on "<CNPJ>123</CNPJ>" give "123". Only the first occurrence counts, so callers rely on document
// order.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) throw std::runtime_error("fixture lacks " + open);
    const auto from = start + open.size();
    return text.substr(from, text.find(close, from) - from);
}

// The whole element that starts with open (up to its matching close, not nested).
std::string cutElement(std::string text, const std::string& open, const std::string& close) {
    // Erases from the first open through the first close found after it, so an inner element of
    // the same name would end the cut early.
    const auto start = text.find(open);
    if (start == std::string::npos) throw std::runtime_error("fixture lacks " + open);
    return text.erase(start, text.find(close, start) + close.size() - start);
}

// The sample company, its unsigned invoice and three certificates are built once per suite and
// shared by every test; each test signs and changes its own copies.
class Authenticity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A per-process temp folder keeps parallel runs apart; removing it first clears anything a
        // crashed run left behind.
        root_ = new fs::path(fs::temp_directory_path() / ("authenticity-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        int status = -1;
        // stderr is merged into the output so a failing generator's messages appear in the
        // assertion.
        const std::string output = test_authority::run(std::string(NOTADESK_BIN_DIR) + "/sample-company " +
                                                       test_authority::shellQuoted(*root_ / "drive") + " 2>&1", &status);
        // ASSERT returns from SetUpTestSuite, so on failure the later pointers stay null.
        ASSERT_EQ(status, 0) << output;
        // An nfeProc of layout 2.00 with several items, authorised (cStat 100).
        unsigned_ = new std::string(store::readWholeFile(*root_ / "drive" / "QAP" / "FIRMA001" / "XML" / "nfe_mesmo_estado.xml"));
        // Files the sample company signs itself come without their signature here.
        if (unsigned_->find("<Signature") != std::string::npos)
            *unsigned_ = cutElement(*unsigned_, "<Signature", "</Signature>");
        // The first CNPJ element in the file is taken as the issuer's, and signer_ and expired_
        // are made for it so the CNPJ check passes with them.
        issuer_ = new std::string(between(*unsigned_, "<CNPJ>", "</CNPJ>"));
        // The access key is the Id attribute of infNFe without its NFe prefix; the wrong keys in
        // the cases are derived from it.
        key_ = new std::string(between(*unsigned_, "Id=\"NFe", "\""));
        // A year from now, so signer_ and stranger_ are valid at the emission date and only
        // expired_ ends early, at kYear2024.
        const std::time_t later = std::time(nullptr) + 365L * 24 * 3600;
        signer_ = new nfe::ClientCertificate(test_signer::makeSigner(*root_, *issuer_, kYear2020, later));
        stranger_ = new nfe::ClientCertificate(test_signer::makeSigner(*root_, "11222333000181", kYear2020, later));
        // Same CNPJ as signer_ but ending at kYear2024, so only validity at emission can fail for
        // it.
        expired_ = new nfe::ClientCertificate(test_signer::makeSigner(*root_, *issuer_, kYear2020, kYear2024));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*root_);
        delete root_;
        delete unsigned_;
        delete issuer_;
        delete key_;
        delete signer_;
        delete stranger_;
        delete expired_;
    }
    // Signs infNFe with an enveloped signature; each case that must pass the signature check is
    // built through this after its change.
    static std::string signedBy(const std::string& xml, const nfe::ClientCertificate& certificate) {
        return nfe::signEnveloped(xml, "infNFe", certificate);
    }

    static fs::path* root_;
    static std::string* unsigned_;
    static std::string* issuer_;
    static std::string* key_;
    static nfe::ClientCertificate* signer_;
    static nfe::ClientCertificate* stranger_;
    static nfe::ClientCertificate* expired_;
};
fs::path* Authenticity::root_ = nullptr;
std::string* Authenticity::unsigned_ = nullptr;
std::string* Authenticity::issuer_ = nullptr;
std::string* Authenticity::key_ = nullptr;
nfe::ClientCertificate* Authenticity::signer_ = nullptr;
nfe::ClientCertificate* Authenticity::stranger_ = nullptr;
nfe::ClientCertificate* Authenticity::expired_ = nullptr;

TEST_F(Authenticity, TheSignedInvoiceIsAuthenticAndEachChangeGivesItsOwnFinding) {
    // Skipped without the PL_006u schemas, since the schema case and the clean verdict depend on
    // them.
    SKIP_WITHOUT_NFE_SCHEMAS("PL_006u");
    const std::string good = signedBy(*unsigned_, *signer_);
    std::string wrongDigitKey = *key_;
    // Bumps the last digit, the check digit, with 9 wrapping to 0 (a key ending 3 ends 4), so the
    // key differs only there.
    wrongDigitKey.back() = wrongDigitKey.back() == '9' ? '0' : static_cast<char>(wrongDigitKey.back() + 1);
    const std::string signatureValue = between(good, "<SignatureValue>", "</SignatureValue>");
    std::string otherSignature = signatureValue;
    // Flipping character 10 between A and B keeps the base64 well formed but changes the signature
    // value.
    otherSignature[10] = otherSignature[10] == 'A' ? 'B' : 'A';
    // A leading 9 changes the invoice number while the key stays as it was; the case signs this
    // afterwards so only the key mismatch remains.
    const std::string otherNumber = replacedOnce(*unsigned_, "<nNF>", "<nNF>9");
    std::string anotherKey = *key_;
    // One digit in the middle of the key changes; this key is put only in the protocol's chNFe.
    anotherKey[30] = anotherKey[30] == '7' ? '8' : '7';

    // Cases that alter signed content keep the old signature and expect Invalid; the others are
    // signed after their change, or touch only the unsigned protocol, and expect Valid with one
    // other finding. The wrong-check-digit case replaces the key everywhere and writes its
    // character at index 43, the last of 44, into cDV, so only the digit itself is wrong.
    const struct {
        const char* what;
        std::string xml;
        nfe::SignatureState signature;
        std::string finding;  // the only finding; "" for none
    } cases[] = {
        {"untouched", good, nfe::SignatureState::Valid, ""},
        {"vProd changed", replacedOnce(good, "<vProd>", "<vProd>1"), nfe::SignatureState::Invalid,
         nfe::kContentAlteredFinding},
        {"det removed", cutElement(good, "<det nItem=\"2\">", "</det>"), nfe::SignatureState::Invalid,
         nfe::kContentAlteredFinding},
        {"attribute changed", replacedOnce(good, "nItem=\"1\"", "nItem=\"7\""), nfe::SignatureState::Invalid,
         nfe::kContentAlteredFinding},
        {"signature value changed", replacedOnce(good, signatureValue, otherSignature), nfe::SignatureState::Invalid,
         "O valor da assinatura digital não confere com o certificado que a acompanha"},
        {"another CNPJ's certificate", signedBy(*unsigned_, *stranger_), nfe::SignatureState::Valid,
         "O certificado da assinatura é de outro CNPJ (11222333000181), não do emitente"},
        {"expired at emission", signedBy(*unsigned_, *expired_), nfe::SignatureState::Valid,
         "O certificado da assinatura não era válido na data de emissão (válido de 01/01/2020 a 01/01/2024)"},
        {"key with a wrong check digit",
         signedBy(std::regex_replace(std::regex_replace(*unsigned_, std::regex(*key_), wrongDigitKey),
                                     std::regex("<cDV>.</cDV>"), "<cDV>" + wrongDigitKey.substr(43) + "</cDV>"),
                  *signer_),
         nfe::SignatureState::Valid, "A chave de acesso tem o dígito verificador errado"},
        {"key of another number", signedBy(otherNumber, *signer_), nfe::SignatureState::Valid,
         "A chave de acesso não confere com o número da nota"},
        {"protocol of another key",
         replacedOnce(good, "<chNFe>" + *key_, "<chNFe>" + anotherKey),
         nfe::SignatureState::Valid, "O protocolo de autorização é de outra chave de acesso"},
        {"protocol refused", replacedOnce(good, "<cStat>100</cStat>", "<cStat>302</cStat>"),
         nfe::SignatureState::Valid, "O protocolo não autoriza a nota (situação 302"},
        {"breaks the schema", signedBy(replacedOnce(*unsigned_, "</natOp>", "</natOp><xObs>x</xObs>"), *signer_),
         nfe::SignatureState::Valid, "A nota não segue o esquema oficial (procNFe_v2.00.xsd): "},
    };
    for (const auto& c : cases) {
        const nfe::Authenticity result = nfe::checkAuthenticity(c.xml, kSchemas);
        EXPECT_EQ(result.signature, c.signature) << c.what << ": " << result.verdict();
        // The schema folder exists, so no case may carry a note about it.
        EXPECT_TRUE(result.schemaNote.empty()) << c.what << ": " << result.schemaNote;
        // An empty finding marks the untouched file, which must be authentic with the plain
        // verdict.
        if (c.finding.empty()) {
            EXPECT_TRUE(result.authentic()) << c.what << ": " << result.verdict();
            EXPECT_EQ(result.verdict(), "autêntica");
            continue;
        }
        // ASSERT ends the whole test at the first case with a wrong count, and front() below needs
        // at least one finding.
        ASSERT_EQ(result.findings.size(), 1u) << c.what << ": " << result.verdict();
        // Compared as a prefix because some findings go on with details, such as the rest after
        // "situação 302" or the schema error after the colon.
        EXPECT_EQ(result.findings.front().substr(0, c.finding.size()), c.finding) << c.what;
    }
}

// Our verification digests the signed element's subtree directly when the signature has the usual
// shape and leaves any other shape to xmlsec's whole verification; xmlsec1, on the same file, must
// agree with it on every change below, whichever way it went.
TEST_F(Authenticity, TheSignatureVerdictAgreesWithXmlsec1) {
    const std::string good = signedBy(*unsigned_, *signer_);
    const std::string signatureValue = between(good, "<SignatureValue>", "</SignatureValue>");
    std::string otherSignature = signatureValue;
    otherSignature[10] = otherSignature[10] == 'A' ? 'B' : 'A';
    // The Id attribute as written in the file, so the swap case can move it after versao.
    const std::string id = "Id=\"NFe" + *key_ + "\"";
    const std::string natOp = between(good, "<natOp>", "</natOp>");
    // Comments are dropped by canonicalisation, and attribute order, CDATA and character
    // references leave the canonical text unchanged, but an added space changes it; namespaces and
    // xml:lang on NFe enter the inclusive canonical form of infNFe, while the protocol and an
    // Object lie outside the signed element.
    const struct {
        const char* what;
        std::string xml;
        bool valid;
    } cases[] = {
        {"untouched", good, true},
        {"vProd changed", replacedOnce(good, "<vProd>", "<vProd>1"), false},
        {"signature value changed", replacedOnce(good, signatureValue, otherSignature), false},
        {"a comment inside the signed element", replacedOnce(good, "<ide>", "<ide><!-- visto -->"), true},
        {"a space inside the signed element", replacedOnce(good, "<ide>", "<ide> "), false},
        {"attributes in another order", replacedOnce(good, id + " versao=\"2.00\"", "versao=\"2.00\" " + id), true},
        {"text as CDATA and character references",
         replacedOnce(good, "<natOp>" + natOp, "<natOp><![CDATA[" + natOp.substr(0, 3) + "]]>&#" +
                                                   std::to_string(static_cast<int>(natOp[3])) + ";" + natOp.substr(4)),
         true},
        // Inclusive canonicalisation takes namespaces and xml: attributes in scope from above.
        {"a namespace declared above", replacedOnce(good, "<NFe ", "<NFe xmlns:x=\"urn:x\" "), false},
        {"xml:lang set above", replacedOnce(good, "<NFe ", "<NFe xml:lang=\"pt\" "), false},
        {"the protocol changed (not signed by the issuer)", replacedOnce(good, "<xMotivo>", "<xMotivo>X"), true},
        {"an Object in the signature (not signed)", replacedOnce(good, "</KeyInfo>", "</KeyInfo><Object>x</Object>"), true},
    };
    const fs::path file = *root_ / "agreement.xml";
    for (const auto& c : cases) {
        // The temporary stream is flushed and closed at the end of the statement, before xmlsec1
        // reads the file.
        std::ofstream(file, std::ios::binary) << c.xml;
        int status = -1;
        // Who issued the certificate is not the question here (the signer check looks at it).
        const std::string output =
            test_authority::run("xmlsec1 --verify --insecure --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe " +
                                    test_authority::shellQuoted(file) + " 2>&1",
                                &status);
        // Exit status 0 is xmlsec1's success, which must match the expected validity.
        EXPECT_EQ(status == 0, c.valid) << c.what << ": " << output;
        const nfe::SignatureCheck ours = nfe::verifyEnveloped(c.xml, "infNFe");
        EXPECT_EQ(ours.valid, c.valid) << c.what << ": " << ours.reason;
        // Every case keeps the Signature element, so ours must find one whether or not it
        // verifies.
        EXPECT_TRUE(ours.present) << c.what;
    }
}

// The readers take NFe/infNFe; a second infNFe anywhere else (the signed one copied aside, an
// altered one put where the reader looks) leaves no signature that can be trusted.
TEST_F(Authenticity, ASecondInfNFeAnywhereBreaksTheSignature) {
    const std::string good = signedBy(*unsigned_, *signer_);
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"inside the signed element", replacedOnce(good, "</prod>", "</prod><infNFe/>")},
        {"in the protocol, after the signature", replacedOnce(good, "</infProt>", "</infProt><infNFe/>")},
    };
    // Both placements must make the signature Invalid, with a verdict naming exactly one infNFe
    // element.
    for (const auto& c : cases) {
        const nfe::Authenticity result = nfe::checkAuthenticity(c.xml, kSchemas);
        EXPECT_EQ(result.signature, nfe::SignatureState::Invalid) << c.what << ": " << result.verdict();
        EXPECT_NE(result.verdict().find("exatamente um elemento infNFe"), std::string::npos) << c.what;
    }
}

TEST_F(Authenticity, EntitiesAreRefusedBeforeTheSignatureIsLookedAt) {
    // The entity would put back the value that was signed: nothing may expand it.
    const std::string good = signedBy(*unsigned_, *signer_);
    const std::string value = between(good, "<vProd>", "</vProd>");
    // The entity holds the original vProd value, so expanding it would rebuild exactly the signed
    // text and the signature would verify.
    std::string withEntity = "<!DOCTYPE nfeProc [<!ENTITY v \"" + value + "\">]>" +
                             replacedOnce(good, "<vProd>" + value + "</vProd>", "<vProd>&v;</vProd>");
    const nfe::Authenticity result = nfe::checkAuthenticity(withEntity, kSchemas);
    // Refused before verification, so the signature counts as Absent and the only finding names
    // the DOCTYPE.
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.signature, nfe::SignatureState::Absent);
    ASSERT_EQ(result.findings.size(), 1u) << result.verdict();
    EXPECT_NE(result.findings.front().find("DOCTYPE"), std::string::npos);
}

TEST_F(Authenticity, AnUnsignedFileSaysSoAndAMissingSchemaFolderIsNamedInTheVerdict) {
    // unsigned_ had any Signature cut out during setup, so no signature can be found.
    const nfe::Authenticity bare = nfe::checkAuthenticity(*unsigned_, kSchemas);
    EXPECT_EQ(bare.signature, nfe::SignatureState::Absent);
    EXPECT_EQ(bare.signatureText(), "ausente");
    ASSERT_FALSE(bare.findings.empty());
    EXPECT_EQ(bare.findings.front(), nfe::kNoSignatureFinding);

    // A folder under the test root that is never created; the other checks still pass and the
    // verdict says the schema went unchecked.
    const nfe::Authenticity noSchemas = nfe::checkAuthenticity(signedBy(*unsigned_, *signer_), *root_ / "sem-esquemas");
    EXPECT_TRUE(noSchemas.authentic());
    EXPECT_EQ(noSchemas.verdict(), "autêntica (esquema não verificado: pasta de esquemas não encontrada)");
}

}  // namespace
