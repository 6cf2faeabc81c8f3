#pragma once
// Character data is UTF-8 inside the program and CP850 (OEM) or CP1252 (ANSI) in a table.
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

enum class CodePage : std::uint8_t { None, Cp850, Cp1252 };

// Code page mark of DBF header byte 29 (0x02 CP850, 0x03 CP1252, 0x00 none).
std::uint8_t codePageMark(CodePage page);
CodePage codePageFromMark(std::uint8_t mark);
// "cp850", "oem" -> Cp850; "cp1252", "ansi" -> Cp1252; anything else -> None.
CodePage codePageFromName(std::string_view name);

// Bytes of a table (None is read as CP1252) to UTF-8.
std::string toUtf8(std::string_view bytes, CodePage page);
// UTF-8 to the table's bytes; characters the page lacks become '?'.
std::string fromUtf8(std::string_view utf8, CodePage page);

}  // namespace store
