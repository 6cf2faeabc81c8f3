// The envEvento message, its SOAP envelope and the retEnvEvento answer.
#include <pugixml.hpp>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <regex>
#include <sstream>

#include "nfe/nfe_values.h"
#include "nfe/recipient_event.h"
#include "nfe/xml_signature.h"

namespace nfe {

namespace {

// Declared on envEvento, and added by standalone() to a copied node that only inherited it from an
// ancestor.
constexpr const char* kNfeNs = "http://www.portalfiscal.inf.br/nfe";
// Namespace of the nfeDadosMsg wrapper inside the SOAP body, which is not the same as the NF-e
// namespace above.
constexpr const char* kWsdlNs = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";

// Empty text returns false, so an empty CNPJ, key or cStat fails. Only ASCII 0 to 9 count, and the
// cast keeps bytes above 127 inside isdigit's defined range.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). For
// example, "ação" is 6 bytes but counts as 4.
std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Throws a Portuguese EventError for the first field the service would refuse, before anything is
// built or signed. An empty timestamp passes because it is filled in later. The justification is
// checked only for Operation Not Done, and its limits are counted in characters, not bytes.
void validate(const EventRequest& request) {
    if (!allDigits(request.cnpj) || (request.cnpj.size() != 14 && request.cnpj.size() != 11))
        throw EventError("CNPJ/CPF do autor do evento inválido: \"" + request.cnpj + "\".");
    if (!allDigits(request.accessKey) || request.accessKey.size() != 44)
        throw EventError("Chave de acesso inválida para o evento: \"" + request.accessKey + "\".");
    if (request.environment != 1 && request.environment != 2)
        throw EventError("Ambiente do evento inválido (1 produção, 2 homologação).");
    // eventId writes the sequence with two digits, so 3 becomes "03".
    if (request.sequence < 1 || request.sequence > 20)
        throw EventError("Número de sequência do evento inválido (1 a 20).");
    // The upper bound is the largest 15-digit number, which is the width of idLote.
    if (request.lotNumber < 1 || request.lotNumber > 999999999999999LL)
        throw EventError("Número do lote do evento inválido (1 a 15 dígitos).");
    // The regex is static so it is compiled once. It only allows whole-hour offsets from 00 to 12,
    // the same form currentTimestamp writes.
    static const std::regex dateTime(
        R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\d[-+](0\d|1[0-2]):00)");
    if (!request.timestamp.empty() && !std::regex_match(request.timestamp, dateTime))
        throw EventError("Data e hora do evento inválidas: \"" + request.timestamp + "\".");
    if (request.eventType == kEventOperationNotDone) {
        const std::size_t length = utf8Length(request.justification);
        if (length < 15 || length > 255)
            throw EventError("A justificativa do evento deve ter de 15 a 255 caracteres.");
    }
}

// Finds the first element below root whose local name matches, ignoring any prefix, so
// soap12:Fault and Fault both match. It returns a null node when there is none, and callers test
// for that before using the result.
const pugi::xml_node firstNamed(const pugi::xml_node& root, std::string_view localName) {
    return root.find_node([&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) return false;
        std::string_view name = node.name();
        const auto colon = name.find(':');
        if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
        return name == localName;
    });
}

// Looks only at direct children, matched by local name. Returns the text of the first match, or an
// empty string when there is no match or the match has no text.
std::string childText(const pugi::xml_node& parent, std::string_view localName) {
    for (const auto& child : parent.children()) {
        std::string_view name = child.name();
        const auto colon = name.find(':');
        if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
        if (name == localName) return child.text().get();
    }
    return {};
}

// 0 means missing or unreadable. A cStat that is not all digits, or is longer than 4 digits, never
// reaches stoi, so stoi can neither throw nor overflow here.
int statusOf(const pugi::xml_node& parent) {
    const std::string text = childText(parent, "cStat");
    return allDigits(text) && text.size() <= 4 ? std::stoi(text) : 0;
}

// The node as a standalone document: raw (no indentation), no declaration, and the NF-e namespace
// declared on it when it inherited it.
std::string standalone(const pugi::xml_node& node) {
    pugi::xml_document copy;
    pugi::xml_node element = copy.append_copy(node);
    // Only an unprefixed xmlns is checked; a declaration the node already carries is kept as it
    // is.
    if (!element.attribute("xmlns")) element.prepend_attribute("xmlns") = kNfeNs;
    std::ostringstream out;
    copy.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace

// Builds the infEvento Id: "ID", then the event type, then the 44-digit key, then the sequence
// padded to two digits. The 8-byte buffer easily holds validate's maximum sequence of 20.
std::string eventId(const EventRequest& request) {
    char sequence[8];
    std::snprintf(sequence, sizeof sequence, "%02d", request.sequence);
    return "ID" + std::to_string(request.eventType) + request.accessKey + sequence;
}

// Returns the fixed descEvento text, without accents, for the four supported types; any other type
// throws. buildEventBatch calls this before validate, so an unsupported type is refused first.
std::string eventDescription(int eventType) {
    switch (eventType) {
        case kEventConfirmation: return "Confirmacao da Operacao";
        case kEventAwareness: return "Ciencia da Operacao";
        case kEventUnknownOperation: return "Desconhecimento da Operacao";
        case kEventOperationNotDone: return "Operacao nao Realizada";
    }
    throw EventError("Tipo de evento não suportado: " + std::to_string(eventType) + ".");
}

// Returns local time as YYYY-MM-DDThh:mm:ss±hh:00. For example, a tm_gmtoff of -10800 gives
// -10800/3600 = 3 hours, written as "-03:00". localtime_r and tm_gmtoff come from POSIX, not
// standard C++.
std::string currentTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The service takes whole-hour offsets only; every Brazilian zone is one.
    const long offset = local.tm_gmtoff;
    // Integer division drops any remainder smaller than an hour.
    const long hours = (offset < 0 ? -offset : offset) / 3600;
    char zone[24];
    std::snprintf(zone, sizeof zone, "%c%02ld:00", offset < 0 ? '-' : '+', hours);
    return std::string(text) + zone;
}

// Builds the unsigned envEvento by string concatenation, in schema order. Only the justification
// is escaped, because validate has already restricted every other value to digits or fixed text.
// An empty timestamp gets the current time, so even a direct call produces a dated event.
std::string buildEventBatch(const EventRequest& request) {
    const std::string description = eventDescription(request.eventType);
    validate(request);
    const std::string timestamp = request.timestamp.empty() ? currentTimestamp() : request.timestamp;
    std::string xml;
    xml += "<envEvento xmlns=\"";
    xml += kNfeNs;
    xml += "\" versao=\"1.00\"><idLote>" + std::to_string(request.lotNumber) + "</idLote>";
    xml += "<evento versao=\"1.00\"><infEvento Id=\"" + eventId(request) + "\">";
    xml += "<cOrgao>91</cOrgao><tpAmb>" + std::to_string(request.environment) + "</tpAmb>";
    // validate only lets 14 or 11 digits through, and the length picks the tag: 14 gives CNPJ, 11
    // gives CPF.
    xml += request.cnpj.size() == 14 ? "<CNPJ>" + request.cnpj + "</CNPJ>" : "<CPF>" + request.cnpj + "</CPF>";
    xml += "<chNFe>" + request.accessKey + "</chNFe>";
    xml += "<dhEvento>" + timestamp + "</dhEvento>";
    xml += "<tpEvento>" + std::to_string(request.eventType) + "</tpEvento>";
    xml += "<nSeqEvento>" + std::to_string(request.sequence) + "</nSeqEvento>";
    xml += "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>" + description + "</descEvento>";
    if (request.eventType == kEventOperationNotDone) xml += "<xJust>" + xmlEscaped(request.justification) + "</xJust>";
    xml += "</detEvento></infEvento></evento></envEvento>";
    return xml;
}

// Signs the infEvento element inside the batch. The result is what soapEnvelope wraps and what
// eventRecord later cuts the evento out of.
std::string signEventBatch(std::string_view batchXml, const ClientCertificate& certificate) {
    return signEnveloped(batchXml, "infEvento", certificate);
}

// The signed batch is pasted in as text and never reparsed, so its signed bytes reach the service
// unchanged.
std::string soapEnvelope(std::string_view signedBatchXml) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg xmlns=\"";
    xml += kWsdlNs;
    xml += "\">";
    xml += signedBatchXml;
    xml += "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    return xml;
}

