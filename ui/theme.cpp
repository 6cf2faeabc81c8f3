/*
 * Gives the word the scripted front end prints for each message kind, turns the theme read from
 * the user INI into the theme a window uses, and maps a theme name to one of four looks by
 * searching its lower-cased text for key words.
 */
#include "ui/theme.h"

#include <algorithm>
#include <cctype>

#include "ui/ui_port.h"

namespace ui {

std::string_view messageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return "information";
    case MessageKind::Warning: return "warning";
    case MessageKind::Error: return "error";
    }
    // A value outside the three listed kinds also prints as "information".
    return "information";
}

std::string effectiveTheme(std::string_view iniValue) {
    if (iniValue.empty() || iniValue == "Office2010Black") return std::string(kDefaultTheme);
    return std::string(iniValue);
}

Look lookForTheme(std::string_view themeName) {
    std::string lower(themeName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    // The tests run in this order, so a name holding both "black" and "blue" gives Dark;
    // "Office2007Blue" holds only "blue" and gives Blue.
    if (has("black") || has("dark")) return Look::Dark;
    if (has("blue")) return Look::Blue;
    if (has("silver") || has("gray") || has("grey")) return Look::Silver;
    if (has("white") || has("light")) return Look::Light;
    return Look::Dark;
}

}  // namespace ui
