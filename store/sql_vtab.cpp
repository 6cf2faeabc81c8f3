#include "store/sql_vtab.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/catalogue.h"
#include "store/cdx_tag.h"
#include "store/codepage.h"
#include "store/dbf_header.h"
#include "store/dbf_table.h"
#include "store/errors.h"
#include "store/expression.h"
#include "store/field_codec.h"
#include "store/os_file.h"
#include "store/text.h"

namespace fs = std::filesystem;

namespace store {

namespace {

bool hasDbfExtension(const fs::path& file) { return lowerCase(file.extension().string()) == ".dbf"; }

// ---- the record bytes of a table file ------------------------------------------------------
// Records are read straight from the file in blocks (large ones for scans, growing ones for tag
// walks); the count comes from a fresh read of the header at the start of every query, so rows
// the ERP appended since the last query are seen.
struct RecordFile {
    OsFile file;
    std::uint32_t count = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;

    void open(const fs::path& path) { file.open(path, OsFile::Share::Shared, false); }

    void refresh(std::uint32_t expectedRecordLength) {
        const DbfCounts counts = readDbfCounts(file);
        count = counts.count;
        headerLength = counts.headerLength;
        recordLength = counts.recordLength;
        if (recordLength != expectedRecordLength)
            throw DamagedFileError(std::string(kStructureChanged) + ": " + file.path().string());
    }
};

// ---- tags the planner may use --------------------------------------------------------------
struct TagSlot {
    std::string name;
    CdxTag* tag = nullptr;
    std::vector<int> columns;  // fields of the key, in key order
    char kind = 'C';           // C (one or more C fields), N or D (one field)
};

struct Column {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;
};

// The UTF-8 form of each byte 0x80..0xFF of a table's code page, so a cell converts into a
// buffer on the stack instead of a string per cell.
struct HighHalf {
    std::uint8_t length[128] = {};
    char bytes[128][4] = {};

    void build(CodePage page) {
        for (int b = 0; b < 128; ++b) {
            const char c = char(0x80 + b);
            const std::string utf8 = toUtf8(std::string_view(&c, 1), page);
            length[b] = std::uint8_t(std::min<std::size_t>(utf8.size(), 4));
            std::memcpy(bytes[b], utf8.data(), length[b]);
        }
    }
};

struct DbfVtab : sqlite3_vtab {
    SqlFolderContext* context = nullptr;
    std::unique_ptr<DbfTable> table;
    RecordFile records;
    std::vector<Column> columns;
    std::vector<TagSlot> tags;
    CodePage page = CodePage::Cp850;
    HighHalf high;
    std::uint32_t recordLength = 0;
    // The character columns a full scan compares on the record bytes, one list per plan the
    // planner was offered (few: the same lists come back for every query of a kind).
    std::vector<std::vector<int>> scanMatches;
};

enum PlanBits : int {
    kSlotMask = 0xFF,        // tag slot + 1; 0 = scan
    kEqShift = 8,            // number of leading key fields given by equalities
    kEqMask = 0xF << kEqShift,
    kLow = 1 << 12,          // a lower bound follows the equalities
    kHigh = 1 << 13,         // an upper bound follows
    kDescending = 1 << 14,   // walk the tag backwards
    kOrdered = 1 << 15,      // the ORDER BY is answered by the walk's order
    kMatchShift = 16,        // a scan: 1 + index into scanMatches; 0 = no byte match
};

struct DbfCursor : sqlite3_vtab_cursor {
    DbfVtab* vtab() const { return static_cast<DbfVtab*>(pVtab); }

    enum class Mode { Scan, Tag, Replay, Empty } mode = Mode::Empty;
    std::uint32_t count = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
    std::uint32_t recno = 0;
    const std::uint8_t* record = nullptr;
    bool atEnd = true;

    // Records read from the file: one block serves a scan, a tag walk and, within one query, the
    // inner side of a join, which comes back to the same few records for every outer row.
    std::vector<std::uint8_t> block;
    std::uint32_t blockFirst = 0;  // record number of block[0]
    std::uint32_t blockCount = 0;
    std::uint32_t walkWindow = 0;  // bytes the next missed record of a tag walk reads
    bool refreshed = false;        // header read for this run of the query

    // Equalities on character fields a scan checks on the record bytes, so records that cannot
    // match never reach SQLite (which still checks the rows that do): the value in the table's
    // code page, and the field after it must hold only blanks (or NULs, trimmed as blanks).
    struct ByteMatch {
        int offset = 0;
        int width = 0;
        std::string bytes;
    };
    std::vector<ByteMatch> matches;

    bool matchesRecord(const std::uint8_t* rec) const {
        for (const ByteMatch& m : matches) {
            const std::uint8_t* p = rec + m.offset;
            if (std::memcmp(p, m.bytes.data(), m.bytes.size()) != 0) return false;
            for (int i = int(m.bytes.size()); i < m.width; ++i)
                if (p[i] != ' ' && p[i] != 0) return false;
        }
        return true;
    }

