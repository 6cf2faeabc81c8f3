#pragma once
// The portal screens' browser on Qt WebEngine: a page of its own (an off-the-record profile,
// so its cache and cookies live in memory and are the only ones it ever clears), driven through
// small scripts that run in the page and whose answers are awaited with the events running.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <map>
#include <memory>

#include "portal/browser.h"

class QWebEnginePage;
class QWebEngineProfile;
class QNetworkCookie;

namespace portal {

class WebEngineBrowser : public QObject, public Browser {
public:
    WebEngineBrowser();
    ~WebEngineBrowser() override;

    void navigate(const std::string& address) override;
    std::string currentAddress() const override;
    bool readyStateComplete() const override;
    std::optional<std::string> bodyHtml() override;
    std::vector<std::string> imageSources() override;
    std::vector<BrowserForm> forms() override;
    bool setValueByName(const std::string& name, const std::string& value) override;
    bool clickByName(const std::string& name) override;
    void useClientCertificate(const std::string& host, const std::string& certificatePem,
                              const std::string& privateKeyPem) override;
    void showFile(const std::filesystem::path& file) override;
    void stop() override;
    std::string cookieHeader(const std::string& address) const override;
    void clearCacheAndCookies() override;
    void setDownloadTarget(const std::filesystem::path& file) override;
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs) override;
    void settle(int timeoutMs) override;

    // The page, for a view that shows it (the portal download's main browser).
    QWebEnginePage* page() const { return page_; }

private:
    // Runs a script in the page and waits for its answer (an invalid QVariant when none came).
    // repeatable: the script may run twice without harm (it reads, or sets a value).
    QVariant runScript(const QString& script, bool repeatable = true);
    void completed();
    void probeThenComplete(unsigned load);

    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    bool loading_ = false;
    bool completionPending_ = false;  // a load finished and its page is not handled yet
    int handling_ = 0;                // completions being handled
    unsigned loads_ = 0;          // loads finished
    unsigned activity_ = 0;       // counts every start, finish and completion
    std::filesystem::path downloadTarget_;
    std::string certificateHost_;
    QByteArray certificateDer_;  // the certificate presented there (its key is in the profile's store)
    // The cookies the page holds: name and value by domain, name and path.
    struct Cookie {
        std::string domain, path, name, value;
    };
    std::map<std::string, Cookie> cookies_;
};

// Makes the web engine's browser the program's (registerBrowserFactory) and the desktop's
// download folder the downloads folder. Creates the application object (offscreen when there is
// no display) when a browser is first made without one, as a scenario run does.
void installWebEngineBrowser();
// Ends the application object installWebEngineBrowser made (every browser is gone by then).
void endWebEngineBrowser();

}  // namespace portal
