// The distribution request, its SOAP envelope, the answer and the docZips in it.
#include "nfe/distribution.h"

#include <openssl/evp.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "nfe/crypto_setup.h"
#include "nfe/https_client.h"
#include "nfe/markup_declarations.h"

namespace nfe {

namespace {

// Namespace of distDFeInt, written as the default namespace of the request.
constexpr const char* kNfeNs = "http://www.portalfiscal.inf.br/nfe";
// Namespace of the nfeDistDFeInteresse element in the SOAP body.
constexpr const char* kWsdlNs = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only the codes of the federation's states; the national codes 90 and 91 are not accepted as
// cUFAutor.
bool isUfCode(int code) {
    static constexpr int codes[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27,
                                    28, 29, 31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// pugixml keeps prefixes in names, so "soap:Fault" is compared as "Fault"; matching ignores which
// prefix the server chose.
std::string_view localName(const char* qualified) {
    std::string_view name = qualified;
    const auto colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

// Searches the whole subtree depth-first, unlike child, which sees direct children only.
pugi::xml_node firstNamed(const pugi::xml_node& root, std::string_view name) {
    return root.find_node([&](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && localName(node.name()) == name;
    });
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (const auto& node : parent.children())
        if (node.type() == pugi::node_element && localName(node.name()) == name) return node;
    return {};
}

std::string childText(const pugi::xml_node& parent, std::string_view name) { return child(parent, name).text().get(); }

// The node at a path of child names under parent; empty node when any step is missing.
pugi::xml_node path(pugi::xml_node node, std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (!node) return {};
        node = child(node, name);
    }
    return node;
}

// Gives 0 for non-digits or more than 6 digits, so stoi can never overflow: "100" gives 100, "" or
// "1234567" gives 0. Callers read 0 as missing or unknown.
int smallNumber(const std::string& text) { return allDigits(text) && text.size() <= 6 ? std::stoi(text) : 0; }

// Cuts at the first underscore, e.g. "resNFe_v1.01.xsd" gives "resNFe"; without an underscore the
// whole name is kept.
std::string schemaStem(std::string_view schema) {
    const auto cut = schema.find('_');
    return std::string(schema.substr(0, cut));
}

std::string nsuLabel(const std::string& nsu) { return nsu.empty() ? "sem NSU" : "NSU " + nsu; }

}  // namespace

// Pads to 15 digits, e.g. "123" becomes "000000000000123"; an empty value or one of 15 or more
// digits is returned unchanged.
std::string distNsu(std::string_view digits) {
    if (digits.empty() || digits.size() >= 15) return std::string(digits);
    return std::string(15 - digits.size(), '0') + std::string(digits);
}

std::string buildDistRequest(const DistRequest& request) {
    // A CNPJ is 14 digits and a CPF 11; the length chooses the element written below.
    if (!allDigits(request.cnpj) || (request.cnpj.size() != 14 && request.cnpj.size() != 11))
        throw EventError("CNPJ/CPF do interessado inválido para a consulta de documentos: \"" + request.cnpj + "\".");
    if (request.environment != 1 && request.environment != 2)
        throw EventError("Ambiente da consulta de documentos inválido (1 produção, 2 homologação).");
    if (request.authorUf != 0 && !isUfCode(request.authorUf))
        throw EventError("Código da UF do autor inválido: " + std::to_string(request.authorUf) + ".");
    // Each non-empty field counts as 1, so exactly one of ultNSU, NSU and access key must be
    // given.
    const int asked = !request.lastNsu.empty() + !request.nsu.empty() + !request.accessKey.empty();
    if (asked != 1)
        throw EventError("A consulta de documentos deve informar exatamente um de: último NSU, NSU ou chave de acesso.");
    std::string query;
    if (!request.accessKey.empty()) {
        if (!allDigits(request.accessKey) || request.accessKey.size() != 44)
            throw EventError("Chave de acesso inválida para a consulta: \"" + request.accessKey + "\".");
        query = "<consChNFe><chNFe>" + request.accessKey + "</chNFe></consChNFe>";
    } else {
        // lastNsu asks for everything after that NSU (distNSU/ultNSU); nsu asks for that one
        // document (consNSU/NSU).
        const std::string& nsu = request.lastNsu.empty() ? request.nsu : request.lastNsu;
        if (!allDigits(nsu) || nsu.size() > 15) throw EventError("NSU inválido para a consulta: \"" + nsu + "\".");
        query = request.lastNsu.empty() ? "<consNSU><NSU>" + distNsu(nsu) + "</NSU></consNSU>"
                                        : "<distNSU><ultNSU>" + distNsu(nsu) + "</ultNSU></distNSU>";
    }
    // The elements are written in a fixed order: tpAmb, optional cUFAutor, CNPJ or CPF, then the
    // query.
    std::string xml = "<distDFeInt xmlns=\"";
    xml += kNfeNs;
    xml += "\" versao=\"1.01\"><tpAmb>" + std::to_string(request.environment) + "</tpAmb>";
    if (request.authorUf != 0) xml += "<cUFAutor>" + std::to_string(request.authorUf) + "</cUFAutor>";
    xml += request.cnpj.size() == 14 ? "<CNPJ>" + request.cnpj + "</CNPJ>" : "<CPF>" + request.cnpj + "</CPF>";
    xml += query + "</distDFeInt>";
    return xml;
}

// The request is pasted in verbatim, without escaping, so it must already be well-formed XML from
// buildDistRequest.
std::string distSoapEnvelope(std::string_view distDFeInt) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDistDFeInteresse xmlns=\"";
    xml += kWsdlNs;
    xml += "\"><nfeDadosMsg>";
    xml += distDFeInt;
    xml += "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
    return xml;
}

// Base64 by OpenSSL's decoder (it skips line breaks and refuses any other stray character), then
// gzip by zlib with the output bounded, so a small docZip cannot swell into gigabytes.
bool unpackDocZip(std::string_view base64, std::string& xml, std::string& why) {
    // Base64 yields at most 3 bytes per 4 characters; the extra group covers a partial one, e.g.
    // 10 characters reserve (2 + 1) * 3 = 9 bytes.
    std::string compressed((base64.size() / 4 + 1) * 3, '\0');
    {
        std::unique_ptr<EVP_ENCODE_CTX, void (*)(EVP_ENCODE_CTX*)> context(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
        EVP_DecodeInit(context.get());
        int written = 0;
        int last = 0;
        // Inputs longer than INT32_MAX are refused before the cast to int, which would otherwise
        // wrap.
        const bool bad =
            base64.size() > static_cast<std::size_t>(INT32_MAX) ||
            EVP_DecodeUpdate(context.get(), reinterpret_cast<unsigned char*>(compressed.data()), &written,
                             reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size())) < 0 ||
            EVP_DecodeFinal(context.get(), reinterpret_cast<unsigned char*>(compressed.data()) + written, &last) < 0;
        // Input that decodes to nothing is refused as well, so an empty docZip never reaches zlib.
        if (bad || written + last == 0) {
            why = "o conteúdo não está em base64";
            return false;
        }
        compressed.resize(static_cast<std::size_t>(written + last));
    }
    z_stream stream{};
    // 16 + MAX_WBITS: gzip only; a zlib or raw deflate stream is not what the service sends.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        why = "falha ao preparar a descompactação";
        return false;
    }
    // The guard runs inflateEnd on every return below.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    xml.clear();
    char buffer[64 * 1024];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            why = "o conteúdo não está compactado em gzip ou está corrompido";
            return false;
        }
        const std::size_t produced = sizeof buffer - stream.avail_out;
        // The limit is checked before appending, so xml never grows past kMaxDistDocumentBytes;
        // the message gives it in MB (bytes >> 20).
        if (xml.size() + produced > kMaxDistDocumentBytes) {
            why = "o documento descompactado passa de " + std::to_string(kMaxDistDocumentBytes >> 20) + " MB";
            return false;
        }
        xml.append(buffer, produced);
        if (result == Z_STREAM_END) return true;
        // With no input left and nothing produced, the stream is cut short; without this test the
        // loop would never end.
        if (stream.avail_in == 0 && produced == 0) {
            why = "o conteúdo compactado em gzip está incompleto";
            return false;
        }
    }
}