    // tag walk
    CdxTag* tag = nullptr;
    std::string tagName;
    KeyEntry entry;
    bool descending = false;
    bool entryValid = false;
    std::string prefix;  // the key bytes every entry must start with
    std::string low, high;
    bool hasLow = false, hasHigh = false;

    // Equality walks already made in this run of the query, by tag, direction and key: the
    // inner side of a join seeks the same few keys again for every outer row (every product
    // looks up one of a handful of groups), and each seek would ask the CDX file whether it
    // changed. The record numbers are replayed instead; deleted records are still skipped.
    std::unordered_map<std::string, std::vector<std::uint32_t>> walks;
    std::size_t walkEntries = 0;             // record numbers held in walks
    std::size_t tagFilters = 0;              // tag filters this run of the query asked for
    std::vector<std::uint32_t> unkeptWalk;   // a walk made once the budget is spent
    const std::vector<std::uint32_t>* replay = nullptr;
    std::size_t replayAt = 0;

    static constexpr std::size_t kWalkKeptMax = 64;  // longer walks are not kept
    static constexpr std::size_t kWalkKeys = 1u << 14;
    static constexpr std::size_t kWalkEntries = 1u << 16;

    static constexpr std::uint32_t kScanBlock = 1u << 18;
    static constexpr std::uint32_t kWalkFirstBlock = 1u << 12;

    const std::uint8_t* cachedRecord(std::uint32_t r) const {
        if (r >= blockFirst && r < blockFirst + blockCount) return block.data() + std::size_t(r - blockFirst) * recordLength;
        return nullptr;
    }

    // Reads n records from record first into the block; false when none could be read.
    bool readBlock(std::uint32_t first, std::uint32_t n) {
        // Appends write the record before the count that makes it visible, so every record
        // counted is in the file: one that is not is a file cut short, reported as the table does.
        block.resize(std::size_t(n) * recordLength + 1);
        blockFirst = first;
        blockCount = 0;
        readRecords(vtab()->records.file, headerLength, recordLength, first, n, block.data());
        blockCount = n;
        return blockCount > 0;
    }

    const std::uint8_t* scanRecord(std::uint32_t r) {
        if (const std::uint8_t* rec = cachedRecord(r)) return rec;
        const std::uint32_t want = std::max<std::uint32_t>(1, kScanBlock / std::max<std::uint32_t>(1, recordLength));
        if (!readBlock(r, std::min<std::uint32_t>(want, count - r + 1))) return nullptr;
        return cachedRecord(r);
    }

    // A record a tag entry points at. Key order often follows file order (codes handed out in
    // sequence), sometimes not at all: a miss reads the record alone, and the block doubles
    // while misses keep landing just past it (before it, walking backwards). A cursor filtered
    // again and again (the inner side of a join) reads a few pages at once from the start: its
    // walks come back to the same records.
    const std::uint8_t* recordAt(std::uint32_t r) {
        if (r == 0 || r > count) entryOutsideCount(r);
        if (const std::uint8_t* rec = cachedRecord(r)) return rec;
        const bool follows = blockCount > 0 && (descending ? r < blockFirst && blockFirst - r <= blockCount
                                                           : r >= blockFirst + blockCount && r - (blockFirst + blockCount) < blockCount);
        walkWindow = follows ? std::min(walkWindow * 2, kScanBlock) : tagFilters > 1 ? kWalkFirstBlock : recordLength;
        std::uint32_t n = std::max<std::uint32_t>(1, walkWindow / std::max<std::uint32_t>(1, recordLength));
        std::uint32_t first = r;
        if (descending) first = r > n ? r - n + 1 : 1;
        n = std::min(n, count - first + 1);
        if (!readBlock(first, n)) return nullptr;
        return cachedRecord(r);
    }

    // A tag entry past the count read at the start of the query: a record appended since (its
    // key went in after its count) or damage. Damage stops the query as it stops the table's
    // own walk; skipping the entry would answer a max() one short or miss a known row.
    void entryOutsideCount(std::uint32_t r) {
        if (r != 0) {
            vtab()->records.refresh(recordLength);
            if (r <= vtab()->records.count) {
                count = vtab()->records.count;
                return;
            }
        }
        throwDamagedTable(vtab()->table->path(), tagEntryOutsideTable(tagName, r));
    }

    // Stands on record r when it is there and live; false leaves the cursor as it was.
    bool settleOn(std::uint32_t r, const std::uint8_t* rec) {
        if (!rec || codec::isDeleted(rec)) return false;
        recno = r;
        record = rec;
        atEnd = false;
        return true;
    }
    void endWalk() {
        atEnd = true;
        record = nullptr;
    }

    void scanFrom(std::uint32_t r) {
        for (; r <= count; ++r) {
            const std::uint8_t* rec = scanRecord(r);
            if (!rec) break;
            if ((matches.empty() || matchesRecord(rec)) && settleOn(r, rec)) return;
        }
        endWalk();
    }

