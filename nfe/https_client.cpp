// libcurl under the SOAP services and the portal: one easy handle per request.
#include "nfe/https_client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <mutex>
#include <system_error>

namespace nfe {

namespace {

// One instance is shared by both callbacks of a single transfer. limit bounds the body, and
// separately bounds the total header bytes.
struct Received {
    std::string body;
    std::vector<std::string> headers;
    std::size_t limit = kDefaultMaxAnswerBytes;
    std::size_t headerBytes = 0;
    bool tooLarge = false;
};

// Returning fewer bytes than given makes libcurl abort the transfer, and tooLarge lets transfer()
// report the size as the cause. For example, with limit 1000 and 900 bytes held, a chunk of 200 is
// refused.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const std::size_t bytes = size * count;
    if (received->body.size() + bytes > received->limit) {
        received->tooLarge = true;
        return 0;
    }
    received->body.append(data, bytes);
    return bytes;
}

// libcurl calls this once per header line. Header bytes from every answer in the transfer,
// including interim ones, count toward the limit. Line endings are stripped and blank lines are
// not kept.
std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const std::size_t bytes = size * count;
    received->headerBytes += bytes;
    if (received->headerBytes > received->limit) {
        received->tooLarge = true;
        return 0;
    }
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A status line starts the headers of the next answer (after a redirect or a 100 Continue).
    if (line.rfind("HTTP/", 0) == 0) received->headers.clear();
    if (!line.empty()) received->headers.push_back(std::move(line));
    return bytes;
}

// The key's PEM lives only in this buffer, wiped when the request ends.
struct SecretText {
    std::string text;
    // OPENSSL_cleanse overwrites the bytes in a way the compiler does not optimise away. Only the
    // string's current buffer is wiped.
    ~SecretText() {
        if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    }
};

// Produces one Portuguese message per libcurl failure, naming request.service and, where useful,
// the address. detail is libcurl's error buffer, added in parentheses when it is non-empty. Broken
// TLS connections mention the company certificate only when one was sent.
std::string transportMessage(CURLcode code, const HttpsRequest& request, const std::string& url, const char* detail) {
    const std::string& service = request.service;
    const std::string why = detail && *detail ? std::string(" (") + detail + ")" : std::string();
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            return "O certificado do servidor do " + service + " não é reconhecido: não foi emitido por uma "
                   "autoridade certificadora confiável ou não corresponde ao endereço " + url + why + ".";
        case CURLE_SSL_CACERT_BADFILE:
            return "O arquivo de certificados da autoridade não pôde ser lido" + why + ".";
        case CURLE_SSL_CERTPROBLEM:
            return "O certificado digital da empresa não pôde ser usado na conexão" + why + ".";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            if (request.certificate)
                return "A conexão segura (TLS) com o " + service + " foi recusada ou interrompida; verifique se o "
                       "certificado digital da empresa é aceito pelo serviço" + why + ".";
            return "A conexão com o " + service + " foi recusada ou interrompida" + why + ".";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return "Não foi possível conectar ao " + service + " em " + url + why + ".";
        case CURLE_OPERATION_TIMEDOUT:
            return "O " + service + " não respondeu a tempo (" + url + ").";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "Endereço do " + service + " inválido (somente HTTPS): " + url + ".";
        default:
            return "Falha na comunicação com o " + service + why + ".";
    }
}

// Matches literal host strings only; no name is resolved.
bool isLoopbackHost(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// "https", or "http" when plain http to this machine is allowed and asked; throws otherwise.
const char* allowedScheme(const HttpsRequest& request, const std::string& address) {
    // The address is parsed with libcurl's URL API, so scheme and host are read the same way the
    // transfer reads them. Plain http needs allowLoopbackHttp, no client certificate and a
    // loopback host all together; anything else throws HttpError, including an address that cannot
    // be parsed.
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    const std::string invalid = "Endereço do " + request.service + " inválido (somente HTTPS): " + address + ".";
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) throw HttpError(invalid);
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
    const std::string schemeText = scheme ? scheme : "";
    const std::string hostText = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    if (schemeText == "https") return "https";
    if (schemeText == "http" && request.allowLoopbackHttp && !request.certificate && isLoopbackHost(hostText))
        return "http";
    throw HttpError(invalid);
}

