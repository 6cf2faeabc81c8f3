#pragma once
// Codes as the ERP's tables keep them: right-aligned in their field's width with leading blanks
// (supplier codes in 5 characters, "   12"; numeric product codes in the item-code width).
#include <string>
#include <string_view>

namespace startup {

// The code right-aligned in width with leading blanks; a longer code is kept whole.
inline std::string rightAlignedCode(std::string_view code, int width) {
    std::string out(code);
    if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

}  // namespace startup