// Does the reverse of soapEnvelope. It returns the text between the '>' of the first nfeDadosMsg
// tag and the last closing tag, or an empty string when either is missing or they are out of
// order.
std::string soapMessageContent(std::string_view envelope) {
    // Cut out as text: the signature covers the message on its own, outside the envelope's
    // namespace declarations.
    const auto open = envelope.find("<nfeDadosMsg");
    if (open == std::string_view::npos) return {};
    const auto start = envelope.find('>', open);
    const auto end = envelope.rfind("</nfeDadosMsg>");
    if (start == std::string_view::npos || end == std::string_view::npos || end < start) return {};
    return std::string(envelope.substr(start + 1, end - start - 1));
}

// Throws when no retEnvEvento is found. If a SOAP fault's Text is present, the message contains
// "falha:", which post() in event_transport.cpp looks for; otherwise the answer is reported as
// malformed. A batch without retEvento/infEvento throws and names the batch cStat, unless that
// cStat is 0 or 128. Any nonzero event cStat is returned, refusals included.
EventAnswer parseEventAnswer(std::string_view soapAnswer) {
    pugi::xml_document doc;
    if (!doc.load_buffer(soapAnswer.data(), soapAnswer.size(), pugi::parse_default, pugi::encoding_utf8))
        throw EventError("Resposta do serviço de eventos malformada (não é XML).");
    const pugi::xml_node batch = firstNamed(doc, "retEnvEvento");
    if (!batch) {
        const pugi::xml_node fault = firstNamed(doc, "Fault");
        const pugi::xml_node reason = fault ? firstNamed(fault, "Text") : pugi::xml_node();
        if (reason)
            throw EventError(std::string("O serviço de eventos devolveu uma falha: ") + reason.text().get());
        throw EventError("Resposta do serviço de eventos malformada (sem retEnvEvento).");
    }
    EventAnswer answer;
    answer.wholeAnswer = std::string(soapAnswer);
    answer.batchStatus = statusOf(batch);
    const pugi::xml_node event = firstNamed(batch, "retEvento");
    const pugi::xml_node info = event ? firstNamed(event, "infEvento") : pugi::xml_node();
    if (!info) {
        if (answer.batchStatus != 0 && answer.batchStatus != 128)
            throw EventError("O serviço de eventos recusou o lote: " + std::to_string(answer.batchStatus) + " - " +
                             childText(batch, "xMotivo"));
        throw EventError("Resposta do serviço de eventos malformada (sem retEvento).");
    }
    answer.eventStatus = statusOf(info);
    if (answer.eventStatus == 0) throw EventError("Resposta do serviço de eventos malformada (sem cStat).");
    answer.reason = childText(info, "xMotivo");
    const std::string environment = childText(info, "tpAmb");
    // A missing tpAmb, or any value other than "1" or "2", gives 0.
    answer.environment = environment == "1" ? 1 : environment == "2" ? 2 : 0;
    answer.protocol = childText(info, "nProt");
    answer.registeredAt = childText(info, "dhRegEvento");
    // Keeps the retEvento as a document of its own, so eventRecord can append it after the signed
    // evento.
    answer.answerXml = standalone(event);
    return answer;
}

}  // namespace nfe
