#include "portal/webengine_browser_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkCookie>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QSslCertificate>
#include <QSslKey>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineClientCertificateStore>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdlib>
#include <stdexcept>

#include "portal/importacao_site_model.h"

namespace portal {

namespace {

// A page's script answers within this time or not at all (a page gone, a renderer stuck).
constexpr int kScriptTimeoutMs = 15000;
constexpr int kScriptRetryMs = 1500;
// No load and no completion for this long: the page has settled (a click that submits a form
// starts its load a moment after the click).
constexpr int kQuietMs = 400;
// How long a probe of a page just loaded waits for its answer before it is sent again.
constexpr int kProbeMs = 250;

QString literal(const std::string& text) {
    // A JSON string is a JavaScript string literal.
    const QByteArray json = QJsonDocument::fromVariant(QVariantList{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

std::string key(const QNetworkCookie& c) {
    return c.domain().toStdString() + "\t" + c.path().toStdString() + "\t" + c.name().toStdString();
}

}  // namespace

WebEngineBrowser::WebEngineBrowser() {
    profile_ = new QWebEngineProfile(this);  // off the record: nothing reaches the disk
    // No HTTP cache at all: nothing to empty, and nothing of a consultation outlives it.
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    page_ = new QWebEnginePage(profile_, this);
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        loading_ = true;
        ++activity_;
    });
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (onProgress) onProgress(percent, 100);
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        loading_ = false;
        ++activity_;
        completionPending_ = true;
        if (onProgress) onProgress(0, 0);
        // Handled from the event loop, not inside the engine's signal: the handler may wait
        // for the page again or close the window that owns this browser's user.
        const unsigned load = ++loads_;
        QTimer::singleShot(0, this, [this, load] { probeThenComplete(load); });
    });
    // A site that asks for a client certificate gets the one given for its host, and no other
    // site gets any.
    connect(page_, &QWebEnginePage::selectClientCertificate, this, [this](QWebEngineClientCertificateSelection selection) {
        if (!certificateDer_.isEmpty() && selection.host().host().toStdString() == certificateHost_) {
            for (const QSslCertificate& offered : selection.certificates())
                if (offered.toDer() == certificateDer_) {
                    selection.select(offered);
                    return;
                }
        }
        selection.selectNone();
    });
    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) {
        cookies_[key(c)] = Cookie{c.domain().toStdString(), c.path().toStdString(), c.name().toStdString(),
                                  c.value().toStdString()};
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& c) { cookies_.erase(key(c)); });
    connect(profile_, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
        if (downloadTarget_.empty()) {
            download->cancel();
            return;
        }
        // Saved under a name of its own and renamed when complete: whoever waits for the file
        // never reads half of it.
        const std::filesystem::path target = downloadTarget_;
        std::filesystem::path partial = target;
        partial += ".parcial";
        std::error_code gone;
        std::filesystem::remove(partial, gone);  // a broken-off earlier one
        download->setDownloadDirectory(QString::fromStdString(partial.parent_path().string()));
        download->setDownloadFileName(QString::fromStdString(partial.filename().string()));
        connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download, partial, target] {
            if (!download->isFinished()) return;
            std::error_code ec;
            if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
                std::filesystem::rename(partial, target, ec);
            else
                std::filesystem::remove(partial, ec);
        });
        download->accept();
    });
}

WebEngineBrowser::~WebEngineBrowser() {
    onDocumentComplete = nullptr;
    onProgress = nullptr;
    // The page goes before its profile.
    delete page_;
    page_ = nullptr;
}

void WebEngineBrowser::completed() {
    completionPending_ = false;
    ++handling_;
    struct Done {
        WebEngineBrowser& b;
        ~Done() {
            --b.handling_;
            ++b.activity_;
        }
    } done{*this};
    if (onDocumentComplete) onDocumentComplete();
}

void WebEngineBrowser::navigate(const std::string& address) {
    loading_ = true;
    ++activity_;
    page_->load(QUrl(QString::fromStdString(address)));
}

