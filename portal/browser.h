#pragma once
// The embedded browser as the portal screens use it: navigate, current address, ready state,
// the body's HTML, the images and their sources, the forms and their elements, and an element
// found by name to fill or click. The Qt half puts a web engine behind it; tests may put a
// scripted page set. Everything runs on the user-interface thread: the waits let the pending
// events run (page loads, script answers) until their condition holds.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace portal {

struct BrowserForm {
    std::string name;
    std::vector<std::string> elements;  // the elements' names, in document order
};

class Browser {
public:
    virtual ~Browser() = default;

    virtual void navigate(const std::string& address) = 0;
    // The address of the document shown (after redirects), as the browser writes it.
    virtual std::string currentAddress() const = 0;
    // The document has finished loading.
    virtual bool readyStateComplete() const = 0;
    // The body's HTML; nullopt while the document has no body.
    virtual std::optional<std::string> bodyHtml() = 0;
    // The source address of every image of the document, in document order.
    virtual std::vector<std::string> imageSources() = 0;
    virtual std::vector<BrowserForm> forms() = 0;
    // The first element of the document with that name gets the value, or is clicked; false
    // when there is none.
    virtual bool setValueByName(const std::string& name, const std::string& value) = 0;
    virtual bool clickByName(const std::string& name) = 0;
    // The client certificate (PEM texts) the browser presents when a site of host asks for one,
    // and to no other site. Held in memory only: never written, logged or shown.
    virtual void useClientCertificate(const std::string& host, const std::string& certificatePem,
                                      const std::string& privateKeyPem) = 0;
    // Shows a file of this machine (the viewer of a downloaded NF-e): the browser only displays
    // it, running none of its scripts and reaching nothing else from it.
    virtual void showFile(const std::filesystem::path& file) = 0;
    // Stops loading and leaves the page (the browser is ended).
    virtual void stop() = 0;
    // The cookies the browser holds for the address, as a Cookie header value ("" when none):
    // the captcha belongs to the browser's session.
    virtual std::string cookieHeader(const std::string& address) const = 0;
    // Empties this browser's own cache and cookies; never anything of other programs.
    virtual void clearCacheAndCookies() = 0;
    // A download the page starts is saved as this file (the portal's own XML download).
    virtual void setDownloadTarget(const std::filesystem::path& file) = 0;
    // Lets the pending events run until the condition holds or the time is up; says which.
    virtual bool waitUntil(const std::function<bool()>& condition, int timeoutMs) = 0;
    // Lets the pending events run until no page is loading and every completion has been
    // handled (the scripted front end waits here between its steps).
    virtual void settle(int timeoutMs) = 0;

    // A document finished loading (the browser's document-complete event).
    std::function<void()> onDocumentComplete;
    // Loading progress: done of maximum (maximum 0: nothing is loading).
    std::function<void(int done, int maximum)> onProgress;
};

using BrowserFactory = std::function<std::unique_ptr<Browser>()>;
// The program's browser (the Qt half registers the web engine's); tests may register another.
void registerBrowserFactory(BrowserFactory factory);
// A new browser; std::runtime_error when the program has none.
std::unique_ptr<Browser> makeBrowser();

}  // namespace portal
