#include "store/dbf_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "store/errors.h"
#include "store/field_codec.h"
#include "store/text.h"

namespace store {

using codec::getLe16;
using codec::getLe32;
using codec::putLe16;
using codec::putLe32;

namespace {

constexpr std::uint32_t kBacklinkBytes = 263;

bool knownVersion(std::uint8_t v) {
    switch (v) {
        case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B:
        case 0xF5: case 0xFB: case 0x43: case 0x63: case 0xCB: case 0xE5:
            return true;
        default:
            return false;
    }
}

// The descriptors between byte 32 and the terminator (0x0D) or the end of the header.
std::vector<FieldDef> readDescriptors(const OsFile& file, std::uint32_t headerLength) {
    std::vector<std::uint8_t> hdr(headerLength);
    if (file.readAt(0, hdr.data(), headerLength) != headerLength) throwDamagedTable(file.path(), "cabeçalho truncado");
    std::vector<FieldDef> defs;
    std::uint32_t pos = 32;
    bool terminated = false;
    while (pos < headerLength) {
        if (hdr[pos] == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + 32 > headerLength) break;
        const std::uint8_t* d = hdr.data() + pos;
        FieldDef f;
        std::size_t len = 0;
        while (len < 11 && d[len] != 0) ++len;
        f.name = upperCase(std::string_view(reinterpret_cast<const char*>(d), len));
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        f.type = static_cast<char>(std::toupper(d[11]));
        if (f.type == 'C') {
            f.width = d[16] + 256 * d[17];  // long character fields keep the high byte here
            f.decimals = 0;
        } else {
            f.width = d[16];
            f.decimals = d[17];
        }
        if (f.width <= 0) throwDamagedTable(file.path(), "campo " + f.name + " com tamanho zero");
        defs.push_back(std::move(f));
        pos += 32;
    }
    if (!terminated && defs.empty()) throwDamagedTable(file.path(), "cabeçalho truncado");
    if (defs.empty()) throwDamagedTable(file.path(), "tabela sem campos");
    // The header's length must be what its descriptors give: the terminator after them, at
    // most one byte more (written by many programs), or the 263-byte backlink area of the
    // Visual FoxPro kinds after that. A length one byte off would read every field shifted.
    const std::uint32_t descriptors = 32 + 32 * static_cast<std::uint32_t>(defs.size());
    const std::uint32_t extra = headerLength - std::min(headerLength, descriptors + 1);
    if (!terminated || (extra != 0 && extra != 1 && extra != kBacklinkBytes && extra != kBacklinkBytes + 1))
        throwDamagedTable(file.path(), "o tamanho do cabeçalho (" + std::to_string(headerLength) +
                                           " bytes) não confere com os " + std::to_string(defs.size()) +
                                           " campos descritos");
    return defs;
}

// Field names hold letters, digits and "_" as the ERP writes them. A name with other bytes is
// read in the table's code page, so it is the same text to the table, to SQL and to a JSON
// dump; two fields of one name cannot be told apart by any of them, and are damage.
void namesAsText(const OsFile& file, std::vector<FieldDef>& defs, CodePage page) {
    for (auto& f : defs)
        for (unsigned char c : f.name)
            if (c >= 0x80) {
                f.name = toUtf8(f.name, page);
                break;
            }
    for (std::size_t i = 1; i < defs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (equalsNoCase(defs[i].name, defs[j].name))
                throwDamagedTable(file.path(), "os campos " + std::to_string(j + 1) + " e " + std::to_string(i + 1) +
                                                   " têm o mesmo nome (" + defs[i].name + ")");
}

}  // namespace

void throwDamagedTable(const std::filesystem::path& file, const std::string& what) {
    throw DamagedFileError("Tabela " + upperCase(file.stem().string()) + " danificada (" + file.string() +
                           "): " + what);
}

void readRecords(const OsFile& file, std::uint32_t headerLength, std::uint32_t recordLength, std::uint32_t first,
                 std::uint32_t n, std::uint8_t* out) {
    const std::uint64_t offset = headerLength + static_cast<std::uint64_t>(first - 1) * recordLength;
    const std::size_t bytes = static_cast<std::size_t>(n) * recordLength;
    const std::size_t got = file.readAt(offset, out, bytes + 1);
    if (got == bytes + 1) {
        const std::uint8_t after = out[bytes];
        if (after == codec::kLiveFlag || after == codec::kDeletedFlag || after == codec::kEndOfFile) return;
        // Anything else may be the zeros a mapping shows past a new end: only the file can say.
        if (offset + bytes <= file.size()) return;
    } else if (got == bytes) {
        return;  // read through the file, which ends right after them (no end-of-file mark)
    }
    const std::uint64_t size = file.size();
    const std::uint64_t whole = size > headerLength ? (size - headerLength) / recordLength : 0;
    const std::uint64_t missing = std::max<std::uint64_t>(first, whole + 1);
    throwDamagedTable(file.path(), "o registro " + std::to_string(missing) +
                                       " está além do fim do arquivo (o arquivo foi cortado)");
}

DbfCounts readDbfCounts(const OsFile& file) {
    std::uint8_t h[12];
    if (file.readAt(0, h, sizeof h) != sizeof h) throwDamagedTable(file.path(), "cabeçalho truncado");
    return DbfCounts{getLe32(h + 4), getLe16(h + 8), getLe16(h + 10)};
}

DbfHeader readDbfHeader(const OsFile& file, CodePage fallback) {
    std::uint8_t h[32];
    if (file.readAt(0, h, 32) != 32) throwDamagedTable(file.path(), "cabeçalho truncado");
    // The length of the file is taken after the count: a station appending meanwhile writes
    // its record before the count that includes it, so this length covers every counted
    // record (taken first, an append in between would look like a table cut short).
    const std::uint64_t size = file.size();
    DbfHeader header;
    header.version = h[0];
    if (!knownVersion(header.version))
        throwDamagedTable(file.path(), "tipo de tabela desconhecido (byte de versão " +
                                           std::to_string(header.version) + ")");
    header.count = getLe32(h + 4);
    header.headerLength = getLe16(h + 8);
    header.recordLength = getLe16(h + 10);
    header.flags = h[kFlagsOffset];
    const std::uint8_t mark = h[29];
    if (header.headerLength < 33 || header.headerLength > size) throwDamagedTable(file.path(), "cabeçalho truncado");
    if (header.recordLength < 1) throwDamagedTable(file.path(), "tamanho de registro inválido");
    std::vector<FieldDef> defs = readDescriptors(file, header.headerLength);
    // A writer that left something in the decimals byte of a short character field would
    // make the long-field reading overshoot the record; read such fields by the low byte.
    std::uint32_t sum = 1;
    for (const auto& f : defs) sum += static_cast<std::uint32_t>(f.width);
    if (sum > header.recordLength) {
        std::uint32_t lowSum = 1;
        for (const auto& f : defs) lowSum += static_cast<std::uint32_t>(f.type == 'C' ? f.width & 0xFF : f.width);
        if (lowSum == header.recordLength)
            for (auto& f : defs)
                if (f.type == 'C') f.width &= 0xFF;
    }
    const CodePage marked = codePageFromMark(mark);
    const CodePage page = marked == CodePage::None ? fallback : marked;
    namesAsText(file, defs, page);
    header.layout = RecordLayout::fromFields(std::move(defs), page);
    if (static_cast<std::uint32_t>(header.layout.recordLength) > header.recordLength)
        throwDamagedTable(file.path(), "os campos somam mais que o tamanho do registro");
    const std::uint64_t needed = header.headerLength + static_cast<std::uint64_t>(header.count) * header.recordLength;
    if (needed > size)
        throwDamagedTable(file.path(), "o cabeçalho indica " + std::to_string(header.count) +
                                           " registros, mas o arquivo termina antes");
    // Every record starts with its deleted flag, blank or '*': anything else there means the
    // records do not start where the header says.
    if (header.count > 0) {
        std::uint8_t flag = 0;
        if (file.readAt(header.headerLength, &flag, 1) != 1 ||
            (flag != codec::kLiveFlag && flag != codec::kDeletedFlag))
            throwDamagedTable(file.path(), "o primeiro registro não começa onde o cabeçalho indica");
    }
    return header;
}

void stampHeader(std::uint8_t* stamp, std::uint32_t count) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    stamp[0] = static_cast<std::uint8_t>((local.tm_year + 1900) % 100);
    stamp[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
    stamp[2] = static_cast<std::uint8_t>(local.tm_mday);
    putLe32(stamp + 3, count);
}

std::vector<std::uint8_t> newTableBytes(const std::vector<FieldDef>& fields, CodePage page) {
    std::uint32_t recordLength = 1;
    for (const auto& f : fields) recordLength += static_cast<std::uint32_t>(f.width);
    const auto n = static_cast<std::uint32_t>(fields.size());
    const std::uint32_t headerLength = 34 + 32 * n;  // descriptors, 0x0D, one 0x00
    std::vector<std::uint8_t> bytes(headerLength + 1, 0);
    bytes[0] = 0x03;
    stampHeader(bytes.data() + kHeaderStampOffset, 0);
    putLe16(bytes.data() + 8, headerLength);
    putLe16(bytes.data() + 10, recordLength);
    bytes[29] = codePageMark(page);
    for (std::uint32_t i = 0; i < n; ++i) {
        const FieldDef& f = fields[i];
        std::uint8_t* dsc = bytes.data() + 32 + 32 * i;
        const std::string name = fromUtf8(f.name, page);  // names read in the code page go back in it
        std::memcpy(dsc, name.data(), std::min<std::size_t>(name.size(), 10));
        dsc[11] = static_cast<std::uint8_t>(f.type);
        dsc[16] = static_cast<std::uint8_t>(f.width & 0xFF);
        dsc[17] = static_cast<std::uint8_t>(f.type == 'C' ? (f.width >> 8) : f.decimals);
    }
    bytes[32 + 32 * n] = 0x0D;
    bytes[headerLength] = codec::kEndOfFile;
    return bytes;
}

}  // namespace store
