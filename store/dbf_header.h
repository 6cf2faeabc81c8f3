#pragma once
// The header of a DBF file: the fixed 32 bytes (version, count, lengths, flags, code page mark)
// and the field descriptors after them. Read by the table, by the SQL virtual table and by the
// rewrite that adds fields; written by the table creator.
#include <cstdint>
#include <string>
#include <vector>

#include "store/codepage.h"
#include "store/field.h"
#include "store/os_file.h"

namespace store {

// Bytes of the fixed part that change while a table is shared: the date of the last change and
// the record count (bytes 1 to 7).
constexpr std::uint64_t kHeaderStampOffset = 1;
constexpr std::size_t kHeaderStampBytes = 7;
// Byte 28: table flags; 0x01 means the table has a structural index (TABLE.CDX).
constexpr std::uint64_t kFlagsOffset = 28;
constexpr std::uint8_t kStructuralIndexFlag = 0x01;

struct DbfHeader {
    std::uint8_t version = 0x03;
    std::uint8_t flags = 0;
    std::uint32_t count = 0;  // records in the file, deleted ones included
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
    RecordLayout layout;

    bool structuralIndex() const { return (flags & kStructuralIndexFlag) != 0; }
};

// The first 12 bytes, re-read on every pass over a shared table.
struct DbfCounts {
    std::uint32_t count = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
};

// Reads and checks the whole header of an open table file. The code page comes from the mark;
// fallback applies when the mark is 0. Throws DamagedFileError naming the table and the fault.
DbfHeader readDbfHeader(const OsFile& file, CodePage fallback);

// Reads the counts; throws DamagedFileError when the file is shorter than them.
DbfCounts readDbfCounts(const OsFile& file);

// Reads n records from record `first` (from 1) into out, which has room for one byte more, and
// checks that the file holds them: a file cut short by another program is DamagedFileError, even
// where the count read earlier still covers the records. A read served from a mapping of a file
// cut short under it gives zeros instead of failing; the byte after the records (the next
// record's flag or the end-of-file mark) tells cheaply when to ask the file for its length.
void readRecords(const OsFile& file, std::uint32_t headerLength, std::uint32_t recordLength, std::uint32_t first,
                 std::uint32_t n, std::uint8_t* out);

// "Tabela NAME danificada (path): what", NAME being the file's base name in upper case.
[[noreturn]] void throwDamagedTable(const std::filesystem::path& file, const std::string& what);

// Today's date (year % 100, month, day, as FoxPro keeps it) and a record count, as bytes 1 to 7.
void stampHeader(std::uint8_t* stamp, std::uint32_t count);

// The bytes of a new, empty table of FoxPro 2.x without memo (version 0x03): header, field
// descriptors, terminator and the end-of-file mark.
std::vector<std::uint8_t> newTableBytes(const std::vector<FieldDef>& fields, CodePage page);

}  // namespace store
