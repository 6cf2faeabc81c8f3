#pragma once
// A browser for the portal screens' tests without a web engine: the test says which page the
// browser reached (finish), what the page holds (images, forms, body) and reads back what the
// screen did (addresses navigated to, values set, elements clicked).
#include <map>
#include <string>
#include <vector>

#include "portal/browser.h"

namespace fixture {

class FakeBrowser : public portal::Browser {
public:
    std::vector<std::string> navigations;
    std::map<std::string, std::string> values;  // set by name
    std::vector<std::string> clicks;
    std::string address;
    std::vector<std::string> images;
    std::vector<portal::BrowserForm> pageForms;
    std::optional<std::string> body;
    std::vector<std::filesystem::path> shownFiles;
    std::string certificateHost;  // where the client certificate would be presented
    bool certificateBeforeNavigation = false;
    // Runs when an element is clicked (a download the click completes at once).
    std::function<void(const std::string& name)> onClick;
    bool clearedCookies = false;
    bool stopped = false;

    // The page at address has completed.
    void finish(const std::string& at) {
        address = at;
        if (onDocumentComplete) onDocumentComplete();
    }

    void navigate(const std::string& to) override { navigations.push_back(to); }
    std::string currentAddress() const override { return address; }
    bool readyStateComplete() const override { return true; }
    std::optional<std::string> bodyHtml() override { return body; }
    std::vector<std::string> imageSources() override { return images; }
    std::vector<portal::BrowserForm> forms() override { return pageForms; }
    bool setValueByName(const std::string& name, const std::string& value) override {
        values[name] = value;
        return true;
    }
    bool clickByName(const std::string& name) override {
        clicks.push_back(name);
        if (onClick) onClick(name);
        return true;
    }
    void showFile(const std::filesystem::path& file) override { shownFiles.push_back(file); }
    void useClientCertificate(const std::string& host, const std::string& pem, const std::string& key) override {
        certificateHost = host;
        certificateBeforeNavigation = navigations.empty() && !pem.empty() && !key.empty();
    }
    void stop() override { stopped = true; }
    std::string cookieHeader(const std::string&) const override { return {}; }
    void clearCacheAndCookies() override { clearedCookies = true; }
    void setDownloadTarget(const std::filesystem::path&) override {}
    bool waitUntil(const std::function<bool()>& condition, int) override { return condition(); }
    void settle(int) override {}
};

// Registers a factory that hands out FakeBrowsers and remembers the last one made.
inline FakeBrowser*& lastFakeBrowser() {
    static FakeBrowser* last = nullptr;
    return last;
}
inline void useFakeBrowsers() {
    portal::registerBrowserFactory([]() -> std::unique_ptr<portal::Browser> {
        auto browser = std::make_unique<FakeBrowser>();
        lastFakeBrowser() = browser.get();
        return browser;
    });
}

}  // namespace fixture
