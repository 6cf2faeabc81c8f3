// The recipient's event: the message, its signature (checked by the xmlsec1 command and xmllint
// with the shared XSDs), the certificate folder, and the round trip to the stand-in authority.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

#include "nfe/event_settings.h"
#include "nfe/signer_certificate.h"
#include "nfe/recipient_event.h"
#include "nfe/xml_signature.h"
#include "tests/support/authority_stub.h"
#include "tests/support/shared_schemas.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;
using test_authority::shellQuoted;
using test_authority::run;

// Folder of the recipient-event XSDs; xmllint joins a schema file name to it. kKey and kCnpj fill
// the example request, and kKey is also matched against the stub's log line.
const std::string kSchemas = NOTADESK_SHARED_DIR "/nfe-schemas/Evento_ManifestaDest_PL_v1.01";
constexpr const char* kKey = "35240611222333000181550010000123451876543213";
constexpr const char* kCnpj = "44555666000181";

// Fixes every field that shows up in the built batch, so the confirmation test can compare it byte
// for byte. The fields left unset keep EventRequest's defaults, which the expected batch shows as
// tpEvento 210200 and nSeqEvento 1.
nfe::EventRequest exampleRequest() {
    nfe::EventRequest request;
    request.cnpj = kCnpj;
    request.accessKey = kKey;
    request.environment = 2;
    request.lotNumber = 202406180001LL;
    request.timestamp = "2024-06-18T10:15:30-03:00";
    return request;
}

// Writes in binary mode so no newline translation alters the signed text. The stream is a
// temporary that closes at the end of the statement, so the file is complete before any command
// reads it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Two sample companies, each with its own test CA: B's certificates are strangers to A's stub.
class RecipientEvent : public ::testing::Test {
protected:
    // Runs once before the first RecipientEvent test, and the objects it creates are shared by all
    // of them. The process id in the folder name keeps concurrent runs apart, and remove_all
    // clears what a run with the same id left behind. Both companies point at one URL on a single
    // free port; tests that talk to a stub replace it with stub.url().
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() / ("event-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        port_ = test_authority::freePort();
        a_ = new test_authority::SampleCompany(test_authority::writeSampleCompany(*root_ / "a", test_authority::urlFor(port_)));
        b_ = new test_authority::SampleCompany(test_authority::writeSampleCompany(*root_ / "b", test_authority::urlFor(port_)));
    }
    // The folder is removed while root_ still exists, and the pointer is deleted only afterwards.
    static void TearDownTestSuite() {
        fs::remove_all(*root_);
        delete a_;
        delete b_;
        delete root_;
    }

    // Takes the folder and serial from the company's settings and the password from the sample, so
    // every signing test also goes through readEventSettings and fromFolder.
    static nfe::ClientCertificate certificateOf(const test_authority::SampleCompany& sample) {
        const nfe::EventSettings settings = nfe::readEventSettings(sample.company);
        return nfe::ClientCertificate::fromFolder(settings.certificateFolder, settings.certificateSerial, sample.password);
    }
    // All helpers share one scratch folder and fixed file names such as signed.xml and check.xml,
    // so each call overwrites the previous file.
    static fs::path scratch(const std::string& name) {
        const fs::path dir = *root_ / "scratch";
        fs::create_directories(dir);
        return dir / name;
    }
    // xmlsec1 --verify on the standalone message, trusting the test CA that issued the signer.
    static std::string xmlsecVerify(const std::string& xml, const test_authority::SampleCompany& sample, int* status) {
        const fs::path file = scratch("signed.xml");
        writeFile(file, xml);
        // --id-attr declares Id on infEvento in the NF-e namespace as an ID attribute, which lets
        // the signature's "#ID…" reference resolve. 2>&1 puts the tool's messages into the
        // returned text, and status gets the exit code.
        return run("xmlsec1 --verify --id-attr:Id http://www.portalfiscal.inf.br/nfe:infEvento --trusted-pem " +
                       shellQuoted(sample.authority / "ca.pem") + " " + shellQuoted(file) + " 2>&1",
                   status);
    }
    // With --noout xmllint prints only problems, and a non-zero status means the file broke the
    // schema.
    static std::string xmllint(const std::string& xml, const std::string& schema, int* status) {
        const fs::path file = scratch("check.xml");
        writeFile(file, xml);
        return run("xmllint --noout --schema " + shellQuoted(kSchemas + "/" + schema) + " " + shellQuoted(file) + " 2>&1", status);
    }