// The reverse of unpackDocZip: gzip at the fastest level, then base64 in one block with no line
// breaks.
std::string packDocZip(std::string_view xml) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 32 bytes leaves room for the gzip header and trailer, so a single Z_FINISH
    // call can write the whole stream.
    std::string compressed(deflateBound(&stream, static_cast<uLong>(xml.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    stream.avail_in = static_cast<uInt>(xml.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    // Four characters per three bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes; the resize drops it.
    std::string base64(4 * ((compressed.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                       reinterpret_cast<const unsigned char*>(compressed.data()),
                                       static_cast<int>(compressed.size()));
    base64.resize(static_cast<std::size_t>(length));
    return base64;
}

// Chooses the kind from the schema's stem, refuses a DOCTYPE, parses, requires the matching root,
// and then fills the fields that kind carries. The XML is moved into document only once a 44-digit
// key is found; on failure, fields already filled stay set.
bool readDistDocument(std::string_view schema, std::string xml, DistDocument& document, std::string& why) {
    const std::string stem = schemaStem(schema);
    struct Known {
        const char* stem;
        DistDocKind kind;
        const char* root;
    };
    static constexpr Known known[] = {
        {"resNFe", DistDocKind::Summary, "resNFe"},
        {"procNFe", DistDocKind::WholeNfe, "nfeProc"},
        {"resEvento", DistDocKind::EventSummary, "resEvento"},
        {"procEventoNFe", DistDocKind::EventRecord, "procEventoNFe"},
    };
    const Known* kind = nullptr;
    // The stems differ, so at most one entry matches and the missing break changes nothing.
    for (const auto& k : known)
        if (stem == k.stem) kind = &k;
    if (!kind) {
        why = "esquema desconhecido \"" + std::string(schema) + "\"";
        return false;
    }
    // The authority never sends a DOCTYPE; one here is a document nobody should read on.
    if (declaresDoctypeOrEntity(xml)) {
        why = "o documento contém DOCTYPE";
        return false;
    }
    pugi::xml_document doc;
    // load_buffer parses from its own copy, so xml is still whole when it is moved into the
    // document below.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
        why = "o documento não é XML válido";
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (localName(root.name()) != kind->root) {
        why = "o documento (" + std::string(localName(root.name())) + ") não corresponde ao esquema \"" +
              std::string(schema) + "\"";
        return false;
    }
    document.kind = kind->kind;
    document.schema = std::string(schema);
    const auto cnpjOrCpf = [](const pugi::xml_node& parent) {
        const std::string cnpj = childText(parent, "CNPJ");
        return cnpj.empty() ? childText(parent, "CPF") : cnpj;
    };
    switch (kind->kind) {
        case DistDocKind::Summary:
            document.accessKey = childText(root, "chNFe");
            document.issuerCnpj = cnpjOrCpf(root);
            document.issuerName = childText(root, "xNome");
            document.issuedAt = childText(root, "dhEmi");
            document.totalValue = childText(root, "vNF");
            document.situation = smallNumber(childText(root, "cSitNFe"));
            break;
        case DistDocKind::WholeNfe: {
            const pugi::xml_node info = path(root, {"NFe", "infNFe"});
            const pugi::xml_node ide = child(info, "ide");
            const pugi::xml_node emit = child(info, "emit");
            // The key comes from the protocol's chNFe; when that is empty, it falls back to an Id
            // of "NFe" plus 44 digits (47 characters).
            const pugi::xml_node protocol = path(root, {"protNFe", "infProt"});
            document.accessKey = childText(protocol, "chNFe");
            const std::string id = info.attribute("Id").value();
            if (document.accessKey.empty() && id.size() == 47 && id.rfind("NFe", 0) == 0) document.accessKey = id.substr(3);
            document.issuerCnpj = cnpjOrCpf(emit);
            document.issuerName = childText(emit, "xNome");
            document.issuedAt = childText(ide, "dhEmi");
            if (document.issuedAt.empty()) document.issuedAt = childText(ide, "dEmi");
            document.totalValue = path(info, {"total", "ICMSTot", "vNF"}).text().get();
            // 100 and 150 authorise the use; 110, 205, 301, 302 and 303 deny it.
            switch (smallNumber(childText(protocol, "cStat"))) {
                case 100: case 150: document.situation = 1; break;
                case 110: case 205: case 301: case 302: case 303: document.situation = 2; break;
                default: document.situation = 0;
            }
            break;
        }
        case DistDocKind::EventSummary:
            document.accessKey = childText(root, "chNFe");
            document.issuerCnpj = cnpjOrCpf(root);
            document.issuedAt = childText(root, "dhEvento");
            document.eventType = smallNumber(childText(root, "tpEvento"));
            break;
        case DistDocKind::EventRecord: {
            const pugi::xml_node info = path(root, {"evento", "infEvento"});
            document.accessKey = childText(info, "chNFe");
            document.issuerCnpj = cnpjOrCpf(info);
            document.issuedAt = childText(info, "dhEvento");
            document.eventType = smallNumber(childText(info, "tpEvento"));
            break;
        }
    }
    if (!allDigits(document.accessKey) || document.accessKey.size() != 44) {
        why = "o documento não traz uma chave de acesso de 44 dígitos";
        return false;
    }
    document.xml = std::move(xml);
    return true;
}

DistAnswer parseDistAnswer(std::string_view soapAnswer) {
    pugi::xml_document doc;
    if (!doc.load_buffer(soapAnswer.data(), soapAnswer.size(), pugi::parse_default, pugi::encoding_utf8))
        throw EventError("Resposta do serviço de distribuição de DF-e malformada (não é XML).");
    // retDistDFeInt is looked for anywhere in the tree, so the SOAP wrapper's shape and prefixes
    // do not matter.
    const pugi::xml_node result = firstNamed(doc, "retDistDFeInt");
    if (!result) {
        const pugi::xml_node fault = firstNamed(doc, "Fault");
        const pugi::xml_node reason = fault ? firstNamed(fault, "Text") : pugi::xml_node();
        // The "falha:" in this message is what askDistribution looks for to tell a SOAP fault
        // apart from other errors.
        if (reason)
            throw EventError(std::string("O serviço de distribuição de DF-e devolveu uma falha: ") + reason.text().get());
        throw EventError("Resposta do serviço de distribuição de DF-e malformada (sem retDistDFeInt).");
    }
    DistAnswer answer;
    answer.status = smallNumber(childText(result, "cStat"));
    // A missing or non-numeric cStat reads as 0 and is treated as malformed.
    if (answer.status == 0) throw EventError("Resposta do serviço de distribuição de DF-e malformada (sem cStat).");
    answer.reason = childText(result, "xMotivo");
    answer.answeredAt = childText(result, "dhResp");
    answer.lastNsu = childText(result, "ultNSU");
    answer.maxNsu = childText(result, "maxNSU");
    for (const std::string* nsu : {&answer.lastNsu, &answer.maxNsu})
        if (!nsu->empty() && (!allDigits(*nsu) || nsu->size() > 15))
            throw EventError("Resposta do serviço de distribuição de DF-e malformada (NSU \"" + *nsu + "\").");
    // A missing loteDistDFeInt gives an empty node with no children, so an answer without
    // documents is parsed normally.
    for (const auto& zip : child(result, "loteDistDFeInt").children()) {
        if (zip.type() != pugi::node_element || localName(zip.name()) != "docZip") continue;
        const std::string nsu = zip.attribute("NSU").value();
        const std::string schema = zip.attribute("schema").value();
        std::string xml;
        std::string why;
        // Each docZip gets a fresh document, so a failed one leaves nothing behind.
        DistDocument document{};
        if (!nsu.empty() && (!allDigits(nsu) || nsu.size() > 15))
            why = "NSU inválido";
        else if (unpackDocZip(zip.text().get(), xml, why) && readDistDocument(schema, std::move(xml), document, why)) {
            document.nsu = nsu;
            answer.documents.push_back(std::move(document));
            continue;
        }
        answer.skipped.push_back("Documento " + nsuLabel(nsu) + " (" + (schema.empty() ? "sem esquema" : schema) +
                                 ") ignorado: " + why + ".");
    }
    // The raw SOAP text is kept alongside the parsed fields.
    answer.wholeAnswer = std::string(soapAnswer);
    return answer;
}

DistAnswer askDistribution(const EventEndpoint& endpoint, const ClientCertificate& certificate,
                           const DistRequest& request) {
    ensureCryptoReady();
    // The request is built and checked before any network call, so invalid input fails without
    // contacting the service.
    const std::string message = buildDistRequest(request);
    HttpsRequest https;
    https.url = endpoint.url;
    https.caFile = endpoint.authorityCaFile;
    https.certificate = &certificate;
    https.timeoutSeconds = endpoint.timeoutSeconds;
    https.service = "serviço de distribuição de DF-e";
    // 50 documents of up to 500 KB each, in base64 of gzip: well under this.
    https.maxAnswerBytes = 32u << 20;
    const HttpsAnswer answer = soapPost(https, kDistributionAction, distSoapEnvelope(message));
    // On a status other than 200, the body is parsed only to pull out a SOAP fault's text. Other
    // parse errors are dropped, and the HTTP status is always reported.
    if (answer.status != 200) {
        std::string fault;
        try {
            parseDistAnswer(answer.body);
        } catch (const EventError& error) {
            if (std::string(error.what()).find("falha:") != std::string::npos) fault = std::string(" ") + error.what();
        }
        throw EventError("O serviço de distribuição de DF-e respondeu com o erro HTTP " + std::to_string(answer.status) +
                         "." + fault);
    }
    return parseDistAnswer(answer.body);
}

}  // namespace nfe
