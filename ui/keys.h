#pragma once
// Keys the screens react to, by the names a scenario uses ("Enter", "Esc", "F8" ...).
#include <optional>
#include <string_view>

namespace ui {

enum class Key {
    None,  // a handler swallowed the key
    Enter,
    Esc,
    Tab,
    Backspace,
    Delete,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Plus,   // keypad +
    Minus,  // keypad -
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12
};

// Without regard to case; "Escape" and "Return" are accepted too.
std::optional<Key> keyFromName(std::string_view name);

}  // namespace ui