    static fs::path* root_;
    static int port_;
    static test_authority::SampleCompany* a_;
    static test_authority::SampleCompany* b_;
};
// Out-of-class definitions of the shared state; each stays null or 0 until SetUpTestSuite fills
// it.
fs::path* RecipientEvent::root_ = nullptr;
int RecipientEvent::port_ = 0;
test_authority::SampleCompany* RecipientEvent::a_ = nullptr;
test_authority::SampleCompany* RecipientEvent::b_ = nullptr;

// The whole batch must match exactly, with no whitespace and no XML declaration. The Id is "ID",
// then tpEvento 210200, then kKey, then the two-digit sequence 01.
TEST(EventMessage, BuildsTheConfirmationFieldForField) {
    const std::string batch = nfe::buildEventBatch(exampleRequest());
    EXPECT_EQ(batch,
              "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>202406180001</idLote>"
              "<evento versao=\"1.00\"><infEvento Id=\"ID2102003524061122233300018155001000012345187654321301\">"
              "<cOrgao>91</cOrgao><tpAmb>2</tpAmb><CNPJ>44555666000181</CNPJ>"
              "<chNFe>35240611222333000181550010000123451876543213</chNFe><dhEvento>2024-06-18T10:15:30-03:00</dhEvento>"
              "<tpEvento>210200</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
              "<detEvento versao=\"1.00\"><descEvento>Confirmacao da Operacao</descEvento></detEvento></infEvento>"
              "</evento></envEvento>");
}

