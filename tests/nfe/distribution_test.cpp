// The distribution service's messages: the request against the shared XSD, the answers (137, 138,
// 656, faults) and the docZips, the broken ones reported and left out.
#include <gtest/gtest.h>

#include <fstream>

#include "nfe/distribution.h"
#include "tests/support/authority_stub.h"
#include "tests/support/shared_schemas.h"

namespace {

namespace fs = std::filesystem;
using test_authority::run;
using test_authority::shellQuoted;

const std::string kSchemas = NOTADESK_SHARED_DIR "/nfe-schemas/DistDFe_v1.01";
// A 44-digit access key used in the fixtures and the consChNFe query; one broken-docZip case
// replaces exactly these 44 characters.
constexpr const char* kKey = "35240611222333000181550010000123451876543213";
// A 14-digit CNPJ that buildDistRequest accepts as the interested party, as the first test's
// expected output shows.
constexpr const char* kCnpj = "47132865000175";

// Validates xml against one schema with the xmllint tool: writes it to a temporary file, runs the
// tool, deletes the file and returns the tool's text, while status receives what run reports,
// which the tests expect to be 0 for a valid document.
std::string xmllint(const std::string& xml, const std::string& schema, int* status) {
    // The process id in the name keeps test processes running side by side from writing the same
    // file.
    const fs::path file = fs::temp_directory_path() / ("dist-test-" + std::to_string(::getpid()) + ".xml");
    // Binary mode keeps the bytes as they are; the temporary stream is flushed and closed at the
    // end of this statement, before xmllint opens the file.
    std::ofstream(file, std::ios::binary) << xml;
    // --nonet keeps xmllint from fetching anything over the network, and 2>&1 brings its
    // complaints into the returned text so a failing EXPECT can print them.
    const std::string out =
        run("xmllint --noout --nonet --schema " + shellQuoted(kSchemas + "/" + schema) + " " + shellQuoted(file) + " 2>&1", status);
    fs::remove(file);
    return out;
}

// A resNFe summary as the service sends it; the &amp; in xNome checks that the reader resolves the
// reference, read back as "&".
const std::string kSummary =
    "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + std::string(kKey) +
    "</chNFe><CNPJ>11222333000181</CNPJ><xNome>DISTRIBUIDORA &amp; CIA</xNome><IE>111222333444</IE>"
    "<dhEmi>2024-06-18T09:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1234.50</vNF>"
    "<dhRecbto>2024-06-18T09:01:00-03:00</dhRecbto><nProt>135240000000001</nProt><cSitNFe>3</cSitNFe></resNFe>";
// A whole authorised NF-e in nfeProc form, whose fields sit deeper, under infNFe and protNFe, than
// in the summary.
const std::string kWhole =
    "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" + std::string(kKey) +
    "\" versao=\"4.00\"><ide><dhEmi>2024-06-18T09:00:00-03:00</dhEmi></ide><emit><CNPJ>11222333000181</CNPJ>"
    "<xNome>DISTRIBUIDORA</xNome></emit><total><ICMSTot><vNF>1234.50</vNF></ICMSTot></total></infNFe></NFe>"
    "<protNFe versao=\"4.00\"><infProt><chNFe>" + std::string(kKey) + "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>";
// An event summary with tpEvento 110111, which the parsed document must report as its eventType.
const std::string kEventSummary =
    "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>11222333000181</CNPJ>"
    "<chNFe>" + std::string(kKey) + "</chNFe><dhEvento>2024-06-19T10:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2024-06-19T10:00:05-03:00</dhRecbto>"
    "<nProt>135240000000002</nProt></resEvento>";
// A full event record with tpEvento 110110; only kind, type and key are checked for it.
const std::string kEventRecord =
    "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\"><infEvento>"
    "<CNPJ>11222333000181</CNPJ><chNFe>" + std::string(kKey) + "</chNFe><dhEvento>2024-06-20T10:00:00-03:00</dhEvento>"
    "<tpEvento>110110</tpEvento></infEvento></evento></procEventoNFe>";

// Builds one docZip entry of the lot; content goes in unescaped, so callers pass base64 text or a
// deliberately broken string.
std::string docZip(const std::string& nsu, const std::string& schema, const std::string& content) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + content + "</docZip>";
}

