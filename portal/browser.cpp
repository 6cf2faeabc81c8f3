/*
 * Holds one process-wide browser factory, which each registration replaces, and makes new browsers
 * from it, throwing std::runtime_error when none is registered or it returns null.
 */
#include "portal/browser.h"

#include <stdexcept>
#include <utility>

namespace portal {

namespace {

BrowserFactory& factory() {
    static BrowserFactory registered;
    return registered;
}

}  // namespace

void registerBrowserFactory(BrowserFactory made) { factory() = std::move(made); }

std::unique_ptr<Browser> makeBrowser() {
    if (!factory()) throw std::runtime_error("Navegador embutido indisponível nesta instalação.");
    auto browser = factory()();
    if (!browser) throw std::runtime_error("Navegador embutido indisponível nesta instalação.");
    return browser;
}

}  // namespace portal
