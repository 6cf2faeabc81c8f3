// Posting the event over HTTPS with the company's certificate as TLS client certificate.
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <mutex>
#include <system_error>

#include "nfe/recipient_event.h"
#include "nfe/crypto_setup.h"
#include "nfe/xml_schema.h"

namespace nfe {

namespace {

constexpr const char* kContentType =
    "Content-Type: application/soap+xml; charset=utf-8; "
    "action=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento\"";
constexpr std::size_t kMaxAnswer = 8 << 20;

struct Received {
    std::string body;
    bool tooLarge = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const std::size_t bytes = size * count;
    if (received->body.size() + bytes > kMaxAnswer) {
        received->tooLarge = true;
        return 0;
    }
    received->body.append(data, bytes);
    return bytes;
}

// The key's PEM lives only in this buffer, wiped when the send ends.
struct SecretText {
    std::string text;
    ~SecretText() {
        if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    }
};

std::string transportMessage(CURLcode code, const std::string& url, const char* detail) {
    const std::string why = detail && *detail ? std::string(" (") + detail + ")" : std::string();
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            return "O certificado do servidor do serviço de eventos não é reconhecido: não foi emitido por uma "
                   "autoridade certificadora confiável ou não corresponde ao endereço " + url + why + ".";
        case CURLE_SSL_CACERT_BADFILE:
            return "O arquivo de certificados da autoridade não pôde ser lido" + why + ".";
        case CURLE_SSL_CERTPROBLEM:
            return "O certificado digital da empresa não pôde ser usado na conexão" + why + ".";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return "A conexão segura (TLS) com o serviço de eventos foi recusada ou interrompida; verifique se o "
                   "certificado digital da empresa é aceito pelo serviço" + why + ".";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return "Não foi possível conectar ao serviço de eventos em " + url + why + ".";
        case CURLE_OPERATION_TIMEDOUT:
            return "O serviço de eventos não respondeu a tempo (" + url + ").";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "Endereço do serviço de eventos inválido (somente HTTPS): " + url + ".";
        default:
            return "Falha na comunicação com o serviço de eventos" + why + ".";
    }
}

std::string post(const EventEndpoint& endpoint, const ClientCertificate& certificate, const std::string& body) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::error_code error;
    if (!endpoint.authorityCaFile.empty() && !std::filesystem::is_regular_file(endpoint.authorityCaFile, error))
        throw EventError("Arquivo de certificados da autoridade não encontrado: " + endpoint.authorityCaFile.string() + ".");

    CURL* curl = curl_easy_init();
    if (!curl) throw EventError("Não foi possível preparar a conexão com o serviço de eventos.");
    std::unique_ptr<CURL, void (*)(CURL*)> guard(curl, curl_easy_cleanup);
    curl_slist* headers = curl_slist_append(nullptr, kContentType);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headers, curl_slist_free_all);

    std::string certificatePem = certificate.certificatePem();
    SecretText keyPem{certificate.privateKeyPem()};
    curl_blob certBlob{certificatePem.data(), certificatePem.size(), CURL_BLOB_NOCOPY};
    curl_blob keyBlob{keyPem.text.data(), keyPem.text.size(), CURL_BLOB_NOCOPY};
    Received received;
    char detail[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, endpoint.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!endpoint.authorityCaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, endpoint.authorityCaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &certBlob);
    curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &keyBlob);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, endpoint.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(curl);
    if (received.tooLarge) throw EventError("Resposta do serviço de eventos grande demais.");
    if (code != CURLE_OK) throw EventError(transportMessage(code, endpoint.url, detail));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A SOAP fault comes with 500 and says more than the status does.
    if (status != 200) {
        try {
            parseEventAnswer(received.body);
        } catch (const EventError& fault) {
            if (std::string(fault.what()).find("falha:") != std::string::npos)
                throw EventError("O serviço de eventos respondeu com o erro HTTP " + std::to_string(status) + ". " +
                                 fault.what());
        }
        throw EventError("O serviço de eventos respondeu com o erro HTTP " + std::to_string(status) + ".");
    }
    return received.body;
}

// procEventoNFe: the signed evento, cut out as text so its signature stays as sent, then the answer.
std::string eventRecord(const std::string& signedBatch, const std::string& answerXml) {
    const auto start = signedBatch.find("<evento");
    const auto end = signedBatch.rfind("</evento>");
    if (start == std::string::npos || end == std::string::npos) return {};
    return "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
           signedBatch.substr(start, end + 9 - start) + answerXml + "</procEventoNFe>";
}

}  // namespace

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
