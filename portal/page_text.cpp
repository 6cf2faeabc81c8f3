/*
 * Searches and slices UTF-8 page text by character counts. sequenceLength and byteOffset turn a
 * number of characters into a byte offset, which characters and dropCharacters then cut at.
 * findFolded and findExact locate a label after trimming it, and the from* functions cut the text
 * at that label.
 */
#include "portal/page_text.h"

#include "store/text.h"

namespace portal {

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for a stray continuation byte, so
// broken text still advances).
std::size_t sequenceLength(unsigned char lead) {
    // The lead byte's top bits give the length: 0xC3, the lead of "ç", gives 2.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Byte offset of the character after the first count characters (text.size() when shorter).
std::size_t byteOffset(std::string_view text, std::size_t count) {
    // byteOffset("ção", 2) is 4, since "ç" and "ã" take two bytes each.
    std::size_t at = 0;
    while (count > 0 && at < text.size()) {
        at += sequenceLength(static_cast<unsigned char>(text[at]));
        --count;
    }
    // A final sequence may claim more bytes than remain, so the offset is capped at text.size().
    return at < text.size() ? at : text.size();  // a sequence cut short at the end
}

}  // namespace

std::size_t findFolded(std::string_view text, std::string_view label) {
    label = store::trimmed(label);
    // A blank label is never found, and neither is one longer than the text.
    if (label.empty() || label.size() > text.size()) return std::string_view::npos;
    for (std::size_t at = 0; at + label.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < label.size() && store::upperAscii(text[at + i]) == store::upperAscii(label[i])) ++i;
        if (i == label.size()) return at;
    }
    return std::string_view::npos;
}

std::size_t findExact(std::string_view text, std::string_view label) {
    label = store::trimmed(label);
    if (label.empty()) return std::string_view::npos;
    return text.find(label);
}

std::string_view fromFolded(std::string_view text, std::string_view label) {
    const std::size_t at = findFolded(text, label);
    return at == std::string_view::npos ? text : text.substr(at);
}

std::string_view fromExact(std::string_view text, std::string_view label) {
    const std::size_t at = findExact(text, label);
    return at == std::string_view::npos ? text : text.substr(at);
}

std::string characters(std::string_view text, std::size_t from, std::size_t count) {
    // A position of 0 is treated as 1. characters("São Paulo", 2, 3) skips the 1-byte "S" and
    // takes "ão ", which is four bytes.
    if (from < 1) from = 1;
    const std::size_t begin = byteOffset(text, from - 1);
    const std::string_view tail = text.substr(begin);
    if (count == std::string_view::npos) return std::string(tail);
    return std::string(tail.substr(0, byteOffset(tail, count)));
}

std::string_view dropCharacters(std::string_view text, std::size_t count) {
    return text.substr(byteOffset(text, count));
}

std::string digitsOnly(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

std::string lettersAndDigits(std::string_view text) {
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) kept += c;
    return kept;
}

}  // namespace portal