// One exchange with address; a redirect comes back as the answer, its target in location.
HttpsAnswer transfer(const HttpsRequest& request, const std::string& address, const std::string* contentType,
                     std::string_view body, std::string& location) {
    // Checked on every hop, because perform() calls transfer() again for each redirect target.
    const char* scheme = allowedScheme(request, address);

    CURL* curl = curl_easy_init();
    if (!curl) throw HttpError("Não foi possível preparar a conexão com o " + request.service + ".");
    std::unique_ptr<CURL, void (*)(CURL*)> guard(curl, curl_easy_cleanup);
    curl_slist* headers = nullptr;
    // The guard points at headers itself, so it frees the list as it stands at exit, including
    // entries appended after the guard was made and exits by exception.
    std::unique_ptr<curl_slist*, void (*)(curl_slist**)> headerGuard(&headers, [](curl_slist** list) {
        curl_slist_free_all(*list);
    });
    if (contentType) headers = curl_slist_append(headers, ("Content-Type: " + *contentType).c_str());
    for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());

    std::string certificatePem;
    SecretText keyPem;
    curl_blob certBlob{};
    curl_blob keyBlob{};
    if (request.certificate) {
        certificatePem = request.certificate->certificatePem();
        keyPem.text = request.certificate->privateKeyPem();
        // With CURL_BLOB_NOCOPY, libcurl reads these buffers in place instead of copying them.
        // They are locals of this function, so they stay alive through curl_easy_perform, and the
        // key never sits in a copy held by libcurl.
        certBlob = {certificatePem.data(), certificatePem.size(), CURL_BLOB_NOCOPY};
        keyBlob = {keyPem.text.data(), keyPem.text.size(), CURL_BLOB_NOCOPY};
    }
    Received received;
    received.limit = request.maxAnswerBytes;
    char detail[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // Restricts the handle to the one scheme that allowedScheme approved.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
    // Redirects are followed by perform(), which checks every address the way it checks the first.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Stops libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (contentType) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so the viewed body must stay alive until
        // curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Requires at least TLS 1.2. Both the peer certificate and the host name are checked, against
    // caFile when one is given and libcurl's default CAs otherwise.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    if (request.certificate) {
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &certBlob);
        curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
        curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &keyBlob);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(curl);
    // Tested before the curl code, because a refused write also makes perform fail, and the size
    // is the real cause.
    if (received.tooLarge) throw HttpError("Resposta do " + request.service + " grande demais.");
    if (code != CURLE_OK) throw HttpError(transportMessage(code, request, address, detail));
    HttpsAnswer answer;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type) answer.contentType = type;
    answer.body = std::move(received.body);
    answer.headers = std::move(received.headers);
    char* target = nullptr;
    // Filled in even though FOLLOWLOCATION is off. It is empty when the answer is not a redirect.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    location = target ? target : "";
    return answer;
}

// Global libcurl init runs once per process, safely across threads. For example, with maxRedirects
// 2, a first 302 (hops 0) and a second 302 (hops 1) are followed, and a third (hops 2) throws.
// With maxRedirects of 0 or less, the redirect answer itself is returned to the caller.
HttpsAnswer perform(const HttpsRequest& request, const std::string* contentType, std::string_view body) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::error_code error;
    // A missing CA file is reported before any connection, with a clearer message than libcurl
    // gives.
    if (!request.caFile.empty() && !std::filesystem::is_regular_file(request.caFile, error))
        throw HttpError("Arquivo de certificados da autoridade não encontrado: " + request.caFile.string() + ".");
    std::string address = request.url;
    std::string location;
    for (long hops = 0;; ++hops) {
        HttpsAnswer answer = transfer(request, address, contentType, body, location);
        const bool redirect = answer.status >= 300 && answer.status < 400 && !location.empty();
        if (!redirect || request.maxRedirects <= 0) return answer;
        if (hops >= request.maxRedirects)
            throw HttpError("O " + request.service + " redirecionou a conexão vezes demais (" + request.url + ").");
        // 307 and 308 repeat the request as it was; the others continue with a GET.
        if (answer.status != 307 && answer.status != 308) {
            contentType = nullptr;
            body = {};
        }
        // libcurl's redirect URL is already absolute, so a relative Location header has been
        // resolved.
        address = location;
    }
}

}  // namespace

// SOAP 1.2 carries the action as a parameter of the Content-Type rather than in a separate header.
HttpsAnswer soapPost(const HttpsRequest& request, std::string_view soapAction, std::string_view envelope) {
    return httpsPost(request, "application/soap+xml; charset=utf-8; action=\"" + std::string(soapAction) + "\"", envelope);
}

// The type is held in a local string so perform can take its address; a non-null content type
// makes the transfer a POST.
HttpsAnswer httpsPost(const HttpsRequest& request, std::string_view contentType, std::string_view body) {
    const std::string type(contentType);
    return perform(request, &type, body);
}

// A null content type and an empty body make every hop a GET.
HttpsAnswer httpsGet(const HttpsRequest& request) { return perform(request, nullptr, {}); }

}  // namespace nfe
