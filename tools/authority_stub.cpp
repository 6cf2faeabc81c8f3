// authority-stub DIR --port N [--answer 135|136|573] [--schemas FOLDER] [--dist-schemas FOLDER]
//                [--repeat-window-ms MS]
//
// A stand-in for the tax authority's event and distribution services, for tests and the demo. It
// serves HTTPS on 127.0.0.1 only with DIR/server.pem and DIR/server-key.pem, demands a client
// certificate issued by DIR/ca.pem (the files sample-company --authority writes).
//
// Events: checks each request's signature and its event against the XSDs, answers retEnvEvento
// with the status it was told (event 297 when the signature fails, batch 215 when the schema
// does), and prints one line per request:
//   chave=<key> evento=<tpEvento> tpAmb=<1|2> assinatura=<sim|nao> esquema=<ok|erro> resposta=<cStat>
//
// Distribution: the NF-e files of DIR/distribuicao (*.xml, in name order) addressed to a CNPJ
// make its queue: a summary (resNFe) of each, NSUs 1, 2, ... in that order; an awareness event
// (210210) registered for a key adds its whole NF-e (procNFe) at the end of the queue. A request
// (checked against distDFeInt_v1.01.xsd) gets up to 50 documents after its ultNSU (138), 137 at
// the end, and 656 when the same CNPJ asks from the same ultNSU again within a second (or MS
// milliseconds: tests on a busy machine widen it). One line
// per request:
//   distribuicao cnpj=<cnpj> consulta=<ultNSU|NSU|chNFe>:<value> esquema=<ok|erro> resposta=<cStat>
//     documentos=<n> ultNSU=<nsu> maxNSU=<nsu>
// With --port 0 it takes a free port; the first line it prints names the address either way.
#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "store/whole_file.h"
#include "nfe/distribution.h"
#include "nfe/nfe_values.h"
#include "nfe/recipient_event.h"
#include "nfe/xml_schema.h"
#include "nfe/xml_signature.h"

