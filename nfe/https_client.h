#pragma once
// The one HTTP layer of notadesk (libcurl): a SOAP POST to the tax authority's services, with the
// company's certificate as TLS client certificate, and a plain GET for the portal.
//
//     nfe::HttpsRequest request;
//     request.url = endpoint.url;
//     request.caFile = endpoint.authorityCaFile;
//     request.certificate = &certificate;
//     request.service = "serviço de distribuição de DF-e";
//     nfe::HttpsAnswer answer = nfe::soapPost(request, kDistributionAction, envelope);
//
// Only https is spoken; plain http only to this machine (127.0.0.1, ::1, localhost) and only
// when the request allows it (the stand-in programs of the tests and the demo). The peer is
// checked against caFile or, when empty, the system's CAs; redirects are not followed unless
// asked, and then every address is held to the same rules as the first. An answer larger than
// maxAnswerBytes is refused.
//
// Every failure throws HttpError (an EventError, so the callers of the event layer catch it as
// before) with a Portuguese text naming the service; an HTTP status other than 200 is no error
// here: the caller reads the body (a SOAP fault says more than the status does).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/recipient_event.h"

namespace nfe {

class HttpError : public EventError {
public:
    using EventError::EventError;
};

inline constexpr std::size_t kDefaultMaxAnswerBytes = 8u << 20;

struct HttpsRequest {
    std::string url;
    // PEM file of the CA certificates that issued the peer's certificate; empty trusts the
    // system's CAs. A file named but missing is an error (never a silent fall-back).
    std::filesystem::path caFile;
    // The company's certificate for TLS client authentication; null sends none.
    const ClientCertificate* certificate = nullptr;
    long timeoutSeconds = 60;
    long connectTimeoutSeconds = 20;
    std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes;
    // How the messages name the peer, a masculine noun phrase: "O <service> não respondeu a
    // tempo", "Não foi possível conectar ao <service>".
    std::string service = "serviço";
    // Plain http to 127.0.0.1, ::1 or localhost (stand-in programs). Never with a certificate.
    bool allowLoopbackHttp = false;
    // 0 = a redirect is returned as the answer (status 3xx).
    long maxRedirects = 0;
    // Extra request header lines, "Name: value".
    std::vector<std::string> headers;
};

struct HttpsAnswer {
    long status = 0;                   // HTTP status
    std::string body;
    std::string contentType;           // as the peer sent it; empty when none
    std::vector<std::string> headers;  // the answer's header lines (of the last answer), without CR LF
};

// SOAP 1.2 POST: Content-Type application/soap+xml with the action.
HttpsAnswer soapPost(const HttpsRequest& request, std::string_view soapAction, std::string_view envelope);
// POST of body with the content type given (a whole "Content-Type" value).
HttpsAnswer httpsPost(const HttpsRequest& request, std::string_view contentType, std::string_view body);
HttpsAnswer httpsGet(const HttpsRequest& request);

}  // namespace nfe