std::string WebEngineBrowser::currentAddress() const { return page_->url().toString().toStdString(); }

bool WebEngineBrowser::readyStateComplete() const { return !loading_; }

QVariant WebEngineBrowser::runScript(const QString& script, bool repeatable) {
    // A script sent while the page's frame is being swapped in may go unanswered; one that
    // only reads (or sets a value again) is sent once more after a while, a click never is.
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    const auto send = [&] {
        page_->runJavaScript(script, [answer](const QVariant& value) {
            if (answer->done) return;
            answer->value = value;
            answer->done = true;
        });
    };
    if (!repeatable) {
        send();
        waitUntil([&] { return answer->done; }, kScriptTimeoutMs);
        return answer->value;
    }
    for (int waited = 0; waited < kScriptTimeoutMs && !answer->done; waited += kScriptRetryMs) {
        send();
        waitUntil([&] { return answer->done; }, kScriptRetryMs);
    }
    return answer->value;
}

void WebEngineBrowser::probeThenComplete(unsigned load) {
    // Right after a load the page may not take scripts yet (no answer, or an empty one): ask for
    // its ready state, without effects, until it answers "complete", then handle the page.
    if (load != loads_) return;  // a newer load took over
    auto settled = std::make_shared<bool>(false);
    page_->runJavaScript(QStringLiteral("document.readyState"), [this, settled, load](const QVariant& state) {
        if (*settled || load != loads_) return;
        *settled = true;
        // Handled outside the engine's answer: the handler runs scripts of its own.
        if (state.toString() == QLatin1String("complete")) {
            QTimer::singleShot(0, this, [this, load] {
                if (load == loads_) completed();
            });
        } else {
            QTimer::singleShot(kProbeMs, this, [this, load] { probeThenComplete(load); });
        }
    });
    QTimer::singleShot(kProbeMs * 4, this, [this, settled, load] {
        if (*settled || load != loads_) return;
        *settled = true;  // this probe's late answer is ignored; the next one counts
        probeThenComplete(load);
    });
}

std::optional<std::string> WebEngineBrowser::bodyHtml() {
    const QVariant html = runScript(QStringLiteral("document.body ? document.body.innerHTML : null"));
    if (!html.isValid() || html.isNull()) return std::nullopt;
    return html.toString().toStdString();
}

std::vector<std::string> WebEngineBrowser::imageSources() {
    std::vector<std::string> sources;
    const QVariant answer = runScript(QStringLiteral("Array.from(document.images).map(function(i){return i.src;})"));
    for (const QVariant& src : answer.toList())
        sources.push_back(src.toString().toStdString());
    return sources;
}

std::vector<BrowserForm> WebEngineBrowser::forms() {
    std::vector<BrowserForm> forms;
    const QVariant answer = runScript(QStringLiteral(
        "Array.from(document.forms).map(function(f){return {name: f.getAttribute('name') || f.id || '',"
        " elements: Array.from(f.elements).map(function(e){return e.getAttribute('name') || '';})};})"));
    for (const QVariant& item : answer.toList()) {
        const QVariantMap form = item.toMap();
        BrowserForm f;
        f.name = form.value(QStringLiteral("name")).toString().toStdString();
        for (const QVariant& element : form.value(QStringLiteral("elements")).toList())
            f.elements.push_back(element.toString().toStdString());
        forms.push_back(std::move(f));
    }
    return forms;
}

bool WebEngineBrowser::setValueByName(const std::string& name, const std::string& value) {
    return runScript(QStringLiteral("(function(n,v){var e=document.getElementsByName(n)[0];"
                                    "if(!e)return false;e.value=v;return true;})(%1,%2)")
                         .arg(literal(name), literal(value)))
        .toBool();
}

