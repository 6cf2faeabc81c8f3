/*
 * Checks the tag names a caller gives, dropping an optional ".cdx" in any case before checking
 * what remains.
 */
#include "store/tag_name.h"

#include "store/errors.h"
#include "store/text.h"

namespace store {

namespace {
constexpr std::size_t kMaxTagName = 10;  // the tag directory keeps 10 bytes per name
}

std::string_view tagNameWithoutExtension(std::string_view name) {
    // The size must exceed 4, so ".cdx" on its own is kept whole and is later refused for its dot.
    if (name.size() > 4 && equalsNoCase(name.substr(name.size() - 4), ".cdx")) name.remove_suffix(4);
    return name;
}

std::string bareTagName(std::string_view name) {
    const std::string_view bare = tagNameWithoutExtension(name);
    const auto refuse = [&](const std::string& why) {
        throw StoreError("Nome de índice inválido '" + std::string(name) + "': " + why +
                         " (use só o nome da tag, por exemplo CODIGO ou CODIGO.cdx)");
    };
    if (bare.empty()) refuse("vazio");
    for (unsigned char c : bare) {
        // Bytes outside ASCII fail the letter and digit tests, so accented names are refused.
        if (c == '/' || c == '\\') refuse("contém separador de pasta");
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_') refuse("só letras, números e _ são aceitos");
    }
    // The length is checked after the extension is dropped, so "ABCDEFGHIJ.cdx" passes with 10
    // characters.
    if (bare.size() > kMaxTagName) refuse("mais de 10 caracteres");
    return std::string(bare);
}

}  // namespace store