    // Whether the current entry still lies inside the walk; false ends it.
    bool entryInside() const {
        if (entry.key.compare(0, prefix.size(), prefix) != 0) return false;
        if (!descending && hasHigh && entry.key.compare(prefix.size(), high.size(), high) > 0) return false;
        if (descending && hasLow && entry.key.compare(prefix.size(), low.size(), low) < 0) return false;
        return true;
    }

    void tagSettle() {
        while (entryValid && entryInside()) {
            if (settleOn(entry.recno, recordAt(entry.recno))) return;
            entryValid = descending ? tag->prior(entry) : tag->next(entry);
        }
        endWalk();
    }

    // Starts an equality walk (prefix set, no bounds) from the walks already made, or makes it
    // whole and keeps it; false when it is too long to keep (the cursor is left to tagStart).
    bool replayStart(const std::string& walkKey) {
        auto kept = walks.find(walkKey);
        if (kept == walks.end()) {
            std::vector<std::uint32_t> list;
            tagPosition();
            while (entryValid && entryInside()) {
                if (list.size() == kWalkKeptMax) return false;
                list.push_back(entry.recno);
                entryValid = descending ? tag->prior(entry) : tag->next(entry);
            }
            if (walks.size() < kWalkKeys && walkEntries + list.size() <= kWalkEntries) {
                walkEntries += list.size();
                kept = walks.emplace(walkKey, std::move(list)).first;
                replay = &kept->second;
            } else {
                unkeptWalk = std::move(list);
                replay = &unkeptWalk;
            }
        } else {
            replay = &kept->second;
        }
        mode = Mode::Replay;
        replayAt = 0;
        replaySettle();
        return true;
    }

    void replaySettle() {
        for (; replayAt < replay->size(); ++replayAt) {
            const std::uint32_t r = (*replay)[replayAt];
            if (settleOn(r, recordAt(r))) return;
        }
        endWalk();
    }

    void tagStart() {
        tagPosition();
        tagSettle();
    }

    // Puts entry on the first entry of the walk (which may lie outside it: nothing to walk).
    void tagPosition() {
        const int keyLength = tag->keyLength();
        if (!descending) {
            std::string start = prefix + (hasLow ? low : std::string());
            entryValid = start.empty() ? tag->first(entry) : tag->seek(start, 0, entry);
        } else {
            std::string start = prefix + (hasHigh ? high : std::string());
            if (start.empty()) {
                entryValid = tag->last(entry);
            } else {
                if (int(start.size()) < keyLength) start.append(std::size_t(keyLength) - start.size(), '\xFF');
                entryValid = tag->seek(start, 0xFFFFFFFFu, entry) ? tag->prior(entry) : tag->last(entry);
            }
        }
    }

