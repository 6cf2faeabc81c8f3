// The distribution service and the recipient's events against the stand-in authority of a sample
// company: the walk from NSU 0 to 137, 656 on a repeated request, a summary that becomes the whole
// NF-e after 210210, and the other recipient events checked by xmlsec1 and xmllint.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "nfe/distribution.h"
#include "nfe/event_settings.h"
#include "nfe/recipient_event.h"
#include "tests/support/authority_stub.h"
#include "tests/support/shared_schemas.h"

namespace {

namespace fs = std::filesystem;
using test_authority::run;
using test_authority::shellQuoted;

// Shared schema folder used by xmllint and by the event batch schema.
const std::string kShared = NOTADESK_SHARED_DIR "/nfe-schemas";
// The sample company's CNPJ, which the stub names in its log lines.
constexpr const char* kCompanyCnpj = "47132865000175";

class DistributionStub : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() / ("dist-stub-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        // Writes the company with settings pointing at a stub authority on a free local port; each
        // test then starts its own Stub there.
        sample_ = new test_authority::SampleCompany(
            test_authority::writeSampleCompany(*root_, test_authority::urlFor(test_authority::freePort())));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*root_);
        delete sample_;
        delete root_;
    }

    // Read from the company settings each time, with the password the sample company was written
    // with.
    nfe::ClientCertificate certificate() const {
        const nfe::EventSettings settings = nfe::readEventSettings(sample_->company);
        return nfe::ClientCertificate::fromFolder(settings.certificateFolder, settings.certificateSerial, sample_->password);
    }
    // Distribution requests go to the stub's distribution URL and trust the stub's CA.
    static nfe::EventEndpoint endpointOf(const test_authority::Stub& stub) {
        return {stub.distributionUrl(), sample_->authority / "ca.pem"};
    }
    // Walks from lastNsu onward; the by-key and by-NSU requests below leave this field empty and
    // fill one of the last two instead.
    static nfe::DistRequest from(const std::string& lastNsu) { return {2, 35, kCompanyCnpj, lastNsu, "", ""}; }

    static std::string check(const std::string& xml, const std::string& command) {
        const fs::path file = *root_ / "check.xml";
        std::ofstream(file, std::ios::binary) << xml;
        int status = -1;
        const std::string out = run(command + " " + shellQuoted(file) + " 2>&1", &status);
        // An empty result means success, so a failure with no output is reported as "failed".
        return status == 0 ? "" : out.empty() ? "failed" : out;
    }
    static std::string xmllint(const std::string& xml, const std::string& schema) {
        return check(xml, "xmllint --noout --nonet --schema " + shellQuoted(kShared + "/" + schema));
    }
    // Unlike --insecure in the authenticity tests, this trusts only the stub's CA, so the signing
    // certificate's chain is checked too.
    static std::string xmlsecVerify(const std::string& xml, const std::string& idNode) {
        return check(xml, "xmlsec1 --verify --id-attr:Id http://www.portalfiscal.inf.br/nfe:" + idNode + " --trusted-pem " +
                              shellQuoted(sample_->authority / "ca.pem"));
    }

    static fs::path* root_;
    static test_authority::SampleCompany* sample_;
};
fs::path* DistributionStub::root_ = nullptr;
test_authority::SampleCompany* DistributionStub::sample_ = nullptr;

TEST_F(DistributionStub, SettingsPointAtTheStandInAndDefaultToTheNationalEnvironment) {
    const nfe::EventSettings settings = nfe::readEventSettings(sample_->company);
    EXPECT_NE(settings.distributionEndpointFor(2).url.find(test_authority::distributionPath()), std::string::npos);
    EXPECT_EQ(settings.distributionEndpointFor(2).authorityCaFile, settings.endpointFor(2).authorityCaFile);
    // A folder with no settings falls back to the public URLs: environment 1 production, 2
    // homologation.
    const nfe::EventSettings empty = nfe::readEventSettings(*root_ / "nada");
    EXPECT_EQ(empty.distributionEndpointFor(1).url, nfe::kProductionDistributionUrl);
    EXPECT_EQ(empty.distributionEndpointFor(2).url, nfe::kHomologationDistributionUrl);
}

