#include "store/text.h"

namespace store {

namespace {

// Base letters of U+00C0..U+00FF (lead byte 0xC3 in UTF-8); 0 keeps the character.
const char* const kLatin1Fold[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // C0-CF
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", nullptr, "ss",  // D0-DF
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0-EF
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", nullptr, "y",  // F0-FF
};

}  // namespace

std::string upperLatin(std::string_view utf8) {
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE are the lower-case Latin-1 letters (but U+00F7, the division sign);
            // their upper case sits 0x20 below, in the same two-byte row.
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    return out;
}

std::string foldForFilter(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += lowerAscii(static_cast<char>(c));
        } else if (c == 0xC3 && i + 1 < utf8.size()) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                if (const char* base = kLatin1Fold[next - 0x80]) {
                    out += base;
                } else {
                    out += utf8[i];
                    out += utf8[i + 1];
                }
                ++i;
            } else {
                out += utf8[i];
            }
        } else {
            out += utf8[i];
        }
    }
    return out;
}

}  // namespace store
