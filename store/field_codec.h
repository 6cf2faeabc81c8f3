#pragma once
// The bytes of a DBF file: little-endian integers of the header and of the binary field kinds,
// the marks a record and a file carry, and one decoder per kind of field. Every reader of those
// bytes in the store (the table, key expressions, the SQL virtual table, the tool) goes through
// here, so they all give the same answer for the same bytes, whatever the process locale.
//
// Bytes that are not a clean value read as the ERP's xBase engine reads them:
//
// N and F (numbers as text): leading blanks are skipped, then an optional sign, digits, an
//   optional decimal point '.' and digits make the number; reading stops at the first byte that
//   does not continue it, as VAL() does. So "  1,50" is 1 (the ERP writes points: a comma ends
//   the number), "1e400" is 1 (fields hold fixed notation: no exponent), "-1-" is -1.
//   Nothing that starts a number ("*****", which xBase writes for a value too wide for its
//   field, "abc", "-", "- 5") reads 0; all blanks is the blank value, also 0. A run of digits
//   beyond the range of a double (only a character field read as a number can be that long)
//   reads 0. The form says which case it was, for the checks that report damage.
// D (dates as YYYYMMDD): eight digits of a real calendar date, leap years counted (20240229),
//   read as that date. Anything else (all blanks, 20230229, 20230231, "2024-2-1", partly blank)
//   is the empty date, as the ERP shows it.
// L: T, t, Y or y is true; F, f, N or n is false; anything else (blank, '?') is empty, which
//   reads false.
// I (int32), B (double), Y (int64 in ten-thousandths), T (Julian day and milliseconds): binary,
//   little-endian; a T whose day is 0 is empty.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/date.h"

namespace store::codec {

// Byte 0 of a record: live or deleted.
constexpr std::uint8_t kLiveFlag = 0x20;     // ' '
constexpr std::uint8_t kDeletedFlag = 0x2A;  // '*'
// The byte after the last record.
constexpr std::uint8_t kEndOfFile = 0x1A;

inline bool isDeleted(const std::uint8_t* record) { return record[0] == kDeletedFlag; }

// Little-endian integers (the header, the binary kinds, the index pages) and the big-endian
// ones the index pages also hold.
inline std::uint16_t getLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t getLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t getLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(getLe32(p)) | (static_cast<std::uint64_t>(getLe32(p + 4)) << 32);
}
inline std::uint32_t getBe32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void putLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putLe64(std::uint8_t* p, std::uint64_t v) {
    putLe32(p, static_cast<std::uint32_t>(v));
    putLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

// ---- N and F -----------------------------------------------------------------------------------
enum class NumberForm {
    Blank,       // nothing but blanks: 0
    Exact,       // a number and nothing else but blanks
    Trailing,    // a number followed by bytes that are not part of it ("1,50", "1e400")
    Unreadable,  // no number where it should start ("*****"): 0
};

struct NumberRead {
    double value = 0;
    NumberForm form = NumberForm::Blank;
};

NumberRead readNumber(const char* bytes, std::size_t size);
inline NumberRead readNumber(std::string_view bytes) { return readNumber(bytes.data(), bytes.size()); }
inline double decodeNumber(std::string_view bytes) { return readNumber(bytes).value; }
// The whole number of a field without decimals, exact up to 19 digits; other values rounded
// half away from zero.
std::int64_t decodeWholeNumber(std::string_view bytes);

// A canonical decimal ("-12.345") rounded half away from zero to `decimals` places and
// right-aligned in `width`; nullopt when it does not fit (the caller reports the error).
std::optional<std::string> encodeNumber(std::string_view canonical, int width, int decimals);

// ---- D ------------------------------------------------------------------------------------------
constexpr std::size_t kDateBytes = 8;
// nullopt: the empty date (blank or not a real date); reads kDateBytes bytes.
std::optional<Date> decodeDate(const char* bytes);
inline std::optional<Date> decodeDate(std::string_view bytes) {
    return bytes.size() < kDateBytes ? std::nullopt : decodeDate(bytes.data());
}
// Whether the bytes are all blank: an empty date that is not damage.
bool isBlankDate(std::string_view bytes);
// "YYYYMMDD", or blanks for no date (or an invalid one).
std::string encodeDate(const std::optional<Date>& date);

// ---- L ------------------------------------------------------------------------------------------
// nullopt: empty (blank or any other byte).
inline std::optional<bool> decodeLogical(char c) {
    switch (c) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        default: return std::nullopt;
    }
}

// ---- binary kinds -------------------------------------------------------------------------------
inline std::int32_t decodeInteger(const std::uint8_t* p) { return static_cast<std::int32_t>(getLe32(p)); }
double decodeDouble(const std::uint8_t* p);
inline double decodeCurrency(const std::uint8_t* p) {
    return static_cast<double>(static_cast<std::int64_t>(getLe64(p))) / 10000.0;
}
// T: nullopt when its day is 0.
std::optional<DateTime> decodeDateTime(const std::uint8_t* p);
void encodeDouble(std::uint8_t* p, double value);
void encodeDateTime(std::uint8_t* p, const std::optional<DateTime>& value);

}  // namespace store::codec