// Builds the service's SOAP answer around a retDistDFeInt with the given cStat, xMotivo and NSU
// pair; the NSUs are strings so a test can pass a malformed one such as "12x".
std::string answer(int status, const std::string& reason, const std::string& lastNsu, const std::string& maxNsu,
                   const std::string& zips = {}) {
    std::string body = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
                       "<verAplic>1.4.0</verAplic><cStat>" + std::to_string(status) + "</cStat><xMotivo>" + reason +
                       "</xMotivo><dhResp>2024-06-20T11:00:00-03:00</dhResp><ultNSU>" + lastNsu + "</ultNSU><maxNSU>" +
                       maxNsu + "</maxNSU>";
    // The lot is added only when there are docZips, as in the 137, 656 and 589 answers that carry
    // none.
    if (!zips.empty()) body += "<loteDistDFeInt>" + zips + "</loteDistDFeInt>";
    body += "</retDistDFeInt>";
    // A SOAP 1.2 envelope with the operation's response wrapper, so parseDistAnswer has to find
    // retDistDFeInt nested inside it.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<soap:Body><nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
           "<nfeDistDFeInteresseResult>" + body + "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
}

TEST(DistRequest, EachQueryValidatesAgainstTheSharedSchema) {
    SKIP_WITHOUT_NFE_SCHEMAS("DistDFe_v1.01");
    // Fields in order: environment, author UF code, CNPJ or CPF, last NSU, one NSU, access key.
    // Case one shows "0" padded to 15 digits under distNSU; case two shows UF 0 leaving cUFAutor
    // out and 4711 becoming 000000000000004711 trimmed to 15 digits, 000000000004711; case three
    // shows an 11-digit number written as CPF.
    const struct {
        nfe::DistRequest request;
        std::string expected;
    } cases[] = {
        {{1, 35, kCnpj, "0", "", ""}, "<tpAmb>1</tpAmb><cUFAutor>35</cUFAutor><CNPJ>47132865000175</CNPJ>"
                                      "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
        {{2, 0, kCnpj, "", "4711", ""}, "<tpAmb>2</tpAmb><CNPJ>47132865000175</CNPJ><consNSU><NSU>000000000004711</NSU></consNSU>"},
        {{2, 0, "12345678909", "", "", kKey}, "<CPF>12345678909</CPF><consChNFe><chNFe>" + std::string(kKey) + "</chNFe></consChNFe>"},
    };
    for (const auto& c : cases) {
        const std::string xml = nfe::buildDistRequest(c.request);
        // A substring check rather than equality, so the root element and attributes around the
        // fragment are left free.
        EXPECT_NE(xml.find(c.expected), std::string::npos) << xml;
        int status = -1;
        // The built message must also pass the service's own request schema, not just contain the
        // fragment.
        const std::string problems = xmllint(xml, "distDFeInt_v1.01.xsd", &status);
        EXPECT_EQ(status, 0) << problems;
        // The envelope carries the message as it is, where the service looks for it.
        const std::string envelope = nfe::distSoapEnvelope(xml);
        EXPECT_NE(envelope.find("<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
                                "<nfeDadosMsg>" + xml + "</nfeDadosMsg></nfeDistDFeInteresse>"),
                  std::string::npos);
    }
}

// Runs without the schemas: each invalid request must make buildDistRequest throw nfe::EventError
// before anything is sent, with the given text in the message.
TEST(DistRequest, RefusesWhatTheServiceWouldRejectBeforeSending) {
    // Covers a 13-digit party, a 14-character one ending in a letter, environment 3, UF 34, none
    // or two of the three query kinds, a 16-digit last NSU, a negative NSU and a 4-digit key.
    const struct {
        nfe::DistRequest request;
        const char* message;
    } cases[] = {
        {{1, 0, "4713286500017", "0", "", ""}, "CNPJ/CPF do interessado inválido"},
        {{1, 0, "4713286500017X", "0", "", ""}, "CNPJ/CPF do interessado inválido"},
        {{3, 0, kCnpj, "0", "", ""}, "Ambiente da consulta de documentos inválido"},
        {{1, 34, kCnpj, "0", "", ""}, "Código da UF do autor inválido: 34"},
        {{1, 0, kCnpj, "", "", ""}, "exatamente um de"},
        {{1, 0, kCnpj, "0", "5", ""}, "exatamente um de"},
        {{1, 0, kCnpj, "1234567890123456", "", ""}, "NSU inválido"},
        {{1, 0, kCnpj, "", "-1", ""}, "NSU inválido"},
        {{1, 0, kCnpj, "", "", "3524"}, "Chave de acesso inválida"},
    };
    for (const auto& c : cases) {
        try {
            nfe::buildDistRequest(c.request);
            // Reached only when nothing was thrown; the case's message names which input slipped
            // through.
            ADD_FAILURE() << c.message;
        } catch (const nfe::EventError& error) {
            // Only EventError is caught, so any other exception type ends the test as an error.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(DistAnswer, ReadsTheFourDocumentsAndTheNsus) {
    SKIP_WITHOUT_NFE_SCHEMAS("DistDFe_v1.01");
    // NSUs 1 to 4, one per document kind, each packed with packDocZip so the parser's base64 and
    // gzip unpacking runs on real data.
    const std::string zips = docZip("000000000000001", "resNFe_v1.01.xsd", nfe::packDocZip(kSummary)) +
                             docZip("000000000000002", "procNFe_v4.00.xsd", nfe::packDocZip(kWhole)) +
                             docZip("000000000000003", "resEvento_1.01.xsd", nfe::packDocZip(kEventSummary)) +
                             docZip("000000000000004", "procEventoNFe_v1.00.xsd", nfe::packDocZip(kEventRecord));
    // cStat 138 with ultNSU 4 below maxNSU 9, the pair a caller compares to tell whether more
    // documents wait.
    const nfe::DistAnswer got = nfe::parseDistAnswer(answer(138, "Documento localizado", "000000000000004", "000000000000009", zips));
    EXPECT_EQ(got.status, 138);
    EXPECT_EQ(got.reason, "Documento localizado");
    EXPECT_EQ(got.answeredAt, "2024-06-20T11:00:00-03:00");
    EXPECT_EQ(got.lastNsu, "000000000000004");
    EXPECT_EQ(got.maxNsu, "000000000000009");
    // No docZip was broken, so nothing is reported as skipped.
    EXPECT_TRUE(got.skipped.empty());
    ASSERT_EQ(got.documents.size(), 4u);

    const auto& summary = got.documents[0];
    EXPECT_EQ(summary.kind, nfe::DistDocKind::Summary);
    EXPECT_EQ(summary.nsu, "000000000000001");
    EXPECT_EQ(summary.schema, "resNFe_v1.01.xsd");
    // The stored xml is the unpacked text byte for byte, with its &amp; still escaped.
    EXPECT_EQ(summary.xml, kSummary);
    EXPECT_EQ(summary.accessKey, kKey);
    EXPECT_EQ(summary.issuerCnpj, "11222333000181");
    // The escaped &amp; from the fixture comes back resolved in the parsed name.
    EXPECT_EQ(summary.issuerName, "DISTRIBUIDORA & CIA");
    EXPECT_EQ(summary.issuedAt, "2024-06-18T09:00:00-03:00");
    EXPECT_EQ(summary.totalValue, "1234.50");
    EXPECT_EQ(summary.situation, 3);

    const auto& whole = got.documents[1];
    EXPECT_EQ(whole.kind, nfe::DistDocKind::WholeNfe);
    EXPECT_EQ(whole.xml, kWhole);
    EXPECT_EQ(whole.accessKey, kKey);
    EXPECT_EQ(whole.issuerName, "DISTRIBUIDORA");
    EXPECT_EQ(whole.totalValue, "1234.50");
    // kWhole carries no cSitNFe; the reader still gives situation 1 for this document, whose
    // protNFe cStat is 100.
    EXPECT_EQ(whole.situation, 1);

    // Event documents carry the event type as a number, and issuedAt holds the summary's dhEvento.
    EXPECT_EQ(got.documents[2].kind, nfe::DistDocKind::EventSummary);
    EXPECT_EQ(got.documents[2].eventType, 110111);
    EXPECT_EQ(got.documents[2].issuedAt, "2024-06-19T10:00:00-03:00");
    EXPECT_EQ(got.documents[3].kind, nfe::DistDocKind::EventRecord);
    EXPECT_EQ(got.documents[3].eventType, 110110);
    EXPECT_EQ(got.documents[3].accessKey, kKey);

    // The fixtures are what the shared XSDs say the service sends.
    int status = -1;
    // The comma operator throws away xmllint's text and compares only status, which each check
    // then overwrites.
    EXPECT_EQ((xmllint(kSummary, "resNFe_v1.01.xsd", &status), status), 0);
    EXPECT_EQ((xmllint(kEventSummary, "resEvento_v1.01.xsd", &status), status), 0);
    const std::string soap = answer(138, "Documento localizado", "000000000000004", "000000000000009", zips);
    // Only the retDistDFeInt element is validated, cut out of the envelope; 16 is the length of
    // "</retDistDFeInt>", so to lands just past the closing tag.
    const auto from = soap.find("<retDistDFeInt");
    const auto to = soap.find("</retDistDFeInt>") + 16;
    const std::string check = xmllint(soap.substr(from, to - from), "retDistDFeInt_v1.01.xsd", &status);
    EXPECT_EQ(status, 0) << check;
}

// Nothing found, too many requests and other refusals are normal answers: status and reason are
// returned, not thrown, and wholeAnswer keeps the retDistDFeInt text.
TEST(DistAnswer, NothingNewTooManyRequestsAndOtherRefusalsAreAnswers) {
    const struct {
        int status;
        const char* reason;
    } cases[] = {
        {137, "Nenhum documento localizado"},
        {656, "Rejeicao: Consumo Indevido"},
        {589, "Rejeicao: Numero do NSU informado superior ao maior NSU da base de dados"},
    };
    for (const auto& c : cases) {
        // ultNSU equal to maxNSU and no lot, so documents stays empty.
        const nfe::DistAnswer got = nfe::parseDistAnswer(answer(c.status, c.reason, "000000000000009", "000000000000009"));
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(got.lastNsu, "000000000000009");
        EXPECT_TRUE(got.documents.empty());
        EXPECT_NE(got.wholeAnswer.find("<retDistDFeInt"), std::string::npos);
    }
    // Answers that give no usable retDistDFeInt: text that is not XML, a SOAP fault whose text
    // reaches the message, an unrelated root, a missing cStat and an NSU with a letter; each must
    // throw EventError.
    const struct {
        std::string text;
        const char* message;
    } broken[] = {
        {"<html>erro", "malformada (não é XML)"},
        {"<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault><soap:Reason>"
         "<soap:Text>Server was unable to process request</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>",
         "devolveu uma falha: Server was unable"},
        {"<a/>", "sem retDistDFeInt"},
        {answer(0, "x", "1", "1").replace(answer(0, "x", "1", "1").find("<cStat>0</cStat>"), 16, ""), "sem cStat"},
        {answer(138, "x", "12x", "1"), "NSU \"12x\""},
    };
    for (const auto& c : broken) {
        try {
            nfe::parseDistAnswer(c.text);
            ADD_FAILURE() << c.message;
        } catch (const nfe::EventError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// One good docZip at NSU 10, ten broken ones from 11 to 1A and one good at 20: each broken one
// gets its own report in skipped, and the good ones on either side survive.
TEST(DistAnswer, BrokenDocZipsAreReportedAndLeftOut) {
    const std::string gzipOfText = nfe::packDocZip("isto nao e xml <<<");
    // 5 MB of blanks pack into some 30 KB: a bomb for a 4 MB limit.
    const std::string bomb = nfe::packDocZip("<resNFe>" + std::string(5u << 20, ' ') + "</resNFe>");
    // Keeps the bomb's packed form small, so only its unpacked size can trip the limit.
    ASSERT_LT(bomb.size(), 64000u);
    const std::string notGzip = "PHJlc05GZT48L3Jlc05GZT4=";  // "<resNFe></resNFe>" in base64, not compressed
    // 40 characters of base64 keep the start of the gzip stream but cut the rest, so only "gzip"
    // is required in the reason.
    const std::string cut = nfe::packDocZip(kSummary).substr(0, 40);
    // Cases: bad base64, base64 without gzip, a cut stream, an unknown schema, a root that does
    // not match the declared schema, the bomb, gzip of plain text, a DOCTYPE, a key replaced by a
    // path, and a 15-character NSU with a letter.
    const struct {
        const char* nsu;
        std::string schema;
        std::string content;
        const char* why;
    } cases[] = {
        {"000000000000011", "resNFe_v1.01.xsd", "%%% nao e base64 %%%", "não está em base64"},
        {"000000000000012", "resNFe_v1.01.xsd", notGzip, "não está compactado em gzip"},
        {"000000000000013", "resNFe_v1.01.xsd", cut, "gzip"},
        {"000000000000014", "resCTe_v1.00.xsd", nfe::packDocZip(kSummary), "esquema desconhecido \"resCTe_v1.00.xsd\""},
        {"000000000000015", "procNFe_v4.00.xsd", nfe::packDocZip(kSummary), "(resNFe) não corresponde ao esquema"},
        {"000000000000016", "resNFe_v1.01.xsd", bomb, "passa de 4 MB"},
        {"000000000000017", "resNFe_v1.01.xsd", gzipOfText, "não é XML válido"},
        {"000000000000018", "resNFe_v1.01.xsd",
         nfe::packDocZip("<!DOCTYPE resNFe [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + kSummary), "DOCTYPE"},
        {"000000000000019", "resNFe_v1.01.xsd",
         nfe::packDocZip(std::string(kSummary).replace(kSummary.find(kKey), 44, "../../etc/passwd")), "44 dígitos"},
        {"00000000000001A", "resNFe_v1.01.xsd", nfe::packDocZip(kSummary), "NSU inválido"},
    };
    std::string zips = docZip("000000000000010", "resNFe_v1.01.xsd", nfe::packDocZip(kSummary));
    // Cases are appended in array order, the order the reports in skipped must follow.
    for (const auto& c : cases) zips += docZip(c.nsu, c.schema, c.content);
    zips += docZip("000000000000020", "procNFe_v4.00.xsd", nfe::packDocZip(kWhole));
    const nfe::DistAnswer got = nfe::parseDistAnswer(answer(138, "Documento localizado", "000000000000020", "000000000000020", zips));
    ASSERT_EQ(got.documents.size(), 2u) << "the good neighbours are kept";
    EXPECT_EQ(got.documents[0].nsu, "000000000000010");
    EXPECT_EQ(got.documents[1].nsu, "000000000000020");
    // One report per broken case, matched to the case array by index.
    ASSERT_EQ(got.skipped.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each report must name the document's NSU, give the reason and say the document was
        // ignored.
        EXPECT_NE(got.skipped[i].find(std::string("Documento NSU ") + cases[i].nsu), std::string::npos) << got.skipped[i];
        EXPECT_NE(got.skipped[i].find(cases[i].why), std::string::npos) << got.skipped[i];
        EXPECT_NE(got.skipped[i].find("ignorado"), std::string::npos) << got.skipped[i];
    }
}

// Round trip for both fixtures and a 300000-byte repetitive text; ASSERT stops at the first
// failing input and prints why.
TEST(DistAnswer, PackAndUnpackAreInverse) {
    for (const std::string& xml : {kSummary, kWhole, std::string(300000, 'x')}) {
        std::string back;
        std::string why;
        ASSERT_TRUE(nfe::unpackDocZip(nfe::packDocZip(xml), back, why)) << why;
        EXPECT_EQ(back, xml);
    }
    // Line breaks inside the base64, as some services wrap it, are no fault.
    std::string wrapped = nfe::packDocZip(kSummary);
    // A newline after every 64 base64 characters: the step is 65 because each insert shifts the
    // rest by one, so inserts land at 64, 129, 194 and so on.
    for (std::size_t at = 64; at < wrapped.size(); at += 65) wrapped.insert(at, "\n");
    std::string back;
    std::string why;
    EXPECT_TRUE(nfe::unpackDocZip(wrapped, back, why)) << why;
    EXPECT_EQ(back, kSummary);
}

}  // namespace