namespace {

namespace fs = std::filesystem;

// Command-line settings that main fills in. A port of -1 means no --port was given, and main
// rejects it. answer is the status that each well-formed, correctly signed event receives.
// repeatWindowMs is the span within which the same ultNSU query from the same CNPJ gets 656.
struct Options {
    fs::path folder;
    int port = -1;
    int answer = 135;
    fs::path schemas = NOTADESK_EVENT_SCHEMAS;
    fs::path distSchemas = NOTADESK_DIST_SCHEMAS;
    int repeatWindowMs = 1000;
};

// Returns the text of the first element anywhere under root whose name matches exactly, searching
// in document order. An absent element yields an empty string, so callers treat missing and empty
// alike. pugixml names include any prefix, so a prefixed element would not match.
std::string text(const pugi::xml_node& root, const char* name) {
    return root.find_node([&](const pugi::xml_node& n) { return std::string_view(n.name()) == name; }).text().get();
}

// Brasília time, as the national environment stamps its answers.
std::string brasiliaNow() {
    // Shifts the clock back three hours and then formats it as if it were UTC, so the fields read
    // as local time at a fixed -03:00. For example, 15:00 UTC prints as 12:00:00-03:00.
    const std::time_t now = std::time(nullptr) - 3 * 3600;
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S-03:00", &utc);
    return stamp;
}

// The xMotivo text for each status the event service can return. Any other status gets the bare
// "Rejeicao".
std::string reasonOf(int status) {
    switch (status) {
        case 135: return "Evento registrado e vinculado a NF-e";
        case 136: return "Evento registrado, mas nao vinculado a NF-e";
        case 573: return "Rejeicao: Duplicidade de evento";
        case 297: return "Rejeicao: Assinatura difere do calculado";
        case 215: return "Rejeicao: Falha no schema XML";
    }
    return "Rejeicao";
}

// Wraps a retEnvEvento body in the SOAP 1.2 envelope and the result element of the event service.
// The body is inserted as it is, without escaping.
std::string answerEnvelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">" +
           body + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// Returns value only if it is non-empty and made only of ASCII digits, otherwise fallback, so
// tpAmb and idLote echoed back are digits. For example, "1" stays "1", while "" or "2a" becomes
// the fallback.
std::string digitsOr(const std::string& value, const char* fallback) {
    if (value.empty()) return fallback;
    for (char c : value)
        if (c < '0' || c > '9') return fallback;
    return value;
}

// The distribution queue: one NF-e file of the queue folder, and the documents handed out.
struct QueuedNfe {
    // The characters of infNFe's Id after its first three.
    std::string key;
    std::string recipient;  // CNPJ or CPF of dest
    std::string summary;    // resNFe
    std::string whole;      // nfeProc
    // The versao attribute of infNFe. It is reused for nfeProc, for protNFe and for the procNFe
    // schema file name.
    std::string wholeVersion;
};

// One entry of the distribution queue, whose NSU is its index plus one. recipient decides which
// requester sees it, and schema goes into the docZip schema attribute.
struct QueuedDocument {
    std::string recipient;
    std::string key;
    std::string schema;
    std::string xml;
};

// Text of a direct child only, not of deeper descendants. It is empty when either the parent or
// the child is absent.
std::string child(const pugi::xml_node& parent, const char* name) { return parent.child(name).text().get(); }

// An offset for dates the old layouts wrote without one.
std::string withOffset(std::string stamp) {
    // A bare YYYY-MM-DD first gets T00:00:00, and being then 19 characters long it also gets
    // -03:00. Stamps of any other length, such as ones that already carry an offset, pass through
    // unchanged.
    if (stamp.size() == 10) stamp += "T00:00:00";
    if (stamp.size() == 19) stamp += "-03:00";
    return stamp;
}

// The NF-e of a file as the authority keeps it: the signed NFe as it was sent (cut out as text,
// so its signature stays valid) and its authorisation; an NF-e sent without one gets it here.
std::optional<QueuedNfe> queuedNfe(const std::string& text) {
    pugi::xml_document doc;
    // Unparsable text yields no entry, and the constructor then reports the file and leaves it out
    // of the queue.
    if (!doc.load_string(text.c_str())) return std::nullopt;
    const pugi::xml_node nfe = doc.find_node([](const pugi::xml_node& n) { return std::string_view(n.name()) == "NFe"; });
    const pugi::xml_node info = nfe.child("infNFe");
    const std::string id = info.attribute("Id").value();
    // The NFe is found again as raw text, bounded by the first "<NFe" and the first "</NFe>", so
    // the copy keeps exactly the bytes its signature covers.
    const auto start = text.find("<NFe");
    const auto end = text.find("</NFe>");
    // The Id must be 47 characters, three plus the 44-character key. A missing infNFe, any other
    // Id length, or text bounds that cannot be found all reject the file.
    if (!info || id.size() != 47 || start == std::string::npos || end == std::string::npos) return std::nullopt;
    QueuedNfe queued;
    queued.key = id.substr(3);
    const pugi::xml_node dest = info.child("dest");
    // The CNPJ of dest wins, then the CPF. With neither, recipient is empty and only requests that
    // carry no CNPJ or CPF would match it.
    queued.recipient = child(dest, "CNPJ").empty() ? child(dest, "CPF") : child(dest, "CNPJ");
    const pugi::xml_node ide = info.child("ide");
    const pugi::xml_node emit = info.child("emit");
    queued.wholeVersion = info.attribute("versao").value();
    // Fallback protocol number made of "1", key characters 0-1, 2-3 and 25-33, and a final "1", 15
    // characters in all. It is used only when the file has no infProt.
    const std::string protocolNumber = "1" + queued.key.substr(0, 2) + queued.key.substr(2, 2) + queued.key.substr(25, 9) + "1";
    // An infProt anywhere in the file supplies the receipt time and nProt. Without one, the
    // receipt time is the issue time.
    pugi::xml_node protocol = doc.find_node([](const pugi::xml_node& n) { return std::string_view(n.name()) == "infProt"; });
    // dhEmi is used when present, otherwise dEmi, and the result passes through withOffset.
    const std::string issued = withOffset(child(ide, "dhEmi").empty() ? child(ide, "dEmi") : child(ide, "dhEmi"));
    const std::string received = protocol ? withOffset(child(protocol, "dhRecbto")) : issued;
    const std::string number = protocol ? child(protocol, "nProt") : protocolNumber;
    // The + 6 keeps the six characters of "</NFe>" in the copy.
    const std::string nfeText = text.substr(start, end + 6 - start);
    // The whole document is the untouched NFe text followed by a protNFe that always reports
    // status 100, with tpAmb taken from ide.
    queued.whole = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + queued.wholeVersion + "\">" + nfeText +
                   "<protNFe versao=\"" + queued.wholeVersion + "\"><infProt><tpAmb>" + child(ide, "tpAmb") +
                   "</tpAmb><verAplic>STUB_1.0</verAplic><chNFe>" + queued.key + "</chNFe><dhRecbto>" + received +
                   "</dhRecbto><nProt>" + number + "</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                   "</infProt></protNFe></nfeProc>";
    // The issuer element of the summary is the emitter's CNPJ when present, otherwise its CPF.
    const std::string issuer = child(emit, "CNPJ").empty() ? "<CPF>" + child(emit, "CPF") + "</CPF>"
                                                           : "<CNPJ>" + child(emit, "CNPJ") + "</CNPJ>";
    // DigestValue of the file's first signature. It is copied into digVal only when non-empty.
    const std::string digest =
        doc.find_node([](const pugi::xml_node& n) { return std::string_view(n.name()) == "DigestValue"; }).text().get();
    // The summary trims xNome to its first 60 bytes before escaping it, and always reports cSitNFe
    // 1.
    queued.summary = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + queued.key + "</chNFe>" +
                     issuer + "<xNome>" + nfe::xmlEscaped(child(emit, "xNome").substr(0, 60)) + "</xNome><IE>" +
                     child(emit, "IE") + "</IE><dhEmi>" + issued + "</dhEmi><tpNF>" + child(ide, "tpNF") + "</tpNF><vNF>" +
                     info.child("total").child("ICMSTot").child("vNF").text().get() + "</vNF>" +
                     (digest.empty() ? "" : "<digVal>" + digest + "</digVal>") + "<dhRecbto>" + received +
                     "</dhRecbto><nProt>" + number + "</nProt><cSitNFe>1</cSitNFe></resNFe>";
    return queued;
}

// The xMotivo text for the distribution statuses. Any other status gets "Rejeicao".
std::string distReason(int status) {
    switch (status) {
        case 137: return "Nenhum documento localizado";
        case 138: return "Documento localizado";
        case 215: return "Rejeicao: Falha no schema XML";
        case 589: return "Rejeicao: Numero do NSU informado superior ao maior NSU da base de dados do Ambiente Nacional";
        case 656: return "Rejeicao: Consumo Indevido";
    }
    return "Rejeicao";
}

// Wraps a retDistDFeInt body in the SOAP 1.2 envelope and the response elements of the
// distribution service.
std::string distEnvelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
           "<nfeDistDFeInteresseResult>" + body + "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
}

