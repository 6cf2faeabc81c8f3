#pragma once
// The user's look-and-feel theme: [SKIN] SKIN_<user> of the user INI (Norvix.ini), applied to
// every window of the program through the ui port. Each way the program starts with a user on
// its command line (entry import, CT-e, the inbox on its own) applies it through here.
#include <filesystem>
#include <string>
#include <string_view>

namespace ui {
class UiPort;
}

namespace startup {

struct UserTheme {
    std::string iniValue;  // as read (possibly empty)
    std::string applied;   // the theme the windows show (ui::effectiveTheme)
};

UserTheme applyUserTheme(const std::filesystem::path& userIni, std::string_view user, ui::UiPort& ui);

}  // namespace startup