// The regex allows only whole-hour offsets. When the timestamp is cleared, buildEventBatch fills
// in the current time. Only the first 13 characters, date and hour, are compared, so seconds
// passing between the two calls do not matter.
TEST(EventMessage, NowCarriesTheLocalOffsetInWholeHours) {
    EXPECT_TRUE(std::regex_match(nfe::currentTimestamp(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d\d:00)")))
        << nfe::currentTimestamp();
    nfe::EventRequest request = exampleRequest();
    request.timestamp.clear();
    EXPECT_NE(nfe::buildEventBatch(request).find("<dhEvento>" + nfe::currentTimestamp().substr(0, 13)), std::string::npos);
}

// Each row breaks one field of a valid request, and buildEventBatch must throw EventError with the
// given Portuguese text. A key holding "../", a punctuated CNPJ, environment 3, sequence 0, a
// 16-digit lot, lot 0, a "Z" time, an unknown event type and a five-letter justification are all
// refused.
TEST(EventMessage, RefusesFieldsTheServiceWouldReject) {
    struct Case {
        const char* what;
        void (*change)(nfe::EventRequest&);
        const char* message;
    };
    const Case cases[] = {
        {"short key", [](nfe::EventRequest& r) { r.accessKey.pop_back(); }, "Chave de acesso inválida"},
        {"key with a path", [](nfe::EventRequest& r) { r.accessKey = "12345../../x"; }, "Chave de acesso inválida"},
        {"punctuated CNPJ", [](nfe::EventRequest& r) { r.cnpj = "44.555.666/0001-81"; }, "CNPJ/CPF do autor"},
        {"environment 3", [](nfe::EventRequest& r) { r.environment = 3; }, "Ambiente do evento"},
        {"sequence 0", [](nfe::EventRequest& r) { r.sequence = 0; }, "sequência"},
        {"lot of 16 digits", [](nfe::EventRequest& r) { r.lotNumber = 1000000000000000LL; }, "lote"},
        {"lot 0", [](nfe::EventRequest& r) { r.lotNumber = 0; }, "lote"},
        {"Z time", [](nfe::EventRequest& r) { r.timestamp = "2024-06-18T10:15:30Z"; }, "Data e hora"},
        {"unknown event", [](nfe::EventRequest& r) { r.eventType = 110111; }, "Tipo de evento"},
        {"short justification", [](nfe::EventRequest& r) { r.eventType = nfe::kEventOperationNotDone; r.justification = "curta"; }, "justificativa"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so exactly one field differs from the accepted example.
        nfe::EventRequest request = exampleRequest();
        c.change(request);
        try {
            nfe::buildEventBatch(request);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const nfe::EventError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

// An 11-digit author goes out as CPF instead of CNPJ. The justification's <, > and & are escaped,
// and the Id begins with the chosen event type.
TEST(EventMessage, CpfAuthorAndJustificationEscaped) {
    nfe::EventRequest request = exampleRequest();
    request.cnpj = "12345678909";
    request.eventType = nfe::kEventOperationNotDone;
    request.justification = "Mercadoria <devolvida> & recusada";
    const std::string batch = nfe::buildEventBatch(request);
    EXPECT_NE(batch.find("<CPF>12345678909</CPF>"), std::string::npos);
    EXPECT_NE(batch.find("<xJust>Mercadoria &lt;devolvida&gt; &amp; recusada</xJust>"), std::string::npos);
    EXPECT_NE(batch.find("Id=\"ID210240"), std::string::npos);
}

// soapEnvelope starts with the XML declaration, wraps the message in nfeDadosMsg with the service
// namespace inside a SOAP 1.2 Body, and adds no Header. soapMessageContent returns the inner
// message, or empty text for input that is not such an envelope.
TEST(EventMessage, EnvelopeAndMessageCutBackOut) {
    const std::string envelope = nfe::soapEnvelope("<envEvento/>");
    EXPECT_EQ(envelope.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope ", 0), 0u);
    EXPECT_NE(envelope.find("<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">"
                            "<envEvento/></nfeDadosMsg></soap12:Body>"),
              std::string::npos);
    EXPECT_EQ(envelope.find("Header"), std::string::npos);
    EXPECT_EQ(nfe::soapMessageContent(envelope), "<envEvento/>");
    EXPECT_EQ(nfe::soapMessageContent("<x/>"), "");
}

// batchStatus comes from the outer cStat (128), and eventStatus, protocol, time and reason come
// from retEvento's infEvento. answerXml is retEvento cut out with the NF-e namespace added, so it
// stands alone as a document.
TEST(EventAnswerParse, ReadsStatusProtocolAndTheEventXml) {
    const std::string answer =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">"
        "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>202406180001</idLote>"
        "<tpAmb>2</tpAmb><verAplic>AN_1.0.0</verAplic><cOrgao>91</cOrgao><cStat>128</cStat>"
        "<xMotivo>Lote de evento processado</xMotivo><retEvento versao=\"1.00\"><infEvento Id=\"ID891240000012345\">"
        "<tpAmb>2</tpAmb><verAplic>AN_1.0.0</verAplic><cOrgao>91</cOrgao><cStat>135</cStat>"
        "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>35240611222333000181550010000123451876543213</chNFe>"
        "<tpEvento>210200</tpEvento><xEvento>Confirmacao da Operacao</xEvento><nSeqEvento>1</nSeqEvento>"
        "<CNPJDest>44555666000181</CNPJDest><dhRegEvento>2024-06-18T10:15:32-03:00</dhRegEvento>"
        "<nProt>891240000012345</nProt></infEvento></retEvento></retEnvEvento></nfeResultMsg></soap:Body></soap:Envelope>";
    const nfe::EventAnswer parsed = nfe::parseEventAnswer(answer);
    EXPECT_EQ(parsed.batchStatus, 128);
    EXPECT_EQ(parsed.eventStatus, 135);
    EXPECT_EQ(parsed.environment, 2);
    EXPECT_EQ(parsed.protocol, "891240000012345");
    EXPECT_EQ(parsed.registeredAt, "2024-06-18T10:15:32-03:00");
    EXPECT_EQ(parsed.reason, "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(parsed.answerXml.rfind("<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">", 0), 0u)
        << parsed.answerXml;
}

// A refused batch must report its code and reason, a SOAP Fault its Text, non-XML must read as
// malformed, and a batch with no retEvento is an error too.
TEST(EventAnswerParse, RefusedBatchFaultAndGarbageAreErrors) {
    const struct {
        const char* answer;
        const char* message;
    } cases[] = {
        {"<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>656</cStat><xMotivo>Consumo indevido</xMotivo></retEnvEvento>",
         "recusou o lote: 656 - Consumo indevido"},
        {"<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault><e:Reason><e:Text>Servidor ocupado</e:Text>"
         "</e:Reason></e:Fault></e:Body></e:Envelope>",
         "falha: Servidor ocupado"},
        {"<html>Service Unavailable", "malformada"},
        {"<retEnvEvento><cStat>128</cStat></retEnvEvento>", "sem retEvento"},
    };
    for (const auto& c : cases) {
        try {
            nfe::parseEventAnswer(c.answer);
            ADD_FAILURE() << c.answer;
        } catch (const nfe::EventError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SignatureCheck, TheWireExampleVerifiesAndATamperedCopyDoesNot) {
    // The exact wire example of the event format notes, signed by a tool we did not write.
    const std::string notes = store::readWholeFile(NOTADESK_SHARED_DIR "/formats/nfe-event.md");
    // The notes are found by a fragment of their SignatureValue; the search then goes back to the
    // start of that envelope line, and the envelope ends at the next newline.
    const auto signedAt = notes.find("<SignatureValue>e4DSPT");
    ASSERT_NE(signedAt, std::string::npos);
    const auto start = notes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope", signedAt);
    ASSERT_NE(start, std::string::npos);
    const std::string envelope = notes.substr(start, notes.find('\n', start) - start);
    const std::string message = nfe::soapMessageContent(envelope);
    // The check reports validity, whether a Signature was found, the referenced Id, the signer's
    // subject and the signer certificate as DER for certificateFacts.
    const nfe::SignatureCheck good = nfe::verifyEnveloped(message, "infEvento");
    EXPECT_TRUE(good.valid) << good.reason;
    EXPECT_TRUE(good.present);
    EXPECT_EQ(good.signedId, "ID2102003524061122233300018155001000012345187654321301");
    EXPECT_NE(good.signerSubject.find("44555666000181"), std::string::npos);
    // That certificate names its holder only at the end of its common name.
    const auto facts = nfe::certificateFacts(good.signerCertificateDer);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->cnpj, "44555666000181");
    EXPECT_TRUE(facts->validAt(1800000000));  // 2027-01-15
    EXPECT_FALSE(facts->validAt(1718000000));  // 2024-06-10, before it was issued
    // Bytes that are not a certificate give an empty result rather than an exception.
    EXPECT_FALSE(nfe::certificateFacts("not a certificate"));

    // present is expected true only for the changed digit and the redirected reference. A document
    // with a DOCTYPE reports present false even though its Signature is still in it.
    const struct {
        const char* what;
        std::string xml;
        const char* reason;
    } bad[] = {
        {"changed key digit", std::regex_replace(message, std::regex("<chNFe>3524"), "<chNFe>3525"), "não confere"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + message, "DOCTYPE"},
        {"reference elsewhere", std::regex_replace(message, std::regex("URI=\"#ID"), "URI=\"#XX"), "não se refere"},
        {"signature removed", std::regex_replace(message, std::regex("<Signature .*</Signature>"), ""), "não encontrada"},
        {"not xml", "<envEvento", "malformado"},
    };
    for (const auto& c : bad) {
        const nfe::SignatureCheck check = nfe::verifyEnveloped(c.xml, "infEvento");
        EXPECT_FALSE(check.valid) << c.what;
        EXPECT_EQ(check.present, std::string(c.what) == "changed key digit" || std::string(c.what) == "reference elsewhere")
            << c.what;
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.what << ": " << check.reason;
    }
}

TEST_F(RecipientEvent, SignedEventMatchesTheKnownDigestAndPassesXmlsecAndTheSchema) {
    SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01");
    // Signs the same example with company A's certificate, so the canonical infEvento, and with it
    // the digest, must equal the one in the format notes.
    const std::string signedBatch = nfe::signEventBatch(nfe::buildEventBatch(exampleRequest()), certificateOf(*a_));
    // The canonical infEvento of the example digests to the value of the format notes.
    EXPECT_NE(signedBatch.find("<DigestValue>RUzaNvx+y+fP3MZermTZwWB8P6o=</DigestValue>"), std::string::npos);
    EXPECT_NE(signedBatch.find("</infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                               "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                               "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"),
              std::string::npos)
        << signedBatch;
    EXPECT_EQ(signedBatch.find('\n'), std::string::npos);
    // The batch carries no declaration because soapEnvelope writes its own at the start.
    EXPECT_EQ(signedBatch.find("<?xml"), std::string::npos);
    // Counts X509Certificate elements one by one; the search resumes one character after each hit.
    std::size_t certificates = 0;
    for (auto at = signedBatch.find("<X509Certificate>"); at != std::string::npos; at = signedBatch.find("<X509Certificate>", at + 1))
        ++certificates;
    EXPECT_EQ(certificates, 1u) << "the PKCS#12 file also holds the CA; only the signer goes in";

    int status = -1;
    const std::string verified = xmlsecVerify(signedBatch, *a_, &status);
    EXPECT_EQ(status, 0) << verified;
    EXPECT_NE(verified.find("OK"), std::string::npos) << verified;
    const std::string schema = xmllint(signedBatch, "envConfRecebto_v1.00.xsd", &status);
    EXPECT_EQ(status, 0) << schema;
    const nfe::SignatureCheck ours = nfe::verifyEnveloped(signedBatch, "infEvento");
    EXPECT_TRUE(ours.valid) << ours.reason;
    // The sample certificate carries the CNPJ as ICP-Brasil does, in its alternative name.
    const auto facts = nfe::certificateFacts(ours.signerCertificateDer);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->cnpj, "47132865000175");
    EXPECT_TRUE(facts->validAt(std::time(nullptr)));

    // xmlsec1 does not take a copy whose signed content changed.
    const std::string tampered = std::regex_replace(signedBatch, std::regex("<tpAmb>2</tpAmb>"), "<tpAmb>1</tpAmb>");
    xmlsecVerify(tampered, *a_, &status);
    EXPECT_NE(status, 0);
}

TEST_F(RecipientEvent, CertificateFoundBySerialInAnySpellingAndLegacyFilesOpen) {
    const nfe::EventSettings settings = nfe::readEventSettings(a_->company);
    std::string spaced;
    // Rewrites the serial as lowercase colon-separated pairs with "00" in front. For example,
    // "1A2B" is passed as "001a:2b", and fromFolder must still find it; serialHex then returns the
    // plain form.
    for (std::size_t i = 0; i < a_->serial.size(); i += 2) spaced += (i ? ":" : "") + a_->serial.substr(i, 2);
    for (char& c : spaced) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = nfe::ClientCertificate::fromFolder(settings.certificateFolder, "00" + spaced, a_->password);
    EXPECT_EQ(found.serialHex(), a_->serial);
    EXPECT_NE(found.subject().find("47132865000175"), std::string::npos) << found.subject();

    // The same certificate re-exported with RC2-40 / 3DES, as older issuers ship them, among
    // another company's file with another password.
    const fs::path folder = scratch("legacy");
    fs::create_directories(folder);
    const fs::path modern = a_->company / "certificados" / "47132865000175.pfx";
    // Company B's file, which A's password cannot open, is copied in under another name, so
    // fromFolder has to pass over it.
    fs::copy_file(b_->company / "certificados" / "47132865000175.pfx", folder / "A-outra.PFX", fs::copy_options::overwrite_existing);
    int status = -1;
    // Exports A's certificate and key to PEM, then re-exports them with -legacy. -passin and
    // -passout env:P read the password from the variable P. The PEM with the unprotected key is
    // deleted before the status check.
    const std::string out = run("P='" + a_->password + "'; export P; openssl pkcs12 -in " + shellQuoted(modern) +
                                    " -passin env:P -nodes -out " + shellQuoted(folder / "all.pem") +
                                    " && openssl pkcs12 -export -legacy -in " + shellQuoted(folder / "all.pem") +
                                    " -passout env:P -out " + shellQuoted(folder / "legado.p12") + " 2>&1",
                                &status);
    fs::remove(folder / "all.pem");
    ASSERT_EQ(status, 0) << out;
    // Confirms the new file really uses the RC2 cipher before fromFolder is asked to open it.
    ASSERT_NE(run("openssl pkcs12 -info -noout -legacy -passin pass:" + a_->password + " -in " + shellQuoted(folder / "legado.p12") + " 2>&1")
                  .find("RC2"),
              std::string::npos);
    const auto legacy = nfe::ClientCertificate::fromFolder(folder, a_->serial, a_->password);
    EXPECT_EQ(legacy.serialHex(), a_->serial);
    // The legacy file must yield the same certificate bytes as the modern one.
    EXPECT_EQ(legacy.certificateDer(), found.certificateDer());
}

TEST_F(RecipientEvent, CertificateErrorsArePortuguese) {
    const nfe::EventSettings settings = nfe::readEventSettings(a_->company);
    // A wrong password throws CertificatePasswordError. The loop's rows below need it to be
    // catchable as EventError as well.
    EXPECT_THROW(nfe::ClientCertificate::fromFolder(settings.certificateFolder, a_->serial, "x"),
                 nfe::CertificatePasswordError);
    const struct {
        fs::path folder;
        std::string serial;
        std::string password;
        const char* message;
    } cases[] = {
        {settings.certificateFolder, a_->serial, "senha-errada", "Senha do certificado digital incorreta."},
        {settings.certificateFolder, a_->serial, "", "Senha do certificado digital incorreta."},
        {settings.certificateFolder, "0BADC0DE", a_->password, "não encontrado na pasta"},
        {settings.certificateFolder, "", a_->password, "Número de série do certificado digital não informado."},
        {*root_ / "nao-existe", a_->serial, a_->password, "Pasta de certificados digitais não encontrada"},
    };
    // Every certificate error must give its Portuguese text and must never contain the real
    // password.
    for (const auto& c : cases) {
        try {
            nfe::ClientCertificate::fromFolder(c.folder, c.serial, c.password);
            ADD_FAILURE() << c.message;
        } catch (const nfe::EventError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find(a_->password), std::string::npos);
        }
    }
}

// Settings read from company A give its serial, the "certificados" folder, the stub URL for
// environment 2 and an absolute CA path. A folder with no settings gives the defaults: disabled,
// the national URLs and an empty CA file.
TEST_F(RecipientEvent, SettingsComeFromTheCompanyIni) {
    const nfe::EventSettings settings = nfe::readEventSettings(a_->company);
    EXPECT_TRUE(settings.enabled());
    EXPECT_EQ(settings.certificateSerial, a_->serial);
    EXPECT_EQ(settings.certificateFolder, a_->company / "certificados");
    EXPECT_EQ(settings.endpointFor(2).url, test_authority::urlFor(port_));
    EXPECT_EQ(settings.endpointFor(2).authorityCaFile, fs::absolute(a_->authority / "ca.pem"));
    // Defaults: the national environment, trusted through the system's CAs.
    const nfe::EventSettings empty = nfe::readEventSettings(*root_ / "nada");
    EXPECT_FALSE(empty.enabled());
    EXPECT_EQ(empty.endpointFor(1).url, nfe::kProductionEventUrl);
    EXPECT_EQ(empty.endpointFor(2).url, nfe::kHomologationEventUrl);
    EXPECT_TRUE(empty.endpointFor(1).authorityCaFile.empty());
}

TEST_F(RecipientEvent, TheStubAnswersAsToldAndSeesAValidSignedEvent) {
    SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01");
    const nfe::ClientCertificate certificate = certificateOf(*a_);
    const nfe::EventSettings settings = nfe::readEventSettings(a_->company);
    // For each answer the stub is told to give, one event is sent. The stub's log line shows what
    // it received: key, event, tpAmb, whether a signature was present and whether the schema
    // passed.
    for (int told : {135, 136, 573}) {
        test_authority::Stub stub(a_->authority, told);
        nfe::EventRequest request = exampleRequest();
        request.cnpj = "47132865000175";
        // With the timestamp cleared the send fills in the current time, which answer.timestamp
        // reports and the signed event must contain.
        request.timestamp.clear();
        request.lotNumber = 7;
        nfe::EventEndpoint endpoint = settings.endpointFor(2);
        endpoint.url = stub.url();
        const nfe::EventAnswer answer = nfe::sendRecipientEvent(endpoint, certificate, request);
        EXPECT_EQ(stub.nextLine(),
                  "chave=" + std::string(kKey) + " evento=210200 tpAmb=2 assinatura=sim esquema=ok resposta=" +
                      std::to_string(told));
        EXPECT_EQ(answer.batchStatus, 128);
        EXPECT_EQ(answer.eventStatus, told);
        EXPECT_EQ(answer.environment, 2);
        // A protocol of 15 characters comes back for 135 and 136 and none for 573. registeredAt
        // has the 25 characters of a form like 2024-06-18T10:15:32-03:00.
        EXPECT_EQ(answer.protocol.size(), told == 573 ? 0u : 15u) << answer.protocol;
        EXPECT_EQ(answer.registeredAt.size(), 25u) << answer.registeredAt;
        EXPECT_NE(answer.signedEventXml.find("<idLote>7</idLote>"), std::string::npos);
        EXPECT_NE(answer.signedEventXml.find("<dhEvento>" + answer.timestamp + "</dhEvento>"), std::string::npos);
        if (told == 135) {
            // The stub's answer and the legal record are what the XSDs say they are.
            int status = -1;
            const auto from = answer.wholeAnswer.find("<retEnvEvento");
            // 15 is the length of "</retEnvEvento>", so the cut ends after the closing tag.
            const auto to = answer.wholeAnswer.find("</retEnvEvento>") + 15;
            const std::string answerCheck = xmllint(answer.wholeAnswer.substr(from, to - from), "retEnvConfRecebto_v1.00.xsd", &status);
            EXPECT_EQ(status, 0) << answerCheck;
            const std::string record = answer.eventRecordXml;
            const std::string recordCheck = xmllint(record, "procConfRecebtoNFe_v1.00.xsd", &status);
            EXPECT_EQ(status, 0) << recordCheck;
            // The legal record must still pass xmlsec1 with A's CA, so building it must not change
            // the signed bytes.
            xmlsecVerify(record, *a_, &status);
            EXPECT_EQ(status, 0) << "the legal record keeps the signature valid";
        }
    }
}

TEST_F(RecipientEvent, ProductionSendsTpAmb1AfterTheSchemaCheck) {
    SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01");
    test_authority::Stub stub(a_->authority, 135);
    nfe::EventRequest request = exampleRequest();
    request.environment = 1;
    // Environment 1 with batchSchema set checks the batch against that schema before sending; the
    // stub must log tpAmb=1.
    nfe::EventEndpoint endpoint{stub.url(), a_->authority / "ca.pem"};
    endpoint.batchSchema = kSchemas + "/envConfRecebto_v1.00.xsd";
    const nfe::EventAnswer answer = nfe::sendRecipientEvent(endpoint, certificateOf(*a_), request);
    EXPECT_NE(stub.nextLine().find(" tpAmb=1 assinatura=sim"), std::string::npos);
    EXPECT_EQ(answer.environment, 1);

    // A schema that the event does not follow stops it before anything is sent.
    endpoint.batchSchema = kSchemas + "/retEnvConfRecebto_v1.00.xsd";
    try {
        nfe::sendRecipientEvent(endpoint, certificateOf(*a_), request);
        ADD_FAILURE() << "sent";
    } catch (const nfe::EventError& error) {
        EXPECT_NE(std::string(error.what()).find("validação pelo esquema XSD"), std::string::npos) << error.what();
    }
    EXPECT_EQ(stub.nextLine(500), "");
}

TEST_F(RecipientEvent, TransportFailuresEndWithTheirPortugueseMessage) {
    SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01");
    test_authority::Stub stub(a_->authority, 135);
    // A second free port with no server behind it gives the "nobody listening" case.
    const int closedPort = test_authority::freePort();
    // Each row fails at a different step. The stub refuses B's client certificate. The server is
    // not trusted with B's CA or with only the system CAs. The CA file may be missing, nothing may
    // be listening, http is refused, and a wrong path yields an HTTP error.
    const struct {
        const char* what;
        const test_authority::SampleCompany* certificateFrom;
        nfe::EventEndpoint endpoint;
        const char* message;
    } cases[] = {
        {"client certificate from another CA", b_, {stub.url(), a_->authority / "ca.pem"},
         "A conexão segura (TLS) com o serviço de eventos foi recusada"},
        {"server certificate from an unknown CA", a_, {stub.url(), b_->authority / "ca.pem"},
         "O certificado do servidor do serviço de eventos não é reconhecido"},
        {"system CAs only", a_, {stub.url(), {}}, "O certificado do servidor do serviço de eventos não é reconhecido"},
        {"CA file missing", a_, {stub.url(), *root_ / "sem-ca.pem"}, "Arquivo de certificados da autoridade não encontrado"},
        {"nobody listening", a_, {test_authority::urlFor(closedPort), a_->authority / "ca.pem"},
         "Não foi possível conectar ao serviço de eventos"},
        {"plain http", a_, {"http://127.0.0.1:" + std::to_string(stub.port()) + "/", a_->authority / "ca.pem"},
         "somente HTTPS"},
        {"wrong path answers 404", a_, {"https://127.0.0.1:" + std::to_string(stub.port()) + "/x", a_->authority / "ca.pem"},
         "erro HTTP"},
    };
    for (const auto& c : cases) {
        try {
            nfe::sendRecipientEvent(c.endpoint, certificateOf(*c.certificateFrom), exampleRequest());
            ADD_FAILURE() << c.what << ": sent";
        } catch (const nfe::EventError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

TEST_F(RecipientEvent, ThePasswordIsNowhere) {
    SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01");
    test_authority::Stub stub(a_->authority, 135);
    // Collects the stub's log line, the signed event, the whole answer, the legal record and a
    // wrong-password error message. Then every file under the sample's folder is read; the
    // password must appear in none of them.
    std::string seen;
    const nfe::EventAnswer answer =
        nfe::sendRecipientEvent({stub.url(), a_->authority / "ca.pem"}, certificateOf(*a_), exampleRequest());
    seen += stub.nextLine() + answer.signedEventXml + answer.wholeAnswer + answer.eventRecordXml;
    try {
        nfe::ClientCertificate::fromFolder(a_->company / "certificados", a_->serial, a_->password + "x");
    } catch (const nfe::EventError& error) {
        seen += error.what();
    }
    EXPECT_EQ(seen.find(a_->password), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(a_->folder)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(store::readWholeFile(entry.path()).find(a_->password), std::string::npos) << entry.path();
    }
}

}  // namespace
