/*
 * Maps key names to Key values without regard to case. A few aliases are tried first ("Escape",
 * "Return", "+", "-"), then a table holding each key's own name.
 */
#include "ui/keys.h"

#include <array>
#include <string>
#include <utility>

#include "store/text.h"

namespace ui {

namespace {

// One entry per Key value, each named as the enum spells it; the array size of 28 counts those
// entries.
constexpr std::array<std::pair<Key, std::string_view>, 28> kNames{{
    {Key::None, "None"},     {Key::Enter, "Enter"},   {Key::Esc, "Esc"},       {Key::Tab, "Tab"},
    {Key::Backspace, "Backspace"}, {Key::Delete, "Delete"}, {Key::Up, "Up"},   {Key::Down, "Down"},
    {Key::Left, "Left"},     {Key::Right, "Right"},   {Key::PageUp, "PageUp"}, {Key::PageDown, "PageDown"},
    {Key::Home, "Home"},     {Key::End, "End"},       {Key::Plus, "Plus"},     {Key::Minus, "Minus"},
    {Key::F1, "F1"},         {Key::F2, "F2"},         {Key::F3, "F3"},         {Key::F4, "F4"},
    {Key::F5, "F5"},         {Key::F6, "F6"},         {Key::F7, "F7"},         {Key::F8, "F8"},
    {Key::F9, "F9"},         {Key::F10, "F10"},       {Key::F11, "F11"},       {Key::F12, "F12"},
}};

}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
    if (store::equalsNoCase(name, "Escape")) return Key::Esc;
    if (store::equalsNoCase(name, "Return")) return Key::Enter;
    if (store::equalsNoCase(name, "+")) return Key::Plus;
    if (store::equalsNoCase(name, "-")) return Key::Minus;
    // None is skipped, so the name "None" yields nullopt rather than the value that means a
    // swallowed key; "f8" yields F8.
    for (const auto& [key, text] : kNames)
        if (key != Key::None && store::equalsNoCase(name, text)) return key;
    return std::nullopt;
}

}  // namespace ui
