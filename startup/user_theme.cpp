/*
 * Builds the key from the trimmed user name and returns both the raw INI entry and the theme
 * ui::effectiveTheme gives for it. The caller can tell an empty setting apart from the theme the
 * windows show.
 */
#include "startup/user_theme.h"

#include "startup/ini_file.h"
#include "store/text.h"
#include "ui/theme.h"
#include "ui/ui_port.h"

namespace startup {

UserTheme applyUserTheme(const std::filesystem::path& userIni, std::string_view user, ui::UiPort& ui) {
    const IniFile ini(userIni);
    UserTheme theme;
    theme.iniValue = ini.readString("SKIN", "SKIN_" + std::string(store::trimmed(user)));
    theme.applied = ui::effectiveTheme(theme.iniValue);
    ui.applyTheme(theme.applied);
    return theme;
}

}  // namespace startup