    void advance() {
        if (atEnd) return;
        if (mode == Mode::Scan) {
            scanFrom(recno + 1);
        } else if (mode == Mode::Tag) {
            entryValid = descending ? tag->prior(entry) : tag->next(entry);
            tagSettle();
        } else if (mode == Mode::Replay) {
            ++replayAt;
            replaySettle();
        } else {
            atEnd = true;
        }
    }
};

int setError(sqlite3_vtab* vtab, const std::exception& e) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
}

// ---- reading a field -----------------------------------------------------------------------
// Text as a column's value. The reader of a row asks SQLite for NUL-terminated text; text given
// by its length alone gets the terminator added then, by reallocating the value's buffer for
// every cell. Text given with its terminator (length -1) is copied with it once.
void resultText(sqlite3_context* ctx, const char* text, std::size_t n) {
    char buffer[256];
    if (n < sizeof buffer && !std::memchr(text, 0, n)) {
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        sqlite3_result_text(ctx, buffer, -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_result_text(ctx, text, int(n), SQLITE_TRANSIENT);  // a NUL inside is kept
    }
}

// Called for every character cell of every row: blanks are trimmed and ASCII is told apart
// eight bytes at a time.
void resultCharacter(sqlite3_context* ctx, const std::uint8_t* p, int width, const HighHalf& page) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    int n = width;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n - 8, 8);
        if (word != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    std::uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    high &= 0x8080808080808080ull;
    for (; i < n; ++i) high |= p[i] & 0x80u;
    const bool ascii = high == 0;
    if (ascii) {
        resultText(ctx, reinterpret_cast<const char*>(p), std::size_t(n));
    } else if (n <= 255) {
        char utf8[255 * 4];
        std::size_t length = 0;
        for (int k = 0; k < n; ++k) {
            if (p[k] < 0x80) {
                utf8[length++] = char(p[k]);
            } else {
                const int b = p[k] - 0x80;
                std::memcpy(utf8 + length, page.bytes[b], page.length[b]);
                length += page.length[b];
            }
        }
        resultText(ctx, utf8, length);
    } else {
        std::string utf8;
        for (int k = 0; k < n; ++k) {
            if (p[k] < 0x80) utf8 += char(p[k]);
            else utf8.append(page.bytes[p[k] - 0x80], page.length[p[k] - 0x80]);
        }
        resultText(ctx, utf8.data(), utf8.size());
    }
}

void resultNumeric(sqlite3_context* ctx, const std::uint8_t* p, int width, int decimals) {
    const double v = codec::readNumber(reinterpret_cast<const char*>(p), std::size_t(width)).value;
    if (decimals == 0 && v == std::floor(v) && std::fabs(v) < 9.0e18) sqlite3_result_int64(ctx, std::int64_t(v));
    else sqlite3_result_double(ctx, v);
}

void resultDate(sqlite3_context* ctx, const std::uint8_t* p) {
    const auto date = codec::decodeDate(reinterpret_cast<const char*>(p));
    if (!date) {
        sqlite3_result_null(ctx);  // the empty date
        return;
    }
    const char iso[11] = {char(p[0]), char(p[1]), char(p[2]), char(p[3]), '-', char(p[4]), char(p[5]), '-', char(p[6]), char(p[7]), 0};
    sqlite3_result_text(ctx, iso, -1, SQLITE_TRANSIENT);
}

// ---- keys for seeking ----------------------------------------------------------------------
enum class KeyResult { Ok, NoRows, Unusable };

// The key bytes of one value for a field of a tag. exact: the whole field (equality);
// otherwise a bound (C: the value's bytes as a prefix, compared over their own length).
KeyResult keyFor(const Column& column, CodePage page, sqlite3_value* value, bool exact, std::string& out) {
    if (sqlite3_value_type(value) == SQLITE_NULL) return KeyResult::NoRows;  // nothing compares true with NULL
    switch (column.type) {
    case 'C': {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        std::string_view utf8(text ? text : "", std::size_t(sqlite3_value_bytes(value)));
        while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);  // RTRIM: trailing blanks never count
        if (!exact) {
            // Tag order is the code page's byte order; it agrees with SQLite's order of UTF-8
            // text only for printable ASCII, so other bounds are answered by a scan.
            for (unsigned char c : utf8)
                if (c < 0x20 || c >= 0x80) return KeyResult::Unusable;
        }
        std::string bytes = fromUtf8(utf8, page);
        if (exact) {
            if (int(bytes.size()) > column.width) return KeyResult::NoRows;
            bytes.append(std::size_t(column.width) - bytes.size(), ' ');
        } else if (int(bytes.size()) > column.width) {
            bytes.resize(std::size_t(column.width));  // a shorter bound only widens the walk
        }
        out = std::move(bytes);
        return KeyResult::Ok;
    }
    case 'N':
    case 'F': {
        const int type = sqlite3_value_numeric_type(value);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return KeyResult::Unusable;
        out = encodeNumericKey(sqlite3_value_double(value));
        return KeyResult::Ok;
    }
    case 'D': {
        if (sqlite3_value_type(value) != SQLITE_TEXT) return KeyResult::Unusable;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        std::string_view iso(text ? text : "", std::size_t(sqlite3_value_bytes(value)));
        // Only the exact ISO form orders like the dates it stands for.
        if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return KeyResult::Unusable;
        const auto date = parseDate(iso);
        if (!date || !date->valid()) return KeyResult::Unusable;
        out = encodeDateKey(*date);
        return KeyResult::Ok;
    }
    default:
        return KeyResult::Unusable;
    }
}

// ---- module callbacks ----------------------------------------------------------------------
std::string declaredType(const Column& c) {
    switch (c.type) {
    case 'C': return "TEXT COLLATE RTRIM";
    case 'N':
    case 'F': return c.decimals > 0 ? "REAL" : "INTEGER";
    case 'I':
    case 'L': return "INTEGER";
    case 'D': return "TEXT";
    case 'B':
    case 'Y': return "REAL";
    default: return "";
    }
}