TEST_F(DistributionStub, WalkFromZeroToTheEndThenARepeatIsRefused) {
    SKIP_WITHOUT_NFE_SCHEMAS("DistDFe_v1.01");
    // With a repeat window of 10000, an identical request right after the walk is refused.
    test_authority::Stub stub(sample_->authority, 135, 0, {"--repeat-window-ms", "10000"});
    const auto certificate = this->certificate();
    std::vector<nfe::DistDocument> documents;
    std::string lastNsu = "0";
    nfe::DistAnswer answer;
    // Ten rounds bound the loop if the stub never reports nothing new.
    for (int round = 0; round < 10; ++round) {
        answer = nfe::askDistribution(endpointOf(stub), certificate, from(lastNsu));
        EXPECT_TRUE(answer.skipped.empty());
        if (round == 0) {
            const auto start = answer.wholeAnswer.find("<retDistDFeInt");
            // 16 is the length of "</retDistDFeInt>", so the cut ends after the closing tag and
            // xmllint sees only the answer element.
            const auto end = answer.wholeAnswer.find("</retDistDFeInt>") + 16;
            EXPECT_EQ(xmllint(answer.wholeAnswer.substr(start, end - start), "DistDFe_v1.01/retDistDFeInt_v1.01.xsd"), "");
        }
        for (auto& document : answer.documents) documents.push_back(std::move(document));
        lastNsu = answer.lastNsu;
        // Any status but documents found ends the walk; the expected end is nothing new.
        if (answer.status != nfe::kDistDocumentsFound) break;
    }
    EXPECT_EQ(answer.status, nfe::kDistNothingNew) << answer.reason;
    // The stand-in answers what the shared XSD says the service answers.
    const auto start = answer.wholeAnswer.find("<retDistDFeInt");
    const auto end = answer.wholeAnswer.find("</retDistDFeInt>") + 16;
    EXPECT_EQ(xmllint(answer.wholeAnswer.substr(start, end - start), "DistDFe_v1.01/retDistDFeInt_v1.01.xsd"), "");
    EXPECT_EQ(answer.reason, "Nenhum documento localizado");
    ASSERT_EQ(documents.size(), 7u) << "every demo NF-e of the company but the one changed after signing";
    std::set<std::string> keys;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto& document = documents[i];
        // NSUs run 1 to 7 in order, padded by distNsu to the 15-digit form seen in lastNsu.
        EXPECT_EQ(document.nsu, nfe::distNsu(std::to_string(i + 1)));
        EXPECT_EQ(document.kind, nfe::DistDocKind::Summary);
        EXPECT_EQ(document.situation, 1);
        EXPECT_EQ(document.accessKey.size(), 44u);
        EXPECT_FALSE(document.issuerName.empty());
        EXPECT_FALSE(document.totalValue.empty());
        keys.insert(document.accessKey);
        EXPECT_EQ(xmllint(document.xml, "DistDFe_v1.01/resNFe_v1.01.xsd"), "") << document.xml;
    }
    // The set drops duplicates, so equal sizes mean every key is distinct.
    EXPECT_EQ(keys.size(), documents.size());
    EXPECT_EQ(answer.lastNsu, "000000000000007");
    EXPECT_EQ(answer.maxNsu, "000000000000007");
    // The stub logs each request: from 0 it answered 138 with 7 documents, from 7 it answered 137
    // with none.
    EXPECT_EQ(stub.nextLine(), "distribuicao cnpj=47132865000175 consulta=ultNSU:000000000000000 esquema=ok resposta=138 "
                               "documentos=7 ultNSU=7 maxNSU=7");
    EXPECT_EQ(stub.nextLine(), "distribuicao cnpj=47132865000175 consulta=ultNSU:000000000000007 esquema=ok resposta=137 "
                               "documentos=0 ultNSU=7 maxNSU=7");

    // The same request again at once: too many requests, said and nothing handed over.
    const nfe::DistAnswer again = nfe::askDistribution(endpointOf(stub), certificate, from(lastNsu));
    // Within the repeat window the stub answers 656 and hands nothing over.
    EXPECT_EQ(again.status, nfe::kDistTooManyRequests);
    EXPECT_EQ(again.reason, "Rejeicao: Consumo Indevido");
    EXPECT_TRUE(again.documents.empty());
    EXPECT_NE(stub.nextLine().find(" resposta=656 "), std::string::npos);
    // Another company's CNPJ has nothing queued.
    nfe::DistRequest stranger = from("0");
    stranger.cnpj = "11222333000181";
    EXPECT_EQ(nfe::askDistribution(endpointOf(stub), certificate, stranger).status, nfe::kDistNothingNew);
}

