// The portal download's certificate on the web engine: a site that demands a client certificate
// gets the one given for its host, and a browser given none (or given it for another host)
// presents nothing, so the site refuses the connection.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"
#include "tests/support/test_signer.h"

#ifdef NOTADESK_WITH_WEBENGINE
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "portal/webengine_browser_qt.h"

namespace {

namespace fs = std::filesystem;

// Writing in binary keeps the PEM text byte for byte. The stream is a temporary, so it is closed
// and the file is complete before the server reads it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class ClientCertificate : public ::testing::Test {
protected:
    void SetUp() override {
        // These must be set before fixture::qtApp creates the application. The web engine reads
        // its flags when it starts, and Qt needs the shared OpenGL contexts attribute set before
        // the application object exists.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --no-first-run");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        fixture::qtApp();
        // The process id in the folder name keeps runs in parallel from writing over each other's
        // keys.
        folder_ = fs::temp_directory_path() / ("notadesk_portal_cert_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // Both certificates are valid from an hour before now to an hour after, so a small clock
        // difference cannot make either one expire.
        const std::time_t now = std::time(nullptr);
        const nfe::ClientCertificate server = test_signer::makeSigner(folder_ / "servidor", "11222333000181", now - 3600, now + 3600);
        company_ = std::make_unique<nfe::ClientCertificate>(
            test_signer::makeSigner(folder_ / "empresa", "08371654000133", now - 3600, now + 3600));
        write(folder_ / "servidor.pem", server.certificatePem());
        write(folder_ / "servidor.key", server.privateKeyPem());
        // The site trusts only the company's certificate (self-signed: its own authority).
        write(folder_ / "clientes.pem", company_->certificatePem());
        // The third file is the authority for client certificates, so the server asks each client
        // for one and checks it against the company's certificate. A browser that presents
        // nothing, or something else, never reaches the handler.
        site_ = std::make_unique<httplib::SSLServer>((folder_ / "servidor.pem").c_str(), (folder_ / "servidor.key").c_str(),
                                                      (folder_ / "clientes.pem").c_str());
        // served_ counts only requests that passed the handshake and reached the page. The test
        // reads it as proof that a certificate was accepted.
        site_->Get("/PORTAL/consulta.aspx", [this](const httplib::Request&, httplib::Response& res) {
            ++served_;
            res.set_content("<html><head><title>portal</title></head><body>ok</body></html>", "text/html");
        });
        // A failed bind returns a value that is not positive, and the assertion stops the setup
        // before a listening thread is started.
        port_ = site_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // The listen call blocks, so it runs on its own thread while the test thread drives the Qt
        // event loop.
        serving_ = std::thread([this] { site_->listen_after_bind(); });
    }
    void TearDown() override {
        // The server is stopped before the join, because listen_after_bind returns only after
        // stop.
        if (site_) site_->stop();
        if (serving_.joinable()) serving_.join();
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(folder_, ec);
    }
    // Loads the consultation page; the test's own server certificate is accepted.
    void load(portal::WebEngineBrowser& browser) {
        // The browser does not trust the test server's self-signed certificate, so every
        // certificate error on this page is accepted. The error arrives as a const reference, so
        // acceptance goes through a copy.
        QObject::connect(browser.page(), &QWebEnginePage::certificateError, [](const QWebEngineCertificateError& error) {
            QWebEngineCertificateError accepted = error;
            accepted.acceptCertificate();
        });
        browser.navigate("https://127.0.0.1:" + std::to_string(port_) + "/PORTAL/consulta.aspx");
        // The wait allows up to 30000 ms for the document to complete. The short event pass
        // afterwards lets late requests reach the server before served_ is read.
        EXPECT_TRUE(fixture::waitFor([&] { return browser.readyStateComplete(); }, 30000));
        fixture::processEventsFor(200);
    }

    fs::path folder_;
    std::unique_ptr<nfe::ClientCertificate> company_;
    std::unique_ptr<httplib::SSLServer> site_;
    std::thread serving_;
    int port_ = 0;
    // This is atomic because the server thread increments it while the test thread reads it.
    std::atomic<int> served_{0};
};

// served_ accumulates across both blocks. The second block therefore expects exactly 1, which
// proves the first browser was served nothing.
TEST_F(ClientCertificate, PresentedToItsHostOnly) {
    {
        // Each browser lives in its own block, so the first one is destroyed before the second is
        // made.
        portal::WebEngineBrowser elsewhere;
        elsewhere.useClientCertificate("www.nfe.fazenda.gov.br", company_->certificatePem(), company_->privateKeyPem());
        load(elsewhere);
        EXPECT_EQ(served_.load(), 0);
    }
    {
        portal::WebEngineBrowser portal;
        portal.useClientCertificate("127.0.0.1", company_->certificatePem(), company_->privateKeyPem());
        load(portal);
        EXPECT_EQ(served_.load(), 1);
        EXPECT_EQ(portal.page()->title(), QStringLiteral("portal"));
    }
}

// Text that is not a PEM certificate throws at once, before any page is loaded.
TEST_F(ClientCertificate, UnreadableCertificateIsRefusedWithAMessage) {
    portal::WebEngineBrowser browser;
    EXPECT_THROW(browser.useClientCertificate("127.0.0.1", "não é um certificado", company_->privateKeyPem()),
                 std::runtime_error);
}

}  // namespace
#endif