void openTags(DbfVtab& vt, const SqlFolderContext& context) {
    for (const auto& tagName : tableTagNames(context, vt.table->path())) {
        try {
            vt.table->openTag(tagName);
        } catch (const StoreError&) {
            continue;  // a tag we cannot open is simply not offered to the planner
        }
    }
    for (const auto& tagName : vt.table->openTagNames()) {
        CdxTag* tag = vt.table->tag(tagName);
        if (!tag || !tag->forExpressionText().empty() || tag->descending()) continue;
        TagSlot slot;
        slot.name = tagName;
        slot.tag = tag;
        std::string expression = tag->expressionText();
        std::size_t start = 0;
        bool usable = true;
        int keyLength = 0;
        while (usable) {
            const std::size_t plus = expression.find('+', start);
            std::string part = expression.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            part.erase(0, part.find_first_not_of(" \t"));
            part.erase(part.find_last_not_of(" \t") + 1);
            int index = -1;
            for (std::size_t i = 0; i < vt.columns.size(); ++i)
                if (upperCase(vt.columns[i].name) == upperCase(part)) index = int(i);
            if (index < 0) {
                usable = false;
                break;
            }
            slot.columns.push_back(index);
            const char type = vt.columns[std::size_t(index)].type;
            if (type == 'C') keyLength += vt.columns[std::size_t(index)].width;
            else keyLength += 8;
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        if (!usable || slot.columns.empty()) continue;
        const char first = vt.columns[std::size_t(slot.columns[0])].type;
        if (slot.columns.size() == 1) {
            if (first == 'F') slot.kind = 'N';
            else if (first == 'C' || first == 'N' || first == 'D') slot.kind = first;
            else continue;
        } else {
            // "+" joins character fields only; a mixed key is not a plain concatenation here.
            bool allCharacter = true;
            for (int c : slot.columns) allCharacter = allCharacter && vt.columns[std::size_t(c)].type == 'C';
            if (!allCharacter) continue;
            slot.kind = 'C';
        }
        if (tag->keyLength() != keyLength) continue;  // a cut key would not compare field by field
        vt.tags.push_back(std::move(slot));
        if (vt.tags.size() >= 250) break;
    }
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* context = static_cast<SqlFolderContext*>(aux);
    auto vt = std::make_unique<DbfVtab>();
    std::memset(static_cast<sqlite3_vtab*>(vt.get()), 0, sizeof(sqlite3_vtab));
    vt->context = context;
    try {
        if (argc > 3) throw StoreError("o módulo dbf não recebe argumentos");
        const std::string schema = argc > 1 ? argv[1] : "main";
        const std::string name = argc > 2 ? argv[2] : "";
        const auto file = resolveDbfTable(*context, schema, name);
        if (!file) throw StoreError("no such table: " + name);
        CodePage fallback = CodePage::Cp850;  // the company's SQL reads every table as OEM
        if (const auto* entry = findCatalogueTable(file->filename().string())) fallback = entry->codePage;
        vt->table = std::make_unique<DbfTable>();
        vt->table->open(file->parent_path(), file->filename().string(), OpenMode::Shared, fallback);
        vt->page = vt->table->codePage();
        vt->high.build(vt->page);
        const auto& layout = vt->table->layout();
        vt->recordLength = std::uint32_t(layout.recordLength);
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            Column c;
            c.name = layout.fields[i].name;
            c.type = char(std::toupper(static_cast<unsigned char>(layout.fields[i].type)));
            c.width = layout.fields[i].width;
            c.decimals = layout.fields[i].decimals;
            c.offset = layout.offsets[i];
            vt->columns.push_back(c);
        }
        vt->records.open(vt->table->path());
        vt->records.refresh(vt->recordLength);
        openTags(*vt, *context);

        std::string ddl = "CREATE TABLE x(";
        for (std::size_t i = 0; i < vt->columns.size(); ++i) {
            if (i) ddl += ", ";
            ddl += quoteIdentifier(vt->columns[i].name);
            const std::string type = declaredType(vt->columns[i]);
            if (!type.empty()) ddl += " " + type;
        }
        ddl += ")";
        if (int rc = sqlite3_declare_vtab(db, ddl.c_str()); rc != SQLITE_OK) return rc;
    } catch (const std::exception& e) {
        *err = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    *out = vt.release();
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab) {
    delete static_cast<DbfVtab*>(vtab);
    return SQLITE_OK;
}

bool collationFits(sqlite3_index_info* info, int constraint, char type) {
    if (type == 'N' || type == 'F') return true;  // numbers compare as numbers whatever the collation
    const char* name = sqlite3_vtab_collation(info, constraint);
    if (!name) return true;
    const std::string c = lowerCase(name);
    return c == "binary" || c == "rtrim";
}

int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* vt = static_cast<DbfVtab*>(vtab);
    try {
        vt->records.refresh(vt->recordLength);
    } catch (const std::exception& e) {
        return setError(vtab, e);
    }
    // Costs in record reads. A scan reads every record once, in large sequential blocks. A
    // seek descends the tag (about one page per 30-fold of rows) and then reads, for each
    // entry it walks, the entry and its record at its own place.
    const double rowsAll = std::max<double>(1.0, vt->records.count);
    const double seekCost = 1.0 + std::log(rowsAll) / std::log(30.0);
    const double perTagRow = 1.5;
    const auto sortCost = [&](double rows) { return info->nOrderBy > 0 ? rows * std::log2(rows + 2.0) * 0.5 : 0.0; };

    struct Plan {
        int slot = -1;
        std::vector<int> eq;
        int low = -1, high = -1;
        bool consumed = false, descending = false;
        double cost = 0, rows = 0, total = 0;
    };
    Plan best;
    best.cost = rowsAll + 1.0;
    best.rows = rowsAll;
    best.total = best.cost + sortCost(rowsAll);

    const auto findConstraint = [&](int column, std::initializer_list<int> ops) {
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn != column) continue;
            if (std::find(ops.begin(), ops.end(), int(c.op)) == ops.end()) continue;
            if (!collationFits(info, i, vt->columns[std::size_t(column)].type)) continue;
            return i;
        }
        return -1;
    };

    for (std::size_t s = 0; s < vt->tags.size(); ++s) {
        const TagSlot& slot = vt->tags[s];
        Plan plan;
        plan.slot = int(s);
        for (int column : slot.columns) {
            const int i = findConstraint(column, {SQLITE_INDEX_CONSTRAINT_EQ});
            if (i < 0) break;
            plan.eq.push_back(i);
        }
        if (slot.columns.size() == 1 && plan.eq.empty()) {
            plan.low = findConstraint(slot.columns[0], {SQLITE_INDEX_CONSTRAINT_GT, SQLITE_INDEX_CONSTRAINT_GE});
            plan.high = findConstraint(slot.columns[0], {SQLITE_INDEX_CONSTRAINT_LT, SQLITE_INDEX_CONSTRAINT_LE});
        }
        // The tag's order answers an ORDER BY on the key fields that follow the equalities.
        if (info->nOrderBy > 0 && std::size_t(info->nOrderBy) + plan.eq.size() <= slot.columns.size()) {
            bool fits = true;
            const bool desc = info->aOrderBy[0].desc != 0;
            for (int o = 0; o < info->nOrderBy && fits; ++o)
                fits = info->aOrderBy[o].iColumn == slot.columns[plan.eq.size() + std::size_t(o)] &&
                       (info->aOrderBy[o].desc != 0) == desc;
            plan.consumed = fits;
            plan.descending = fits && desc;
        }
        if (plan.eq.empty() && plan.low < 0 && plan.high < 0 && !plan.consumed) continue;
        // Without statistics: a full key picks about 1 row in 10 up to 10 rows, as SQLite
        // assumes for an index it has not analysed; a bound keeps a quarter, two bounds 1/64.
        if (plan.eq.size() == slot.columns.size()) plan.rows = std::clamp(rowsAll / 10.0, 1.0, 10.0);
        else if (!plan.eq.empty()) plan.rows = std::clamp(rowsAll / 5.0, 1.0, 50.0);
        else if (plan.low >= 0 && plan.high >= 0) plan.rows = std::max(1.0, rowsAll / 64.0);
        else if (plan.low >= 0 || plan.high >= 0) plan.rows = std::max(1.0, rowsAll / 4.0);
        else plan.rows = rowsAll;
        plan.cost = seekCost + plan.rows * perTagRow;
        plan.total = plan.cost + (plan.consumed ? 0.0 : sortCost(plan.rows));
        if (plan.total < best.total) best = plan;
    }

    info->estimatedCost = best.cost;
    info->estimatedRows = sqlite3_int64(std::llround(best.rows));
    if (best.slot < 0) {
        // Equalities on character fields are compared on the record bytes during the scan.
        std::vector<int> matched;
        std::string describe = "full scan";
        for (int i = 0; i < info->nConstraint && matched.size() < 8; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0) continue;
            const Column& column = vt->columns[std::size_t(c.iColumn)];
            if (column.type != 'C' || !collationFits(info, i, 'C')) continue;
            if (std::find(matched.begin(), matched.end(), c.iColumn) != matched.end()) continue;
            matched.push_back(c.iColumn);
            info->aConstraintUsage[i].argvIndex = int(matched.size());
            describe += (matched.size() == 1 ? " match " : " and ") + column.name + "=?";
        }
        int plan = 0;
        if (!matched.empty()) {
            auto known = std::find(vt->scanMatches.begin(), vt->scanMatches.end(), matched);
            if (known == vt->scanMatches.end()) known = vt->scanMatches.insert(vt->scanMatches.end(), matched);
            plan = int(known - vt->scanMatches.begin() + 1) << kMatchShift;
        }
        info->idxNum = plan;
        info->idxStr = sqlite3_mprintf("%s", describe.c_str());
        info->needToFreeIdxStr = 1;
        return SQLITE_OK;
    }
    const TagSlot& slot = vt->tags[std::size_t(best.slot)];
    int plan = (best.slot + 1) | int(best.eq.size()) << kEqShift;
    int argument = 0;
    std::string describe = "tag " + slot.name;
    // Constraints stay checked by SQLite (omit = 0): the walk need only return a superset.
    for (std::size_t k = 0; k < best.eq.size(); ++k) {
        info->aConstraintUsage[best.eq[k]].argvIndex = ++argument;
        describe += (k ? " and " : " seek ") + vt->columns[std::size_t(slot.columns[k])].name + "=?";
    }
    if (best.low >= 0) {
        info->aConstraintUsage[best.low].argvIndex = ++argument;
        plan |= kLow;
        describe += " from " + vt->columns[std::size_t(slot.columns[0])].name;
    }
    if (best.high >= 0) {
        info->aConstraintUsage[best.high].argvIndex = ++argument;
        plan |= kHigh;
        describe += " to " + vt->columns[std::size_t(slot.columns[0])].name;
    }
    if (best.eq.empty() && best.low < 0 && best.high < 0) describe += " walk";
    if (best.consumed) {
        info->orderByConsumed = 1;
        plan |= kOrdered;
        describe += best.descending ? " order desc" : " order";
        if (best.descending) plan |= kDescending;
    }
    info->idxNum = plan;
    info->idxStr = sqlite3_mprintf("%s", describe.c_str());
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* cursor = new (std::nothrow) DbfCursor();
    if (!cursor) return SQLITE_NOMEM;
    cursor->pVtab = vtab;
    *out = cursor;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cursor) {
    delete static_cast<DbfCursor*>(cursor);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<DbfCursor*>(base);
    DbfVtab* vt = cursor->vtab();
    try {
        // The ERP's latest appends are visible to each query. A cursor lives for one run of a
        // statement, and the inner side of a join is filtered again for every outer row: the
        // header is read on the first filter only, and the records read stay valid with it.
        if (!cursor->refreshed) {
            vt->records.refresh(vt->recordLength);
            cursor->count = vt->records.count;
            cursor->headerLength = vt->records.headerLength;
            cursor->recordLength = vt->records.recordLength;
            cursor->blockFirst = cursor->blockCount = 0;
            cursor->refreshed = true;
        }
        cursor->atEnd = true;
        cursor->record = nullptr;
        cursor->mode = DbfCursor::Mode::Scan;
        cursor->matches.clear();

        if (const int match = idxNum >> kMatchShift; match > 0 && std::size_t(match) <= vt->scanMatches.size()) {
            const std::vector<int>& columns = vt->scanMatches[std::size_t(match - 1)];
            for (std::size_t k = 0; k < columns.size() && int(k) < argc; ++k) {
                const Column& column = vt->columns[std::size_t(columns[k])];
                sqlite3_value* value = argv[k];
                if (sqlite3_value_type(value) == SQLITE_NULL) {
                    cursor->mode = DbfCursor::Mode::Empty;  // nothing equals NULL
                    return SQLITE_OK;
                }
                // Text only: another kind of value is left to SQLite's own comparison.
                if (sqlite3_value_type(value) != SQLITE_TEXT) continue;
                std::string bytes;
                if (keyFor(column, vt->page, value, true, bytes) != KeyResult::Ok) {
                    cursor->mode = DbfCursor::Mode::Empty;  // longer than the field: no record holds it
                    return SQLITE_OK;
                }
                while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
                cursor->matches.push_back({column.offset, column.width, std::move(bytes)});
            }
            cursor->scanFrom(1);
            return SQLITE_OK;
        }

        const int slotIndex = (idxNum & kSlotMask) - 1;
        if (slotIndex >= 0 && std::size_t(slotIndex) < vt->tags.size()) {
            const TagSlot& slot = vt->tags[std::size_t(slotIndex)];
            const int eqCount = (idxNum & kEqMask) >> kEqShift;
            std::string prefix, low, high;
            KeyResult result = KeyResult::Ok;
            int argument = 0;
            for (int k = 0; k < eqCount && result == KeyResult::Ok && argument < argc; ++k) {
                std::string part;
                result = keyFor(vt->columns[std::size_t(slot.columns[std::size_t(k)])], vt->page, argv[argument++], true, part);
                prefix += part;
            }
            if ((idxNum & kLow) && result == KeyResult::Ok && argument < argc)
                result = keyFor(vt->columns[std::size_t(slot.columns[0])], vt->page, argv[argument++], false, low);
            if ((idxNum & kHigh) && result == KeyResult::Ok && argument < argc)
                result = keyFor(vt->columns[std::size_t(slot.columns[0])], vt->page, argv[argument++], false, high);
            if (result == KeyResult::NoRows) {
                cursor->mode = DbfCursor::Mode::Empty;
                return SQLITE_OK;
            }
            if (result == KeyResult::Ok) {
                cursor->mode = DbfCursor::Mode::Tag;
                cursor->tag = slot.tag;
                cursor->tagName = slot.name;
                cursor->prefix = std::move(prefix);
                cursor->low = std::move(low);
                cursor->high = std::move(high);
                cursor->hasLow = (idxNum & kLow) != 0;
                cursor->hasHigh = (idxNum & kHigh) != 0;
                cursor->descending = (idxNum & kDescending) != 0;
                // Only a cursor filtered again (the inner side of a join) keeps its walks: a
                // query that seeks once walks lazily and may stop after the first row.
                if (++cursor->tagFilters > 1 && !cursor->hasLow && !cursor->hasHigh && !cursor->prefix.empty()) {
                    std::string walkKey;
                    walkKey += char(slotIndex);
                    walkKey += cursor->descending ? 'D' : 'A';
                    walkKey += cursor->prefix;
                    if (cursor->replayStart(walkKey)) return SQLITE_OK;
                    cursor->mode = DbfCursor::Mode::Tag;
                }
                cursor->tagStart();
                return SQLITE_OK;
            }
            // A value the tag cannot stand for: read everything and let SQLite filter; when the
            // plan promised the tag's order, walk the whole tag so the order still holds.
            if (!(idxNum & kOrdered)) {
                cursor->scanFrom(1);
                return SQLITE_OK;
            }
            cursor->mode = DbfCursor::Mode::Tag;
            cursor->tag = slot.tag;
            cursor->tagName = slot.name;
            cursor->prefix.clear();
            cursor->hasLow = cursor->hasHigh = false;
            cursor->descending = (idxNum & kDescending) != 0;
            cursor->tagStart();
            return SQLITE_OK;
        }
        cursor->scanFrom(1);
    } catch (const std::exception& e) {
        return setError(base->pVtab, e);
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<DbfCursor*>(base);
    try {
        cursor->advance();
    } catch (const std::exception& e) {
        return setError(base->pVtab, e);
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* base) { return static_cast<DbfCursor*>(base)->atEnd ? 1 : 0; }

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int i) {
    auto* cursor = static_cast<DbfCursor*>(base);
    const DbfVtab* vt = cursor->vtab();
    if (!cursor->record || i < 0 || std::size_t(i) >= vt->columns.size()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const Column& c = vt->columns[std::size_t(i)];
    const std::uint8_t* p = cursor->record + c.offset;
    switch (c.type) {
    case 'C': resultCharacter(ctx, p, c.width, vt->high); break;
    case 'N':
    case 'F': resultNumeric(ctx, p, c.width, c.decimals); break;
    case 'D':
        if (c.width >= int(codec::kDateBytes)) resultDate(ctx, p);
        else sqlite3_result_null(ctx);
        break;
    case 'L': sqlite3_result_int(ctx, codec::decodeLogical(char(p[0])).value_or(false) ? 1 : 0); break;
    case 'I':
        if (c.width == 4) {
            sqlite3_result_int64(ctx, codec::decodeInteger(p));
            break;
        }
        [[fallthrough]];
    case 'M':
    case 'G':
    case 'P':
    case 'W':
    case 'B':
    case 'Y':
    case 'T':
    case '0':
        sqlite3_result_null(ctx);  // memo blocks and binary kinds are not read through SQL
        break;
    default: resultCharacter(ctx, p, c.width, vt->high); break;
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<DbfCursor*>(base)->recno;
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;  // dropping the SQL name never touches the file
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    return m;
}

const sqlite3_module dbfModule = makeModule();

}  // namespace

void registerDbfModule(sqlite3* db, SqlFolderContext* context) {
    if (sqlite3_create_module_v2(db, "dbf", &dbfModule, context, nullptr) != SQLITE_OK)
        throw StoreError(std::string("não foi possível registrar o módulo dbf: ") + sqlite3_errmsg(db));
}

bool isPlainTableName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    for (unsigned char c : name) {
        if (c >= 0x80 || std::isalnum(c)) continue;
        if (c == '_' || c == '-' || c == '.' || c == '$' || c == '#') continue;
        return false;
    }
    return name.find("..") == std::string_view::npos;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<fs::path> resolveDbfTable(const SqlFolderContext& context, std::string_view schema, std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const bool hasSeparator = name.find('/') != std::string_view::npos
#ifdef _WIN32
                              || name.find('\\') != std::string_view::npos
#endif
        ;
    std::error_code ec;
    if (hasSeparator) {
        const fs::path full{std::string(name)};
        if (!full.is_absolute()) return std::nullopt;  // "../etc/passwd" names nothing
        const fs::path folder = full.parent_path();
        const std::string file = full.filename().string();
        if (!isPlainTableName(file)) return std::nullopt;
        auto found = findFileNoCase(folder, file, ".dbf");
        if (!found || !hasDbfExtension(*found) || !fs::is_regular_file(*found, ec)) return std::nullopt;
        return found;
    }
    if (!isPlainTableName(name)) return std::nullopt;
    const auto it = context.folders.find(lowerCase(schema));
    if (it == context.folders.end() || it->second.empty()) return std::nullopt;
    auto found = findFileNoCase(it->second, name, ".dbf");
    if (!found || !hasDbfExtension(*found) || !fs::is_regular_file(*found, ec)) return std::nullopt;
    return found;
}

std::vector<std::string> tableTagNames(const SqlFolderContext& context, const fs::path& dbfFile) {
    std::vector<std::string> names;
    const std::string base = upperCase(dbfFile.stem().string());
    const auto add = [&](const std::string& tagName) {
        const std::string u = upperCase(tagName);
        if (std::find(names.begin(), names.end(), u) == names.end()) names.push_back(u);
    };
    if (findFileNoCase(dbfFile.parent_path(), base, ".cdx")) add(base);
    if (const auto* entry = findCatalogueTable(base))
        for (const auto& tag : entry->tags) add(tag.name);
    if (const auto it = context.extraTags.find(base); it != context.extraTags.end())
        for (const auto& tag : it->second) add(tag);
    return names;
}

}  // namespace store