// Holds the state shared by both endpoints. handle serves events and distribute serves queries,
// and noteEvent links them: a registered awareness event appends the whole NF-e to documents_,
// which distribute then hands out. queueMutex_ guards the queue state because httplib may run
// handlers on several threads at once.
class Authority {
public:
    // The queue is built once, from the .xml regular files of DIR/distribuicao. A missing folder
    // leaves the queue empty, because the error_code overload of directory_iterator does not
    // throw.
    explicit Authority(Options options) : options_(std::move(options)) {
        const fs::path queue = options_.folder / "distribuicao";
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(queue, error))
            if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
        // Sorting fixes the NSUs: the n-th valid file in path order gets NSU n, counting files of
        // every recipient. For example, a.xml and b.xml get NSU 1 and NSU 2.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto nfe = queuedNfe(store::readWholeFile(file));
            if (!nfe) {
                std::cerr << "authority-stub: não é uma NF-e, fora da fila: " << file << "\n";
                continue;
            }
            documents_.push_back({nfe->recipient, nfe->key, "resNFe_v1.01.xsd", nfe->summary});
            // A later file with the same key replaces the earlier one in nfes_, while both
            // summaries stay in the queue.
            nfes_[nfe->key] = std::move(*nfe);
        }
    }

    // After a registered awareness event the whole NF-e joins the queue, once.
    void noteEvent(const std::string& key, const std::string& type, int status) {
        // Only event 210210 registered with 135 or 136 releases a document. Every other type or
        // status does nothing.
        if (type != "210210" || (status != 135 && status != 136)) return;
        std::lock_guard<std::mutex> lock(queueMutex_);
        const auto nfe = nfes_.find(key);
        // Keys absent from the queue are ignored. released_.insert returns false for a repeat, so
        // a second awareness event for the same key adds nothing.
        if (nfe == nfes_.end() || !released_.insert(key).second) return;
        // The new document is appended at the end, so its NSU is the new queue size. The schema
        // name follows wholeVersion; for example, versao 4.00 gives procNFe_v4.00.xsd.
        documents_.push_back({nfe->second.recipient, key, "procNFe_v" + nfe->second.wholeVersion + ".xsd", nfe->second.whole});
    }

    // Answers one distDFeInt request and writes the log line into line. The query kind is chosen
    // by which element is non-empty, in this order: ultNSU, then NSU, then chNFe.
    std::string distribute(const std::string& request, std::string& line) {
        const std::string message = nfe::soapMessageContent(request);
        pugi::xml_document doc;
        // An empty SOAP message or a parse failure is reported as a schema problem. Every field
        // read below then defaults to empty, and tpAmb defaults to "2".
        const bool parsed = !message.empty() && doc.load_string(message.c_str());
        const std::string problems =
            parsed ? nfe::schemaProblems(message, options_.distSchemas / "distDFeInt_v1.01.xsd") : "XML malformado";
        if (!problems.empty()) std::cerr << "authority-stub: esquema: " << problems;
        const std::string environment = digitsOr(parsed ? text(doc, "tpAmb") : "", "2");
        const std::string cnpj = parsed ? (text(doc, "CNPJ").empty() ? text(doc, "CPF") : text(doc, "CNPJ")) : "";
        const std::string lastNsu = parsed ? text(doc, "ultNSU") : "";
        const std::string oneNsu = parsed ? text(doc, "NSU") : "";
        const std::string key = parsed ? text(doc, "chNFe") : "";
        // The query label for the log line, such as "ultNSU:0". With no ultNSU and no NSU it falls
        // back to the key, even when the key is empty.
        const std::string query = !lastNsu.empty() ? "ultNSU:" + lastNsu : !oneNsu.empty() ? "NSU:" + oneNsu : "chNFe:" + key;

        int status = 0;
        std::vector<std::pair<long long, const QueuedDocument*>> handed;
        long long maxNsu = 0;
        long long answeredNsu = 0;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            // maxNsu is the highest NSU addressed to this requester, not the queue length. With A
            // at NSU 1 and 3 and B at NSU 2, A's maxNSU is 3 and B's is 2. A requester with no
            // documents gets 0.
            for (std::size_t i = 0; i < documents_.size(); ++i)
                if (documents_[i].recipient == cnpj) maxNsu = static_cast<long long>(i + 1);
            const auto now = std::chrono::steady_clock::now();
            if (!problems.empty()) {
                status = 215;
            } else if (!lastNsu.empty()) {
                const long long from = std::stoll(lastNsu);
                const auto previous = lastAsked_.find(cnpj);
                // A repeat means the same CNPJ asking from the same ultNSU within the window.
                // lastAsked_ is updated even on a repeat, so each repeat restarts the window: with
                // 1000 ms, queries at 0, 600 and 1200 ms get 138 or 137, then 656, then 656 again.
                const bool again = previous != lastAsked_.end() && previous->second.first == from &&
                                   now - previous->second.second < std::chrono::milliseconds(options_.repeatWindowMs);
                lastAsked_[cnpj] = {from, now};
                if (again) {
                    status = 656;
                    answeredNsu = from;
                } else if (from > maxNsu) {
                    status = 589;
                    answeredNsu = from;
                } else {
                    // The scan starts at index from, which is NSU from+1, and takes at most 50 of
                    // the requester's documents. With queue A,B,A and ultNSU 0, A gets NSU 1 and 3
                    // and ultNSU 3. Asking again from 3 finds nothing, so ultNSU becomes maxNsu,
                    // 3.
                    for (std::size_t i = static_cast<std::size_t>(from); i < documents_.size() && handed.size() < 50; ++i)
                        if (documents_[i].recipient == cnpj) handed.push_back({static_cast<long long>(i + 1), &documents_[i]});
                    answeredNsu = handed.empty() ? maxNsu : handed.back().first;
                }
            } else if (!oneNsu.empty()) {
                const long long nsu = std::stoll(oneNsu);
                // A single NSU is handed out only if it exists and belongs to this requester. The
                // answer echoes the requested NSU even when nothing is found.
                if (nsu >= 1 && nsu <= static_cast<long long>(documents_.size()) && documents_[nsu - 1].recipient == cnpj)
                    handed.push_back({nsu, &documents_[nsu - 1]});
                answeredNsu = nsu;
            } else {
                // The latest document of the key: the whole NF-e once released, else its summary.
                for (std::size_t i = documents_.size(); i-- > 0;)
                    if (documents_[i].recipient == cnpj && documents_[i].key == key) {
                        handed.push_back({static_cast<long long>(i + 1), &documents_[i]});
                        break;
                    }
                // The answer's ultNSU is the NSU of the document found, or 0 when there is none.
                answeredNsu = handed.empty() ? 0 : handed.back().first;
            }
            // An error status set above stands. Otherwise the status is 138 when documents are
            // handed out and 137 when none are.
            if (status == 0) status = handed.empty() ? 137 : 138;

            // ultNSU, maxNSU and each docZip NSU are all written through nfe::distNsu, and dhResp
            // is Brasília time.
            std::string body = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>" +
                               environment + "</tpAmb><verAplic>STUB_1.0</verAplic><cStat>" + std::to_string(status) +
                               "</cStat><xMotivo>" + distReason(status) + "</xMotivo><dhResp>" + brasiliaNow() +
                               "</dhResp><ultNSU>" + nfe::distNsu(std::to_string(answeredNsu)) + "</ultNSU><maxNSU>" +
                               nfe::distNsu(std::to_string(maxNsu)) + "</maxNSU>";
            if (!handed.empty()) {
                body += "<loteDistDFeInt>";
                // Each document keeps the schema name it was queued with, and its XML is packed by
                // nfe::packDocZip.
                for (const auto& [nsu, document] : handed)
                    body += "<docZip NSU=\"" + nfe::distNsu(std::to_string(nsu)) + "\" schema=\"" + document->schema + "\">" +
                            nfe::packDocZip(document->xml) + "</docZip>";
                body += "</loteDistDFeInt>";
            }
            body += "</retDistDFeInt>";
            line = "distribuicao cnpj=" + (cnpj.empty() ? std::string("?") : cnpj) + " consulta=" + query +
                   " esquema=" + (problems.empty() ? "ok" : "erro") + " resposta=" + std::to_string(status) +
                   " documentos=" + std::to_string(handed.size()) + " ultNSU=" + std::to_string(answeredNsu) +
                   " maxNSU=" + std::to_string(maxNsu);
            // The answer is built and returned while queueMutex_ is still held. handed points into
            // documents_, which noteEvent may grow, and so reallocate, on another thread.
            return distEnvelope(body);
        }
    }

    // Answers one event batch and writes the log line into line. A schema failure gives batch
    // status 215 with no retEvento. Otherwise the batch is 128 and the event carries
    // options_.answer, or 297 when the signature fails.
    std::string handle(const std::string& request, std::string& line) {
        const std::string message = nfe::soapMessageContent(request);
        pugi::xml_document doc;
        const bool parsed = !message.empty() && doc.load_string(message.c_str());
        const std::string key = parsed ? text(doc, "chNFe") : "";
        const std::string type = parsed ? text(doc, "tpEvento") : "";
        const std::string environment = digitsOr(parsed ? text(doc, "tpAmb") : "", "2");
        const std::string lot = digitsOr(parsed ? text(doc, "idLote") : "", "0");
        // The enveloped signature is verified over the infEvento element. An unparsed message
        // counts as unsigned.
        const bool signatureOk = parsed && nfe::verifyEnveloped(message, "infEvento").valid;
        const std::string problems =
            parsed ? nfe::schemaProblems(message, options_.schemas / "envConfRecebto_v1.00.xsd") : "XML malformado";
        const bool schemaOk = problems.empty();
        if (!schemaOk) std::cerr << "authority-stub: esquema: " << problems;

        // The status starts as the configured answer, so 573 is reported whenever it was chosen,
        // whatever the event.
        int status = options_.answer;
        std::string body = "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>" + lot +
                           "</idLote><tpAmb>" + environment + "</tpAmb><verAplic>STUB_1.0</verAplic><cOrgao>91</cOrgao>";
        if (!schemaOk) {
            status = 215;
            body += "<cStat>215</cStat><xMotivo>" + reasonOf(215) + "</xMotivo></retEnvEvento>";
        } else {
            if (!signatureOk) status = 297;
            body += "<cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo><retEvento versao=\"1.00\">"
                    "<infEvento><tpAmb>" + environment + "</tpAmb><verAplic>STUB_1.0</verAplic><cOrgao>91</cOrgao>"
                    "<cStat>" + std::to_string(status) + "</cStat><xMotivo>" + reasonOf(status) + "</xMotivo>"
                    "<chNFe>" + key + "</chNFe><tpEvento>" + type + "</tpEvento><xEvento>" +
                    nfe::eventDescription(std::stoi(type)) + "</xEvento><nSeqEvento>" + text(doc, "nSeqEvento") +
                    "</nSeqEvento>";
            // The first CNPJ anywhere in the message decides CNPJDest. Without one, the first CPF
            // is used for CPFDest.
            const std::string cnpj = text(doc, "CNPJ");
            body += cnpj.empty() ? "<CPFDest>" + text(doc, "CPF") + "</CPFDest>" : "<CNPJDest>" + cnpj + "</CNPJDest>";
            body += "<dhRegEvento>" + brasiliaNow() + "</dhRegEvento>";
            // Only statuses 135 and 136 carry a protocol number.
            if (status == 135 || status == 136) {
                char protocol[32];
                // The atomic increment gives distinct numbers to concurrent handlers. The counter,
                // modulo 10^12, is printed as 12 digits after 891, so the first number is
                // 891000000000001.
                std::snprintf(protocol, sizeof protocol, "891%012ld", ++protocols_ % 1000000000000L);
                body += std::string("<nProt>") + protocol + "</nProt>";
            }
            body += "</infEvento></retEvento></retEnvEvento>";
        }
        // Only events that pass both the schema and the signature check reach noteEvent, which
        // also checks the type and the status.
        if (schemaOk && signatureOk) noteEvent(key, type, status);
        line = "chave=" + (key.empty() ? std::string("?") : key) + " evento=" + (type.empty() ? "?" : type) +
               " tpAmb=" + environment + " assinatura=" + (signatureOk ? "sim" : "nao") +
               " esquema=" + (schemaOk ? "ok" : "erro") + " resposta=" + std::to_string(status);
        return answerEnvelope(body);
    }

