// Posting the event over HTTPS (nfe/https_client.h) with the company's certificate as TLS client certificate.
#include "nfe/recipient_event.h"
#include "nfe/crypto_setup.h"
#include "nfe/https_client.h"
#include "nfe/xml_schema.h"

namespace nfe {

namespace {

// SOAP action of the event service; soapPost sends it inside the Content-Type.
constexpr const char* kEventAction = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento";

// Any status other than 200 throws. First the body is parsed only to find a SOAP fault: if
// parseEventAnswer's message contains "falha:", that text is appended to the HTTP error. Any other
// outcome gives the bare HTTP error, even a body that parses as a full answer.
std::string post(const EventEndpoint& endpoint, const ClientCertificate& certificate, const std::string& body) {
    HttpsRequest request;
    request.url = endpoint.url;
    request.caFile = endpoint.authorityCaFile;
    request.certificate = &certificate;
    request.timeoutSeconds = endpoint.timeoutSeconds;
    request.service = "serviço de eventos";
    const HttpsAnswer answer = soapPost(request, kEventAction, body);
    // A SOAP fault comes with 500 and says more than the status does.
    if (answer.status != 200) {
        try {
            parseEventAnswer(answer.body);
        } catch (const EventError& fault) {
            if (std::string(fault.what()).find("falha:") != std::string::npos)
                throw EventError("O serviço de eventos respondeu com o erro HTTP " + std::to_string(answer.status) + ". " +
                                 fault.what());
        }
        throw EventError("O serviço de eventos respondeu com o erro HTTP " + std::to_string(answer.status) + ".");
    }
    return answer.body;
}

// procEventoNFe: the signed evento, cut out as text so its signature stays as sent, then the answer.
std::string eventRecord(const std::string& signedBatch, const std::string& answerXml) {
    // "<envEvento" does not match "<evento", so the first match is the evento element. Adding 9 to
    // end includes the 9 characters of "</evento>".
    const auto start = signedBatch.find("<evento");
    const auto end = signedBatch.rfind("</evento>");
    if (start == std::string::npos || end == std::string::npos) return {};
    return "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
           signedBatch.substr(start, end + 9 - start) + answerXml + "</procEventoNFe>";
}

}  // namespace

// Stamps the time once, so the signed event and answer.timestamp carry the same value. Crypto
// setup happens before signing. The XSD check runs only when the endpoint names a schema, and the
// signed batch and procEventoNFe are added to the parsed answer.
EventAnswer sendRecipientEvent(const EventEndpoint& endpoint, const ClientCertificate& certificate,
                               const EventRequest& request) {
    ensureCryptoReady();
    EventRequest stamped = request;
    if (stamped.timestamp.empty()) stamped.timestamp = currentTimestamp();
    const std::string signedBatch = signEventBatch(buildEventBatch(stamped), certificate);
    if (!endpoint.batchSchema.empty()) {
        const std::string problems = schemaProblems(signedBatch, endpoint.batchSchema);
        if (!problems.empty()) throw EventError("O evento não passou na validação pelo esquema XSD:\n" + problems);
    }
    const std::string answerText = post(endpoint, certificate, soapEnvelope(signedBatch));
    EventAnswer answer = parseEventAnswer(answerText);
    answer.signedEventXml = signedBatch;
    answer.timestamp = stamped.timestamp;
    answer.eventRecordXml = eventRecord(signedBatch, answer.answerXml);
    return answer;
}

}  // namespace nfe
