// authority-stub DIR --port N [--answer 135|136|573] [--schemas FOLDER]
//
// A stand-in for the tax authority's event service, for tests and the demo. It serves HTTPS on
// 127.0.0.1 only with DIR/server.pem and DIR/server-key.pem, demands a client certificate issued
// by DIR/ca.pem (the files sample-company --authority writes), checks each request's signature
// and its event against the XSDs, answers retEnvEvento with the status it was told (event 297
// when the signature fails, batch 215 when the schema does), and prints one line per request:
//   chave=<key> evento=<tpEvento> tpAmb=<1|2> assinatura=<sim|nao> esquema=<ok|erro> resposta=<cStat>
// With --port 0 it takes a free port; the first line it prints names the address either way.
#include <httplib.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "nfe/recipient_event.h"
#include "nfe/xml_schema.h"
#include "nfe/xml_signature.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path folder;
    int port = -1;
    int answer = 135;
    fs::path schemas = NOTADESK_EVENT_SCHEMAS;
};

std::string text(const pugi::xml_node& root, const char* name) {
    return root.find_node([&](const pugi::xml_node& n) { return std::string_view(n.name()) == name; }).text().get();
}

// Brasília time, as the national environment stamps its answers.
std::string brasiliaNow() {
    const std::time_t now = std::time(nullptr) - 3 * 3600;
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S-03:00", &utc);
    return stamp;
}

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

std::string answerEnvelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">" +
           body + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

std::string digitsOr(const std::string& value, const char* fallback) {
    if (value.empty()) return fallback;
    for (char c : value)
        if (c < '0' || c > '9') return fallback;
    return value;
}

class Authority {
public:
    explicit Authority(Options options) : options_(std::move(options)) {}

    std::string handle(const std::string& request, std::string& line) {
        const std::string message = nfe::soapMessageContent(request);
        pugi::xml_document doc;
        const bool parsed = !message.empty() && doc.load_string(message.c_str());
        const std::string key = parsed ? text(doc, "chNFe") : "";
        const std::string type = parsed ? text(doc, "tpEvento") : "";
        const std::string environment = digitsOr(parsed ? text(doc, "tpAmb") : "", "2");
        const std::string lot = digitsOr(parsed ? text(doc, "idLote") : "", "0");
        const bool signatureOk = parsed && nfe::verifyEnveloped(message, "infEvento").valid;
        const std::string problems =
            parsed ? nfe::schemaProblems(message, options_.schemas / "envConfRecebto_v1.00.xsd") : "XML malformado";
        const bool schemaOk = problems.empty();
        if (!schemaOk) std::cerr << "authority-stub: esquema: " << problems;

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
            const std::string cnpj = text(doc, "CNPJ");
            body += cnpj.empty() ? "<CPFDest>" + text(doc, "CPF") + "</CPFDest>" : "<CNPJDest>" + cnpj + "</CNPJDest>";
            body += "<dhRegEvento>" + brasiliaNow() + "</dhRegEvento>";
            if (status == 135 || status == 136) {
                char protocol[32];
                std::snprintf(protocol, sizeof protocol, "891%012ld", ++protocols_ % 1000000000000L);
                body += std::string("<nProt>") + protocol + "</nProt>";
            }
            body += "</infEvento></retEvento></retEnvEvento>";
        }
        line = "chave=" + (key.empty() ? std::string("?") : key) + " evento=" + (type.empty() ? "?" : type) +
               " tpAmb=" + environment + " assinatura=" + (signatureOk ? "sim" : "nao") +
               " esquema=" + (schemaOk ? "ok" : "erro") + " resposta=" + std::to_string(status);
        return answerEnvelope(body);
    }

private:
    Options options_;
    std::atomic<long> protocols_{0};
};

int usage() {
    std::cerr << "uso: authority-stub PASTA --port N [--answer 135|136|573] [--schemas PASTA_XSD]\n";
    return 2;
}

}  // namespace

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
        else if (options.folder.empty() && !arg.empty() && arg[0] != '-')
            options.folder = arg;
        else
            return usage();
    }
    if (options.folder.empty() || options.port < 0 || options.port > 65535) return usage();
    if (options.answer != 135 && options.answer != 136 && options.answer != 573) return usage();

    const std::string cert = (options.folder / "server.pem").string();
    const std::string key = (options.folder / "server-key.pem").string();
    const std::string ca = (options.folder / "ca.pem").string();
    for (const auto& file : {cert, key, ca})
        if (!fs::is_regular_file(file)) {
            std::cerr << "authority-stub: arquivo não encontrado: " << file << "\n";
            return 1;
        }
    // A client certificate issued by the test CA is required for the handshake to complete.
    httplib::SSLServer server(cert.c_str(), key.c_str(), ca.c_str());
    if (!server.is_valid()) {
        std::cerr << "authority-stub: certificados do servidor inválidos em " << options.folder << "\n";
        return 1;
    }
    server.set_keep_alive_timeout(1);
    Authority authority(options);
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
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "authority-stub: não foi possível usar a porta " << options.port << " em 127.0.0.1\n";
        return 1;
    }
    std::cout << "authority-stub em https://127.0.0.1:" << port
              << "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx (resposta " << options.answer << ")" << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
