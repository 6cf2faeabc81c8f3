// The HTTP layer on its own: which addresses it speaks to, GET and POST against a plain server on
// 127.0.0.1, redirects held to the same rules, and the answer's size limit. TLS with the company's
// certificate is driven through the event service (recipient_event_test.cpp).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "nfe/https_client.h"

namespace {

class LoopbackServer {
public:
    LoopbackServer() {
        server_.Get("/pagina", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Set-Cookie", "sessao=1");
            response.set_content("ola " + request.get_header_value("X-Teste"), "text/html; charset=utf-8");
        });
        server_.Post("/eco", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
        });
        server_.Get("/grande", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'x'), "text/plain");
        });
        server_.Get("/falta", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nao ha", "text/plain");
        });
        // Captures this to read port_, which is set below before any request can arrive.
        server_.Get("/volta", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/pagina");
        });
        server_.Get("/fora", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://example.com/pagina");
        });
        server_.Get("/roda", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/roda"); });
        // Binds to a free port chosen by the system, so tests running side by side do not clash.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return; joining first would block forever.
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A request that may use plain HTTP to this machine; the service name is what error messages call
// the endpoint.
nfe::HttpsRequest loopback(const std::string& url) {
    nfe::HttpsRequest request;
    request.url = url;
    request.service = "portal de teste";
    request.allowLoopbackHttp = true;
    request.timeoutSeconds = 10;
    return request;
}

// Returns the HttpError text of a GET, or "(no error)"; other exception types escape.
std::string failure(const nfe::HttpsRequest& request) {
    try {
        nfe::httpsGet(request);
    } catch (const nfe::HttpError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(HttpsClient, SpeaksPlainHttpOnlyToThisMachineAndOnlyWhenAllowed) {
    LoopbackServer server;
    const struct {
        std::string url;
        bool allowLoopback;
    } refused[] = {
        {"http://example.com/", true},
        {"http://127.0.0.2/", true},
        {"http://localhost.example.com/", true},
        {"ftp://127.0.0.1/", true},
        {"file:///etc/passwd", true},
        {"não é endereço", true},
        {server.url("/pagina"), false},
    };
    for (const auto& c : refused) {
        nfe::HttpsRequest request = loopback(c.url);
        request.allowLoopbackHttp = c.allowLoopback;
        EXPECT_NE(failure(request).find("Endereço do portal de teste inválido (somente HTTPS)"), std::string::npos) << c.url;
    }
}

TEST(HttpsClient, GetAndPostOnLoopback) {
    LoopbackServer server;
    nfe::HttpsRequest request = loopback(server.url("/pagina"));
    request.headers = {"X-Teste: 42"};
    const nfe::HttpsAnswer page = nfe::httpsGet(request);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "ola 42");
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    // Answer headers come back as "Name: value" strings.
    EXPECT_NE(std::find(page.headers.begin(), page.headers.end(), "Set-Cookie: sessao=1"), page.headers.end());

    const nfe::HttpsAnswer echo = nfe::soapPost(loopback(server.url("/eco")), "urn:acao", "<a/>");
    // soapPost sends the body with a SOAP 1.2 content type whose action parameter carries the
    // given action; /eco answers with type and body joined by |.
    EXPECT_EQ(echo.body, "application/soap+xml; charset=utf-8; action=\"urn:acao\"|<a/>");

    // A status other than 200 is the caller's to read.
    const nfe::HttpsAnswer missing = nfe::httpsGet(loopback(server.url("/falta")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "nao ha");
}

TEST(HttpsClient, RedirectsOnlyWhenAskedAndNeverOffTheRules) {
    LoopbackServer server;
    // With maxRedirects left at its default the 302 is returned, not followed.
    EXPECT_EQ(nfe::httpsGet(loopback(server.url("/volta"))).status, 302);
    nfe::HttpsRequest follow = loopback(server.url("/volta"));
    follow.maxRedirects = 3;
    // The followed GET reaches /pagina without the X-Teste header, so the greeting ends with an
    // empty value.
    EXPECT_EQ(nfe::httpsGet(follow).body, "ola ");
    follow.url = server.url("/fora");
    // A redirect target passes the same address check as the first URL, and the refusal names the
    // target.
    EXPECT_NE(failure(follow).find("somente HTTPS): http://example.com/pagina"), std::string::npos) << failure(follow);
    follow.url = server.url("/roda");
    // /roda redirects to itself, so the three allowed hops run out.
    EXPECT_NE(failure(follow).find("redirecionou a conexão vezes demais"), std::string::npos) << failure(follow);
}

TEST(HttpsClient, RefusesAnAnswerAboveTheLimitAndNamesTheService) {
    LoopbackServer server;
    nfe::HttpsRequest request = loopback(server.url("/grande"));
    EXPECT_EQ(nfe::httpsGet(request).body.size(), 5000u);
    request.maxAnswerBytes = 4000;
    // Above maxAnswerBytes the whole message is fixed and names the service.
    EXPECT_EQ(failure(request), "Resposta do portal de teste grande demais.");
    nfe::HttpsRequest missingCa = loopback(server.url("/pagina"));
    missingCa.caFile = "/nao/existe/ca.pem";
    // A missing CA file is refused even though this request goes over plain HTTP.
    EXPECT_NE(failure(missingCa).find("Arquivo de certificados da autoridade não encontrado"), std::string::npos);
}

}  // namespace
