/*
 * Converts text between UTF-8 and the two single-byte code pages a table may use, and maps those
 * pages to and from the one-byte DBF header mark and to user-given names. Each page is a 128-entry
 * table of code points for bytes 0x80-0xFF. toUtf8 indexes that table directly, while fromUtf8
 * searches a reverse copy of it that is sorted by code point and built once per page. Bytes below
 * 0x80 pass through unchanged in both directions, and CodePage::None is handled as CP1252 both
 * ways.
 */
#include "store/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace store {

namespace {

// Unicode code points of bytes 0x80-0xFF; bytes below 0x80 are ASCII in both pages.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 control of
// the same number, so every byte survives a round trip.
constexpr std::array<char16_t, 128> kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// None, and any value other than Cp850, falls to CP1252, so an unmarked table reads and writes as
// ANSI.
const std::array<char16_t, 128>& highHalf(CodePage page) {
    return page == CodePage::Cp850 ? kCp850 : kCp1252;
}

struct ReverseEntry {
    char32_t codePoint;
    unsigned char byte;
};

// Code point -> byte for the high half, sorted for binary search.
struct Reverse {
    std::array<ReverseEntry, 128> entries{};
    // Pairs each code point with its byte (index + 0x80), then sorts the pairs by code point so
    // find can search them.
    explicit Reverse(const std::array<char16_t, 128>& table) {
        for (int i = 0; i < 128; ++i)
            entries[i] = {table[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(entries.begin(), entries.end(),
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
    }
    // Binary search by code point; returns the byte 0x80-0xFF, or -1 when the page has no such
    // character, which fromUtf8 turns into '?'.
    int find(char32_t cp) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), cp,
                                   [](const ReverseEntry& e, char32_t v) { return e.codePoint < v; });
        if (it == entries.end() || it->codePoint != cp) return -1;
        return it->byte;
    }
};

// Each page is built on the first call and then reused; C++ makes the initialization of
// function-local statics thread-safe.
const Reverse& reverseOf(CodePage page) {
    static const Reverse cp850(kCp850);
    static const Reverse cp1252(kCp1252);
    return page == CodePage::Cp850 ? cp850 : cp1252;
}

// Emits one to three bytes. The callers pass table entries, which are char16_t and so never need
// the four-byte form. Example: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD for one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    // A lead byte of the form 110xxxxx, 1110xxxx or 11110xxx sets how many continuation bytes
    // follow and keeps its payload bits; anything else, a stray continuation byte included, takes
    // the else branch.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // Every continuation byte must lie before the end: a lone 0xC3 in a one-byte string gives i +
    // 1 == size, which yields U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        // On a bad continuation byte only the lead byte is consumed, so the next call reads that
        // byte again as the start of a new sequence.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

}  // namespace

// None, and any unknown value, writes mark 0, which readDbfHeader treats as a cue to use its
// fallback page.
std::uint8_t codePageMark(CodePage page) {
    switch (page) {
        case CodePage::Cp850: return 0x02;
        case CodePage::Cp1252: return 0x03;
        default: return 0x00;
    }
}

CodePage codePageFromMark(std::uint8_t mark) {
    switch (mark) {
        case 0x02: return CodePage::Cp850;
        case 0x03: return CodePage::Cp1252;
        default: return CodePage::None;
    }
}

// Lower-cases the name first, so CP850, Oem and 850 all match; the digit-only forms are accepted
// beside the names listed in the header.
CodePage codePageFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "cp850" || lower == "oem" || lower == "850") return CodePage::Cp850;
    if (lower == "cp1252" || lower == "ansi" || lower == "1252") return CodePage::Cp1252;
    return CodePage::None;
}

std::string toUtf8(std::string_view bytes, CodePage page) {
    // Most field data is plain ASCII: copy it whole.
    std::size_t firstHigh = 0;
    const std::size_t n = bytes.size();
    // Tests eight bytes per step. The mask has the high bit of each byte set, so a nonzero AND
    // means some byte in the word is 0x80 or above. memcpy avoids an unaligned load, and byte
    // order does not matter.
    while (firstHigh + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + firstHigh, 8);
        if (word & 0x8080808080808080ull) break;
        firstHigh += 8;
    }
    while (firstHigh < n && static_cast<unsigned char>(bytes[firstHigh]) < 0x80) ++firstHigh;
    // Example: "ABC" never meets a high byte, so firstHigh reaches 3 == n and the input is
    // returned as it is.
    if (firstHigh == n) return std::string(bytes);

    const auto& table = highHalf(page);
    std::string out;
    // Each high byte grows to two or three UTF-8 bytes, so this reserve is only a first guess.
    out.reserve(n + 16);
    // The ASCII prefix already scanned is copied in one append, and the loop starts at the first
    // high byte.
    out.append(bytes.data(), firstHigh);
    for (char c : bytes.substr(firstHigh)) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            appendUtf8(out, table[b - 0x80]);
    }
    return out;
}

std::string fromUtf8(std::string_view utf8, CodePage page) {
    const auto& reverse = reverseOf(page);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII is copied without a lookup, since it is the same byte in every page.
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Consumes a whole sequence, or one byte when the input is malformed. U+FFFD, and any
        // character outside the page's high half, becomes a single '?'.
        char32_t cp = nextCodePoint(utf8, i);
        int mapped = reverse.find(cp);
        out.push_back(mapped < 0 ? '?' : static_cast<char>(mapped));
    }
    return out;
}

}  // namespace store
