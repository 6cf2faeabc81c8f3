#pragma once
// The look-and-feel theme of the user INI, and the look a front end shows for it.
#include <string>
#include <string_view>

namespace ui {

// The default theme, a dark look.
inline constexpr std::string_view kDefaultTheme = "Office2007Black";

// The theme a window shows for the value read from the user INI: the empty text and
// "Office2010Black" become "Office2007Black"; anything else is used unchanged.
std::string effectiveTheme(std::string_view iniValue);

// The looks a window toolkit can give; a theme name maps to the nearest one.
enum class Look { Dark, Blue, Silver, Light };
// Black, dark and unknown names give the default dark look; "Blue", "Silver"/"Gray", "White"
// names give their look.
Look lookForTheme(std::string_view themeName);

}  // namespace ui