TEST_F(DistributionStub, ASummaryBecomesTheWholeNfeAfterAwareness) {
    SKIP_WITHOUT_NFE_SCHEMAS("DistDFe_v1.01");
    // No repeat window here, so the follow-up queries aren't refused.
    test_authority::Stub stub(sample_->authority, 135);
    const auto certificate = this->certificate();
    const nfe::DistAnswer first = nfe::askDistribution(endpointOf(stub), certificate, from("0"));
    ASSERT_GE(first.documents.size(), 2u);
    // The second summary gets the awareness and the first the two other events, so only one whole
    // NF-e should be released.
    const std::string key = first.documents[1].accessKey;
    const std::string otherKey = first.documents[0].accessKey;
    // Consumes the distribution log line so the reads below see the event lines.
    stub.nextLine();

    const struct {
        int type;
        const char* justification;
        // References to key and otherKey, which outlive the array.
        const std::string& key;
    } events[] = {
        {nfe::kEventUnknownOperation, "", otherKey},
        {nfe::kEventOperationNotDone, "Mercadoria devolvida na portaria", otherKey},
        {nfe::kEventAwareness, "", key},
    };
    for (const auto& e : events) {
        nfe::EventRequest request{kCompanyCnpj, e.key, 2, e.type, 1, 1, e.justification, ""};
        nfe::EventEndpoint endpoint{stub.url(), sample_->authority / "ca.pem"};
        endpoint.batchSchema = kShared + "/Evento_ManifestaDest_PL_v1.01/envConfRecebto_v1.00.xsd";
        const nfe::EventAnswer answer = nfe::sendRecipientEvent(endpoint, certificate, request);
        EXPECT_EQ(answer.eventStatus, 135) << e.type;
        EXPECT_EQ(stub.nextLine(), "chave=" + e.key + " evento=" + std::to_string(e.type) +
                                       " tpAmb=2 assinatura=sim esquema=ok resposta=135");
        // The signed event must verify against the stub's CA, and both the sent event and the
        // returned record must follow the shared schemas.
        EXPECT_EQ(xmlsecVerify(answer.signedEventXml, "infEvento"), "") << e.type;
        EXPECT_EQ(xmllint(answer.signedEventXml, "Evento_ManifestaDest_PL_v1.01/envConfRecebto_v1.00.xsd"), "") << e.type;
        EXPECT_EQ(xmllint(answer.eventRecordXml, "Evento_ManifestaDest_PL_v1.01/procConfRecebtoNFe_v1.00.xsd"), "") << e.type;
    }

    // Only the awareness released a whole NF-e: it comes next in the queue, signed as issued.
    const nfe::DistAnswer next = nfe::askDistribution(endpointOf(stub), certificate, from(first.lastNsu));
    ASSERT_EQ(next.status, nfe::kDistDocumentsFound) << next.reason;
    ASSERT_EQ(next.documents.size(), 1u);
    const nfe::DistDocument& whole = next.documents[0];
    EXPECT_EQ(whole.kind, nfe::DistDocKind::WholeNfe);
    EXPECT_EQ(whole.accessKey, key);
    // The whole NF-e takes the NSU after the summaries, 8 when there were 7.
    EXPECT_EQ(whole.nsu, nfe::distNsu(std::to_string(first.documents.size() + 1)));
    EXPECT_EQ(whole.issuerCnpj, first.documents[1].issuerCnpj);
    EXPECT_EQ(whole.totalValue, first.documents[1].totalValue);
    EXPECT_EQ(whole.situation, 1);
    EXPECT_EQ(whole.schema, "procNFe_v2.00.xsd");
    EXPECT_EQ(xmlsecVerify(whole.xml, "infNFe"), "");
    EXPECT_EQ(xmllint(whole.xml, "PL_006u/procNFe_v2.00.xsd"), "");

    // Asked by its key, the service now hands the whole NF-e; the other key still its summary.
    nfe::DistRequest byKey{2, 0, kCompanyCnpj, "", "", key};
    const nfe::DistAnswer keyed = nfe::askDistribution(endpointOf(stub), certificate, byKey);
    ASSERT_EQ(keyed.documents.size(), 1u);
    EXPECT_EQ(keyed.documents[0].kind, nfe::DistDocKind::WholeNfe);
    byKey.accessKey = otherKey;
    EXPECT_EQ(nfe::askDistribution(endpointOf(stub), certificate, byKey).documents.at(0).kind, nfe::DistDocKind::Summary);
    // NSU 1 is the first summary, which was otherKey's.
    nfe::DistRequest byNsu{2, 0, kCompanyCnpj, "", "1", ""};
    EXPECT_EQ(nfe::askDistribution(endpointOf(stub), certificate, byNsu).documents.at(0).accessKey, otherKey);
}

TEST_F(DistributionStub, OperationNotDoneNeedsItsJustificationBeforeSending) {
    SKIP_WITHOUT_NFE_SCHEMAS("DistDFe_v1.01");
    test_authority::Stub stub(sample_->authority, 135);
    // Length is counted in characters: "não recebemos!" is 14 characters though its ã takes two
    // bytes in UTF-8, and it is refused.
    const struct {
        std::string justification;
        bool sent;
    } cases[] = {
        {"", false},
        {"curta demais!!", false},                 // 14 characters
        {"não recebemos!", false},                  // 14 characters, accented
        {"não recebemos!!", true},                  // 15
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
    };
    for (const auto& c : cases) {
        nfe::EventRequest request{kCompanyCnpj, "35240611222333000181550010000123451876543213", 2,
                                  nfe::kEventOperationNotDone, 1, 1, c.justification, ""};
        try {
            // The length check runs before sending, so a bad justification throws EventError and
            // the stub gets no request.
            nfe::sendRecipientEvent({stub.url(), sample_->authority / "ca.pem"}, certificate(), request);
            EXPECT_TRUE(c.sent) << c.justification;
            // 210240 is the event code the stub logs for kEventOperationNotDone.
            EXPECT_NE(stub.nextLine().find("evento=210240 tpAmb=2 assinatura=sim esquema=ok resposta=135"), std::string::npos);
        } catch (const nfe::EventError& error) {
            EXPECT_FALSE(c.sent) << c.justification << ": " << error.what();
            EXPECT_STREQ(error.what(), "A justificativa do evento deve ter de 15 a 255 caracteres.");
            // An empty line means the stub logged nothing for this request.
            EXPECT_EQ(stub.nextLine(300), "") << "nothing reached the authority";
        }
    }
}

}  // namespace
