#include "portal/remove_tags.h"

#include "store/text.h"

#include <string_view>
#include <vector>

namespace portal {

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerWord);

// Where the first "<name" (any case) at or after from begins; npos when there is none.
std::size_t findElement(const std::string& html, std::size_t from, std::string_view lowerName) {
    for (std::size_t at = html.find('<', from); at != std::string::npos; at = html.find('<', at + 1))
        if (startsWithNoCase(html, at + 1, lowerName)) return at;
    return std::string::npos;
}

// Script and style elements go whole, their code included: what the page runs is not its text.
std::string withoutScripts(const std::string& html) {
    std::string kept;
    std::size_t at = 0;
    while (at < html.size()) {
        std::size_t open = std::string::npos;
        std::string_view name;
        for (std::string_view candidate : {"script", "style"}) {
            const std::size_t found = findElement(html, at, candidate);
            if (found < open) open = found, name = candidate;
        }
        if (open == std::string::npos) break;
        kept.append(html, at, open - at);
        const std::size_t close = findElement(html, open + 1, std::string("/") + std::string(name));
        if (close == std::string::npos) return kept;  // an unclosed script runs to the end
        const std::size_t end = html.find('>', close);
        at = end == std::string::npos ? html.size() : end + 1;
    }
    kept.append(html, at, std::string::npos);
    return kept;
}

std::string withoutTags(const std::string& html) {
    std::string text;
    text.reserve(html.size());
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find('<', at);
        if (open == std::string::npos) break;
        const std::size_t close = html.find('>', open);
        if (close == std::string::npos) break;  // a lone "<" stays as text
        text.append(html, at, open - at);
        at = close + 1;
    }
    text.append(html, at, std::string::npos);
    return text;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > text.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (store::lowerAscii(text[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

// "&nbsp;" (any case) is dropped, as the page always read. The browser writes the text's own
// "&", "<", ">" and quotes as entities too; those become their characters again, so a name such
// as "Ferragens & Cia" reaches the invoice as the supplier wrote it.
std::string withEntitiesResolved(const std::string& text) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&nbsp;", ""}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [entity, character] : kEntities) {
                if (startsWithNoCase(text, at, entity)) {
                    out += character;
                    at += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace

std::string RemoveTags(const std::string& bodyHtml) {
    const std::string text = withEntitiesResolved(withoutTags(withoutScripts(bodyHtml)));
    std::string page;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!store::trimmed(line).empty()) {
            if (!page.empty()) page += "\r\n";
            page += line;
        }
        at = end + 1;
    }
    return page;
}

}  // namespace portal