private:
    Options options_;
    // Counter for event protocol numbers. It is shared by concurrent handlers, hence atomic.
    std::atomic<long> protocols_{0};
    // Guards documents_, released_ and lastAsked_, which event and distribution handlers touch
    // concurrently.
    std::mutex queueMutex_;
    // Each NF-e read at start, by key. noteEvent looks keys up here.
    std::map<std::string, QueuedNfe> nfes_;
    std::vector<QueuedDocument> documents_;  // NSU = index + 1
    // Keys whose whole NF-e has already been appended, so each one is appended at most once.
    std::set<std::string> released_;
    // For each CNPJ, the last ultNSU it asked from and when, which drives the 656 answer.
    std::map<std::string, std::pair<long long, std::chrono::steady_clock::time_point>> lastAsked_;
};

// Prints the usage text and returns exit status 2.
int usage() {
    std::cerr << "uso: authority-stub PASTA --port N [--answer 135|136|573] [--schemas PASTA_XSD] [--dist-schemas PASTA_XSD]\n"
                 "       [--repeat-window-ms MS]\n";
    return 2;
}

}  // namespace

// Parses the options in any order. The first bare argument is DIR, and an unknown option, an
// option missing its value or a second bare argument all print the usage.
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc)
            options.port = std::atoi(argv[++i]);
        else if (arg == "--answer" && i + 1 < argc)
            options.answer = std::atoi(argv[++i]);
        else if (arg == "--schemas" && i + 1 < argc)
            options.schemas = argv[++i];
        else if (arg == "--dist-schemas" && i + 1 < argc)
            options.distSchemas = argv[++i];
        else if (arg == "--repeat-window-ms" && i + 1 < argc)
            options.repeatWindowMs = std::atoi(argv[++i]);
        else if (options.folder.empty() && !arg.empty() && arg[0] != '-')
            options.folder = arg;
        else
            return usage();
    }
    // Port 0 is accepted and later means a free port. The default of -1 makes --port mandatory.
    if (options.folder.empty() || options.port < 0 || options.port > 65535) return usage();
    // Only the three event answers listed in the usage are accepted.
    if (options.answer != 135 && options.answer != 136 && options.answer != 573) return usage();

    const std::string cert = (options.folder / "server.pem").string();
    const std::string key = (options.folder / "server-key.pem").string();
    const std::string ca = (options.folder / "ca.pem").string();
    // All three PEM files must exist before the server is built, so a missing one is named instead
    // of surfacing as an invalid server.
    for (const auto& file : {cert, key, ca})
        if (!fs::is_regular_file(file)) {
            std::cerr << "authority-stub: arquivo não encontrado: " << file << "\n";
            return 1;
        }
    // A client certificate issued by the test CA is required for the handshake to complete.
    httplib::SSLServer server(cert.c_str(), key.c_str(), ca.c_str());
    // Files that exist but cannot be loaded as the server's certificates end the program with
    // status 1.
    if (!server.is_valid()) {
        std::cerr << "authority-stub: certificados do servidor inválidos em " << options.folder << "\n";
        return 1;
    }
    // Idle keep-alive connections are closed after one second.
    server.set_keep_alive_timeout(1);
    // The handlers capture authority and printing by reference. Both stay alive because main
    // blocks in listen_after_bind until the server stops.
    Authority authority(options);
    // Serialises printing, so concurrent handlers never interleave their log lines.
    std::mutex printing;
    server.Post("/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx", [&](const httplib::Request& request, httplib::Response& response) {
        std::string line;
        const std::string answer = authority.handle(request.body, line);
        {
            std::lock_guard<std::mutex> lock(printing);
            std::cout << line << std::endl;
        }
        response.set_content(answer, "application/soap+xml; charset=utf-8");
    });
    server.Post("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx", [&](const httplib::Request& request, httplib::Response& response) {
        std::string line;
        const std::string answer = authority.distribute(request.body, line);
        {
            std::lock_guard<std::mutex> lock(printing);
            std::cout << line << std::endl;
        }
        response.set_content(answer, "application/soap+xml; charset=utf-8");
    });
    int port = options.port;
    // With port 0 the system picks a free port, and a result of zero or less is treated as failure
    // below.
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "authority-stub: não foi possível usar a porta " << options.port << " em 127.0.0.1\n";
        return 1;
    }
    // The address is printed and flushed by endl before listening starts, so whoever reads stdout
    // learns the port first.
    std::cout << "authority-stub em https://127.0.0.1:" << port
              << "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx (resposta " << options.answer << ")" << std::endl;
    // Serves until the server stops. The exit status is 0 for a clean stop and 1 otherwise.
    return server.listen_after_bind() ? 0 : 1;
}