bool WebEngineBrowser::clickByName(const std::string& name) {
    ++activity_;
    // No answer at all: the click may well have run (the page is leaving); only a page that
    // answered that it has no such element is taken at its word.
    const QVariant clicked = runScript(QStringLiteral("(function(n){var e=document.getElementsByName(n)[0];"
                                    "if(!e)return false;e.click();return true;})(%1)")
                                  .arg(literal(name)),
                              false);
    return !clicked.isValid() || clicked.toBool();
}

void WebEngineBrowser::useClientCertificate(const std::string& host, const std::string& certificatePem,
                                            const std::string& privateKeyPem) {
    const QSslCertificate certificate(QByteArray::fromStdString(certificatePem), QSsl::Pem);
    // The key as the certificate's type says (RSA for the ICP-Brasil certificates, EC else).
    QSslKey key(QByteArray::fromStdString(privateKeyPem), QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(QByteArray::fromStdString(privateKeyPem), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) throw std::runtime_error("o certificado digital não pôde ser lido.");
    profile_->clientCertificateStore()->add(certificate, key);  // in memory, this profile only
    certificateHost_ = host;
    certificateDer_ = certificate.toDer();
}

void WebEngineBrowser::showFile(const std::filesystem::path& file) {
    // A downloaded file is shown, never run: no scripts, and nothing it names is fetched.
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    loading_ = true;
    ++activity_;
    page_->load(QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string())));
}

void WebEngineBrowser::stop() {
    page_->triggerAction(QWebEnginePage::Stop);
    loading_ = false;
}

std::string WebEngineBrowser::cookieHeader(const std::string& address) const {
    const QUrl url(QString::fromStdString(address));
    const std::string host = url.host().toStdString();
    const std::string path = url.path().isEmpty() ? "/" : url.path().toStdString();
    std::string header;
    for (const auto& [k, c] : cookies_) {
        std::string domain = c.domain;
        const bool subdomains = !domain.empty() && domain.front() == '.';
        if (subdomains) domain.erase(0, 1);
        const bool hostMatches =
            host == domain || (subdomains && host.size() > domain.size() &&
                               host.compare(host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0);
        if (!hostMatches || path.rfind(c.path.empty() ? "/" : c.path, 0) != 0) continue;
        if (!header.empty()) header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}

void WebEngineBrowser::clearCacheAndCookies() {
    profile_->cookieStore()->deleteAllCookies();
    // The deletion runs in the engine: wait until it has reached the cookies known here, so it
    // cannot take away the session cookie of the page loaded next.
    waitUntil([this] { return cookies_.empty(); }, 2000);
    cookies_.clear();
}

void WebEngineBrowser::setDownloadTarget(const std::filesystem::path& file) { downloadTarget_ = file; }

bool WebEngineBrowser::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition()) return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    bool held = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            held = true;
            loop.quit();
        } else if (clock.elapsed() >= timeoutMs) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return held;
}

void WebEngineBrowser::settle(int timeoutMs) {
    unsigned seen = activity_;
    QElapsedTimer quiet;
    quiet.start();
    waitUntil(
        [&] {
            if (activity_ != seen || loading_ || completionPending_ || handling_ > 0) {
                seen = activity_;
                quiet.restart();
                return false;
            }
            return quiet.elapsed() >= kQuietMs;
        },
        timeoutMs);
}

namespace {
QApplication* ownApplication = nullptr;  // made here for a scenario run
}  // namespace

void endWebEngineBrowser() {
    delete ownApplication;
    ownApplication = nullptr;
}

void installWebEngineBrowser() {
    registerBrowserFactory([]() -> std::unique_ptr<Browser> {
        if (!QCoreApplication::instance()) {
            // A scenario run has no application object until its first browser.
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            static int argc = 1;
            static char name[] = "notadesk";
            static char* argv[] = {name, nullptr};
            ownApplication = new QApplication(argc, argv);  // until endWebEngineBrowser
        }
        return std::make_unique<WebEngineBrowser>();
    });
    registerDownloadsFolder(
        [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString(); });
}

}  // namespace portal
