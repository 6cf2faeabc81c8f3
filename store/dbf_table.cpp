/*
 * Opens a dBase-style table, reads its header and field layout, and keeps a cursor that walks the
 * records in file order or along an open CDX tag, with deleted records and an optional filter
 * hidden. Impl holds all the state: a block buffer that grows for sequential passes, a one-record
 * buffer for random reads, and `current`, which points at the cursor's bytes (a block slot, the
 * single buffer, the edit buffer, or a blank record at eof/bof). Changes run as append() or
 * edit(), then the field setters writing into the edit buffer, then post() or cancel(); `state`
 * enforces that order. Every change takes byte-range locks in shared mode and updates each open
 * tag's keys along with the record. The header count is read again before passes, so records that
 * other processes append are seen.
 */
#include "store/dbf_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "store/dbf_header.h"
#include "store/dbf_value.h"
#include "store/field_codec.h"
#include "store/os_file.h"
#include "store/range_lock.h"
#include "store/tag_name.h"
#include "store/text.h"

namespace store {

using codec::getLe16;
using codec::getLe32;
using codec::kDeletedFlag;
using codec::kEndOfFile;
using codec::kLiveFlag;
using codec::putLe32;

namespace {

// Sequential reads grow from a small block to a large one: a scan reads in big blocks with flat
// memory, while an open, a seek or a short walk reads little.
constexpr std::size_t kFirstBlockBytes = 8 * 1024;
// Upper bound for a block. A block doubles each time a walk continues past it, so from 8 KiB a
// forward scan reads 8, 16, 32, 64, 128, 256 and then 512 KiB, and stays at 512 KiB after that.
constexpr std::size_t kBlockBytes = 512 * 1024;
// Waits passed to RangeLock::acquire. A record or whole-table lock gives up quickly, while the
// header lock taken by appends and createTag waits longer.
constexpr int kRecordLockWaitMs = 200;
constexpr int kHeaderLockWaitMs = 5000;

// Field padding can be spaces or NUL bytes, so both are dropped from the end.
std::string_view rtrim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Reinterprets the view's characters as bytes for the codec decoders that take byte pointers; it
// copies nothing.
const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Trailing NULs are removed through rtrim, but only spaces are removed at the front.
std::string_view trim(std::string_view s) {
    s = rtrim(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// An empty view counts as blank. A NUL byte does not count as blank, so a binary field filled with
// zeros is not blank by this test.
bool allBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ') return false;
    return true;
}

// One opened tag file together with its compiled key and FOR condition. requireWritableTags checks
// writable() on each OpenTag before any change is allowed.
struct OpenTag {
    std::string name;  // upper case
    std::unique_ptr<CdxTag> tag;
    std::optional<Expression> key;        // nullopt: the store cannot evaluate it
    std::optional<Expression> condition;  // FOR condition, when the tag has one
    bool conditionBroken = false;         // a FOR condition the store cannot evaluate
    std::string problem;                  // why the tag cannot be kept correct

    // A tag with no FOR text is writable as soon as its key compiles. A tag whose FOR text failed
    // to compile is not writable, because nobody can tell which records belong in it.
    bool writable() const { return key.has_value() && !conditionBroken; }
    // A tag without a condition holds every record. postChange uses this to decide whether the old
    // record or the new one has an entry in the tag.
    bool holds(const std::uint8_t* record) const { return !condition || condition->test(record); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct DbfTable::Impl {
    // Browse means no change is pending. Editing means edit() took the record lock and kept
    // originalRecord. Appending means append() built a buffer that has no record number until
    // post.
    enum class State { Browse, Editing, Appending };

    OsFile file;
    std::filesystem::path path;
    std::string name;  // upper-case base name, for messages
    OpenMode mode = OpenMode::Shared;
    std::uint8_t version = 0x03;
    std::uint8_t flags = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
    std::uint32_t count = 0;  // from the last read of the header
    RecordLayout layout;

    // Sequential reads go through one block of records; random reads through `single`.
    std::vector<std::uint8_t> block;
    // Records are numbered from 1, so a zero here is enough to mark the block as empty.
    std::uint32_t blockFirst = 0;  // record number of block[0]; 0 when empty
    std::uint32_t blockCount = 0;
    // The target size for the next block load. blockRecord doubles it while a walk continues and
    // resets it otherwise.
    std::size_t blockBytes = kFirstBlockBytes;
    std::vector<std::uint8_t> single;
    // Set in open to recordLength spaces. Field reads at eof or bof therefore decode blanks
    // instead of reading through a null pointer.
    std::vector<std::uint8_t> blank;  // what reads see at eof
    // Points into block, single, editBuffer or blank. Whatever reloads the block must call
    // rescueCurrent first, or this pointer would show another record's bytes.
    const std::uint8_t* current = nullptr;

    std::uint32_t recno = 0;  // 0 when not on a record
    bool atEof = true;
    bool atBof = true;

    State state = State::Browse;
    std::vector<std::uint8_t> editBuffer;
    std::vector<std::uint8_t> originalRecord;  // as read under the lock when the edit began
    RangeLock recordLock;  // the record being edited or appended
    RangeLock tableLock;   // lockTable()

    std::optional<Expression> filter;
    std::string filterText;

    std::vector<OpenTag> tags;
    std::string structuralProblem;  // why the table's structural index cannot be kept, if so
    int orderIndex = -1;  // into tags; -1 natural order
    // The key and record number of the cursor's entry in the active tag. Steps call next or prior
    // on a copy of it.
    KeyEntry orderEntry;  // where the walk in tag order stands
    // Cleared by setOrder, go, locate and a failed settle. stepInOrder rebuilds the entry through
    // locateOrderEntry before it steps.
    bool orderEntryKnown = false;
    std::string keyScratch;

    // ---- header --------------------------------------------------------------------------
    std::uint64_t recordOffset(std::uint32_t r) const {
        // Record numbers start at 1. For example, headerLength 258 and recordLength 100 put record
        // 3 at 258 + 2*100 = 458. With r == 0, the expression r - 1 would wrap around.
        return headerLength + static_cast<std::uint64_t>(r - 1) * recordLength;
    }
    // The header flag chooses between two lock layouts. Every lock offset below branches on it.
    bool structuralScheme() const { return (flags & kStructuralIndexFlag) != 0; }
    std::uint64_t headerLockOffset() const { return structuralScheme() ? 0x7FFFFFFEull : 0x40000000ull; }
    // In the structural scheme, record r locks the byte r below the header lock byte. In the other
    // scheme it locks 0x40000000 plus the record's own file offset.
    std::uint64_t recordLockOffset(std::uint32_t r) const {
        return structuralScheme() ? 0x7FFFFFFEull - r : 0x40000000ull + recordOffset(r);
    }
    // Both table ranges end exclusively at 0x7FFFFFFE, so they never cover their scheme's header
    // byte. The first covers the record bytes for r up to 0x07FFFFFF. The second starts one byte
    // above 0x40000000, which covers every record byte, since headerLength is at least one.
    std::uint64_t tableLockOffset() const { return structuralScheme() ? 0x77FFFFFFull : 0x40000001ull; }
    std::uint64_t tableLockLength() const { return structuralScheme() ? 0x07FFFFFFull : 0x3FFFFFFDull; }
    // Only shared opens take range locks. An exclusive open relies on the exclusive share mode it
    // passes to OsFile::open.
    bool useLocks() const { return mode == OpenMode::Shared; }

    [[noreturn]] void damaged(const std::string& what) const { throwDamagedTable(path, what); }

    // Reads the record count again and checks it against the file's length: a count that
    // points past the end is damage, and nothing may be read or written through it. The
    // length is taken again when the count moved or it is not known to cover the count, and
    // always with freshLength (before an append: another program may have cut the file short
    // while the count stood still).
    std::uint32_t rereadCount(bool freshLength = false) {
        const std::uint32_t n = readDbfCounts(file).count;
        // Example: headerLength 258, recordLength 100 and n = 10 need 1258 bytes, so a file of
        // 1200 bytes is reported as damaged.
        std::uint64_t needed = headerLength + static_cast<std::uint64_t>(n) * recordLength;
        if (freshLength || n != count || needed > lastKnownSize) {
            lastKnownSize = file.size();
            if (needed > lastKnownSize)
                damaged("o cabeçalho indica " + std::to_string(n) + " registros, mas o arquivo termina antes");
        }
        // When the count shrinks, the block may hold records that no longer exist. dropBlock saves
        // the cursor's bytes before it empties the block.
        if (n < count) dropBlock();  // emptied by someone else
        count = n;
        return n;
    }
    // The cached file size. readHeader, rereadCount, an append and zap update it, which lets most
    // count checks skip asking the OS for the size.
    std::uint64_t lastKnownSize = 0;

    void readHeader() {
        DbfHeader header = readDbfHeader(file, fallbackPage);
        lastKnownSize = file.size();
        version = header.version;
        flags = header.flags;
        count = header.count;
        headerLength = header.headerLength;
        recordLength = header.recordLength;
        layout = std::move(header.layout);
    }
    // Set by open before readHeader runs. It is only passed on to readDbfHeader.
    CodePage fallbackPage = CodePage::Cp1252;

    // ---- record reads --------------------------------------------------------------------
    void dropBlock() {
        // The buffer's memory is kept. Only the window is marked empty, so the next load reuses
        // the allocation.
        rescueCurrent();
        blockFirst = 0;
        blockCount = 0;
    }
    // The current record must outlive a reload of the block it points into.
    void rescueCurrent() {
        // Only a pointer into the block is copied out. Pointers into single, editBuffer or blank
        // survive a reload unchanged.
        if (current && !block.empty() && current >= block.data() && current < block.data() + block.size()) {
            single.assign(current, current + recordLength);
            current = single.data();
        }
    }

    // Returns record r from the block window, loading a new window when r is outside it. The
    // caller must ensure 1 <= r <= count, because the window is clamped to count.
    const std::uint8_t* blockRecord(std::uint32_t r, bool forward) {
        if (blockFirst != 0 && r >= blockFirst && r < blockFirst + blockCount)
            return block.data() + static_cast<std::size_t>(r - blockFirst) * recordLength;
        rescueCurrent();
        // A load counts as a continuation when it starts right after the window going forward, or
        // ends right before it going back. Any other load, such as a jump, starts small again.
        bool continuing = blockFirst != 0 && (forward ? r == blockFirst + blockCount : r + 1 == blockFirst);
        blockBytes = continuing ? std::min(kBlockBytes, blockBytes * 2) : kFirstBlockBytes;
        // At least one record fits, even when a record is larger than the block. Example: 8192
        // bytes and 300-byte records give 27 records.
        std::uint32_t per = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(blockBytes / recordLength));
        // A backward window ends at r. With r = 100 and per = 27, it holds records 74 to 100; near
        // the start it is clamped to begin at 1.
        std::uint32_t firstRec = forward ? r : (r > per ? r - per + 1 : 1);
        std::uint32_t lastRec = std::min<std::uint32_t>(count, firstRec + per - 1);
        std::uint32_t n = lastRec - firstRec + 1;
        block.resize(static_cast<std::size_t>(n) * recordLength + 1);
        try {
            readRecords(file, headerLength, recordLength, firstRec, n, block.data());
        } catch (...) {
            // A read that fails leaves no half-filled window that later reads could take as valid.
            dropBlock();
            throw;
        }
        blockFirst = firstRec;
        blockCount = n;
        return block.data() + static_cast<std::size_t>(r - blockFirst) * recordLength;
    }

    // Always reads from the file, unlike blockRecord. edit, settleOnTag and go use it when the
    // bytes must be current. It overwrites single, which any pointer into single will then see.
    const std::uint8_t* readSingle(std::uint32_t r) {
        single.resize(recordLength + 1);
        readRecords(file, headerLength, recordLength, r, 1, single.data());
        return single.data();
    }

    // Deleted records are always hidden. The filter applies only to records that are not deleted.
    bool visible(const std::uint8_t* rec) const {
        if (rec[0] == kDeletedFlag) return false;
        return !filter || filter->test(rec);
    }

    // Landing on a record clears both flags.
    void placeAt(std::uint32_t r, const std::uint8_t* rec) {
        recno = r;
        current = rec;
        atEof = atBof = false;
    }
    // placeEof and placeBof set only their own flag. goToEnd and prior set the other flag
    // explicitly when they need it.
    void placeEof() {
        recno = 0;
        current = blank.data();
        atEof = true;
    }
    void placeBof() {
        recno = 0;
        current = blank.data();
        atBof = true;
    }

    // Natural order: the first visible record at or after r.
    bool scanForward(std::uint32_t r) {
        for (;;) {
            if (r > count) {
                rereadCount();  // records appended meanwhile by others
                if (r > count) return false;
            }
            const std::uint8_t* rec = blockRecord(r, true);
            if (visible(rec)) {
                placeAt(r, rec);
                return true;
            }
            ++r;
        }
    }
    // A start of 0, such as stepping back from record 1, skips the loop and reports that no record
    // was found.
    bool scanBackward(std::uint32_t r) {
        if (r > count) r = count;
        for (; r >= 1; --r) {
            const std::uint8_t* rec = blockRecord(r, false);
            if (visible(rec)) {
                placeAt(r, rec);
                return true;
            }
        }
        return false;
    }

    // Tag order: from `entry` (already the candidate) on in one direction, to a visible record.
    bool settleOnTag(KeyEntry& entry, bool found, bool forward) {
        OpenTag& t = tags[orderIndex];
        while (found) {
            if (entry.recno == 0) damaged(tagEntryOutsideTable(t.name, 0));
            if (entry.recno > count) {
                rereadCount();
                if (entry.recno > count) damaged(tagEntryOutsideTable(t.name, entry.recno));
            }
            const std::uint8_t* rec = readSingle(entry.recno);
            if (visible(rec)) {
                orderEntry = entry;
                orderEntryKnown = true;
                placeAt(entry.recno, rec);
                return true;
            }
            found = forward ? t.tag->next(entry) : t.tag->prior(entry);
        }
        orderEntryKnown = false;
        return false;
    }
    // A descending tag stores its keys in reverse, so its own forward direction runs against the
    // cursor's order.
    bool tagForward() const { return !tags[orderIndex].tag->descending(); }

    // The first visible record from one end of the current order: the top (first) or the bottom.
    bool settleOnEnd(bool top) {
        if (orderIndex < 0) return top ? scanForward(1) : scanBackward(count);
        // Example: on a descending tag, top = true gives forward = false, so the walk starts from
        // tag.last and moves with prior.
        const bool forward = tagForward() == top;  // the walk's way along the tag's own order
        auto& tag = *tags[orderIndex].tag;
        KeyEntry e;
        const bool found = forward ? tag.first(e) : tag.last(e);
        return settleOnTag(e, found, forward);
    }
    // The next visible record along the active tag from orderEntry, ahead or back in its order.
    bool stepOnTag(bool ahead) {
        const bool forward = tagForward() == ahead;
        auto& tag = *tags[orderIndex].tag;
        KeyEntry e = orderEntry;
        const bool found = forward ? tag.next(e) : tag.prior(e);
        return settleOnTag(e, found, forward);
    }

    // One step from the current record along the current order, ahead or back: whether it
    // found a visible record; nullopt when the walk lost its place in the tag (start again).
    std::optional<bool> stepInOrder(bool ahead) {
        if (orderIndex < 0) return ahead ? scanForward(recno + 1) : scanBackward(recno - 1);
        // A nullopt makes next() and prior() start again from an end of the order.
        if (!orderEntryKnown && !locateOrderEntry()) return std::nullopt;
        return stepOnTag(ahead);
    }

    // Finds the tag entry of the current record when the walk lost it (order just set).
    bool locateOrderEntry() {
        OpenTag& t = tags[orderIndex];
        if (recno == 0) return false;
        if (t.key) {
            t.key->key(current, keyScratch);
            orderEntry = KeyEntry{keyScratch, recno};
            orderEntryKnown = true;
            return true;
        }
        KeyEntry e;
        for (bool ok = t.tag->first(e); ok; ok = t.tag->next(e)) {
            if (e.recno == recno) {
                orderEntry = e;
                orderEntryKnown = true;
                return true;
            }
        }
        return false;
    }

    // ---- fields --------------------------------------------------------------------------
    int fieldIndex(std::string_view field) const {
        // Throws MissingFieldError for an unknown name. hasField is the check that does not throw.
        int i = layout.indexOf(field);
        if (i < 0)
            throw MissingFieldError("Campo " + std::string(field) + " não encontrado na tabela " + name);
        return i;
    }
    // Returns the field's exact bytes, untrimmed, as a view into rec. It stays valid only as long
    // as the buffer that rec points into.
    std::string_view raw(const std::uint8_t* rec, int i) const {
        return std::string_view(reinterpret_cast<const char*>(rec) + layout.offsets[i],
                                static_cast<std::size_t>(layout.fields[i].width));
    }
    // Every setter writes through this, so setting a field outside an edit or append throws.
    // Writes go to editBuffer and reach the file only in post.
    std::uint8_t* writable(int i) {
        if (state == State::Browse)
            throw StoreError("Tabela " + name + " não está em edição nem em inclusão");
        return editBuffer.data() + layout.offsets[i];
    }
    // The message shows the field's type and width, plus the decimals for N, for example "(N
    // 10,2)".
    [[noreturn]] void valueError(int i, std::string_view value, const std::string& why) const {
        const FieldDef& f = layout.fields[i];
        throw ValueError("Valor '" + std::string(value) + "' " + why + " no campo " + f.name + " (" +
                         std::string(1, f.type) + " " + std::to_string(f.width) +
                         (f.type == 'N' ? "," + std::to_string(f.decimals) : std::string()) + ") da tabela " +
                         name);
    }

    // encodeNumber returns nothing when the value does not fit the width and decimals. `shown` is
    // the caller's original text, so the message repeats what was typed.
    void storeDecimal(int i, std::string_view canonical, std::string_view shown) {
        const FieldDef& f = layout.fields[i];
        auto text = codec::encodeNumber(canonical, f.width, f.decimals);
        if (!text) valueError(i, shown, "não cabe");
        std::memcpy(writable(i), text->data(), text->size());
    }

    // For N, F and D, blank input writes spaces, meaning an empty value, rather than zero or a
    // date.
    void storeText(int i, std::string_view utf8) {
        const FieldDef& f = layout.fields[i];
        switch (f.type) {
            case 'N':
            case 'F': {
                if (trim(utf8).empty()) {
                    std::memset(writable(i), ' ', f.width);
                    return;
                }
                auto canonical = dbfvalue::canonicalDecimal(utf8);
                if (!canonical) valueError(i, utf8, "não é um número");
                storeDecimal(i, *canonical, utf8);
                return;
            }
            case 'D': {
                if (trim(utf8).empty()) {
                    std::memset(writable(i), ' ', f.width);
                    return;
                }
                auto d = parseDate(utf8);
                if (!d) valueError(i, utf8, "não é uma data válida");
                std::memcpy(writable(i), d->toDbf().data(), 8);
                return;
            }
            case 'L': {
                std::string_view t = trim(utf8);
                char c = ' ';
                std::string u = upperCase(t);
                // "S" and "Y" are also read as true, and "N" as false. Empty input writes a space,
                // meaning no value.
                if (u == "T" || u == "S" || u == "Y" || u == "TRUE" || u == ".T.")
                    c = 'T';
                else if (u == "F" || u == "N" || u == "FALSE" || u == ".F.")
                    c = 'F';
                else if (!u.empty())
                    valueError(i, utf8, "não é um valor lógico");
                *writable(i) = static_cast<std::uint8_t>(c);
                return;
            }
            // Text is converted from UTF-8 to the table's code page, cut to the field width in
            // bytes, and padded with spaces.
            case 'C':
            default: {
                // Character data longer than the field is cut, as the ERP's engine does.
                std::string bytes = fromUtf8(utf8, layout.codePage);
                std::uint8_t* p = writable(i);
                std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(f.width));
                std::memcpy(p, bytes.data(), n);
                std::memset(p + n, ' ', f.width - n);
                return;
            }
        }
    }

    // ---- tags ----------------------------------------------------------------------------
    int findTag(std::string_view tagName) const {
        std::string_view n = tagNameWithoutExtension(tagName);
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (equalsNoCase(tags[i].name, n)) return static_cast<int>(i);
        return -1;
    }

    // A single tag that cannot be evaluated, or a structural index that cannot be kept, blocks
    // every change to the table, not only changes that would touch that tag.
    void requireWritableTags() const {
        if (!structuralProblem.empty())
            throw StoreError("A tabela " + name + " não pode ser alterada: " + structuralProblem);
        for (const auto& t : tags)
            if (!t.writable())
                throw StoreError("A tabela " + name + " não pode ser alterada: o índice " + t.name +
                                 " tem a expressão '" + t.tag->expressionText() +
                                 "' que não pode ser avaliada (" + t.problem + ")");
    }
    void requireWritableFile() const {
        if (!file.writable()) throw StoreError("Tabela " + name + " aberta somente para leitura");
    }

    // ---- locks ---------------------------------------------------------------------------
    // Each returns the lock it took (nothing held when the open needs no locks, or the whole
    // table is already locked) or throws LockedError.
    RangeLock lockRecord(std::uint32_t r) {
        RangeLock lock;
        if (!useLocks() || tableLock.held()) return lock;
        if (!lock.acquire(file, recordLockOffset(r), 1, kRecordLockWaitMs))
            throw LockedError("Registro " + std::to_string(r) + " da tabela " + name +
                              " está bloqueado por outro usuário");
        return lock;
    }
    void unlockRecord() { recordLock.release(); }
    // Taken even while the table lock is held, because neither table range covers the header byte.
    // Appends and createTag depend on this byte.
    RangeLock lockHeader() {
        RangeLock lock;
        if (!useLocks()) return lock;
        if (!lock.acquire(file, headerLockOffset(), 1, kHeaderLockWaitMs))
            throw LockedError("Tabela " + name + " está bloqueada por outro usuário (inclusão)");
        return lock;
    }
    RangeLock lockWholeTable() {
        RangeLock lock;
        if (!useLocks() || tableLock.held()) return lock;
        if (!lock.acquire(file, tableLockOffset(), tableLockLength(), kRecordLockWaitMs))
            throw LockedError("Tabela " + name + " tem registros bloqueados por outro usuário");
        return lock;
    }

    // Keeps any copy in the block up to date, so a later sequential read does not return the old
    // bytes.
    void writeRecordAt(std::uint32_t r, const std::uint8_t* rec) {
        file.writeAt(recordOffset(r), rec, recordLength);
        if (blockFirst != 0 && r >= blockFirst && r < blockFirst + blockCount)
            std::memcpy(block.data() + static_cast<std::size_t>(r - blockFirst) * recordLength, rec, recordLength);
    }

    // Deletes or recalls the current record under its lock (given), which goes when written.
    void writeFlag(std::uint8_t flag, RangeLock lock) {
        file.writeAt(recordOffset(recno), &flag, 1);
        lock.release();
        state = State::Browse;
        placeAt(recno, readSingle(recno));
        if (blockFirst != 0 && recno >= blockFirst && recno < blockFirst + blockCount)
            block[static_cast<std::size_t>(recno - blockFirst) * recordLength] = flag;
    }

    // The record and table locks are released before file.close(), since they were acquired on
    // this file.
    void closeAll() {
        unlockRecord();
        tags.clear();
        orderIndex = -1;
        orderEntryKnown = false;
        filter.reset();
        filterText.clear();
        structuralProblem.clear();
        state = State::Browse;
        tableLock.release();
        file.close();
        dropBlock();
        recno = 0;
        atEof = atBof = true;
        current = nullptr;
    }
};

// ---------------------------------------------------------------------------------------------

DbfTable::DbfTable() : impl_(std::make_unique<Impl>()) {}
// close() can throw, and a destructor must not, so any error is swallowed here.
DbfTable::~DbfTable() {
    try {
        close();
    } catch (...) {
    }
}

// Closes any table already open first. The file is found case-insensitively with a .dbf extension.
// On success the cursor stands on the first visible record.
void DbfTable::open(const std::filesystem::path& folder, std::string_view fileName, OpenMode mode,
                    CodePage fallback) {
    close();
    auto found = findFileNoCase(folder, fileName, ".dbf");
    if (!found)
        throw StoreError("Tabela " + std::string(fileName) + " não encontrada em " + folder.string());
    Impl& d = *impl_;
    d.path = *found;
    d.name = upperCase(found->stem().string());
    d.mode = mode;
    d.fallbackPage = fallback;
    try {
        // Exclusive mode opens the file with an exclusive share. A LockedError is thrown again
        // with the table's name and path.
        d.file.open(*found, mode == OpenMode::Exclusive ? OsFile::Share::Exclusive : OsFile::Share::Shared, false);
    } catch (const LockedError&) {
        throw LockedError("Tabela " + d.name + " em uso exclusivo por outro processo (" + found->string() + ")");
    }
    // If the header cannot be read, the file is closed, so isOpen() stays false and the object can
    // be opened again.
    try {
        d.readHeader();
    } catch (...) {
        d.file.close();
        throw;
    }
    d.blank.assign(d.recordLength, ' ');
    d.current = d.blank.data();
    if (d.flags & 0x01) openStructuralIndex();
    first();
}

// A table flagged with a structural index (TABLE.CDX) has it opened and kept by every
// FoxPro-kind engine. We keep it when it holds one tag; otherwise the table stays readable but
// refuses writes, since a write would leave that index stale for the ERP.
void DbfTable::openStructuralIndex() {
    // Problems are stored in structuralProblem instead of thrown. The table still opens and reads,
    // and requireWritableTags refuses changes.
    Impl& d = *impl_;
    auto found = findFileNoCase(d.path.parent_path(), d.path.stem().string(), ".cdx");
    // findFileNoCase may find a file with another extension, so only a true .cdx file is accepted.
    if (!found || !equalsNoCase(found->extension().string(), ".cdx")) {
        d.structuralProblem = "o índice estrutural " + d.name + ".CDX não foi encontrado";
        return;
    }
    try {
        OsFile cdx;
        cdx.open(*found, OsFile::Share::Shared, false);
        std::uint8_t head[4], page[4];
        // The first four bytes are read as a little-endian offset to the tag list page. That
        // page's first two 16-bit words are the attributes and the tag count. The index is kept
        // only when bit 0x02 is set and the count is exactly 1.
        if (cdx.readAt(0, head, 4) != 4) throw DamagedFileError("cabeçalho truncado");
        if (cdx.readAt(getLe32(head), page, 4) != 4) throw DamagedFileError("lista de tags fora do arquivo");
        std::uint16_t attributes = getLe16(page), count = getLe16(page + 2);
        cdx.close();
        if (!(attributes & 0x02) || count != 1) {
            d.structuralProblem = "o índice estrutural " + found->filename().string() +
                                  " tem várias tags, e só índices de uma tag são mantidos";
            return;
        }
        openTag(found->filename().string());
    } catch (const StoreError& e) {
        d.structuralProblem = "o índice estrutural " + found->filename().string() + " não pôde ser aberto (" +
                              e.what() + ")";
    }
}

void DbfTable::close() {
    if (!impl_->file.isOpen()) return;
    impl_->closeAll();
}

bool DbfTable::isOpen() const { return impl_->file.isOpen(); }
const std::filesystem::path& DbfTable::path() const { return impl_->path; }
std::string DbfTable::tableName() const { return impl_->name; }
OpenMode DbfTable::mode() const { return impl_->mode; }
const RecordLayout& DbfTable::layout() const { return impl_->layout; }
const std::vector<FieldDef>& DbfTable::fields() const { return impl_->layout.fields; }
CodePage DbfTable::codePage() const { return impl_->layout.codePage; }

// ---- tags ---------------------------------------------------------------------------------

namespace {

// A key that fails to compile leaves key empty and records the reason. A failed FOR condition sets
// conditionBroken. When both fail, problem keeps the condition's message.
void compileTag(OpenTag& t, const RecordLayout& layout) {
    try {
        t.key.emplace(Expression::compile(t.tag->expressionText(), layout));
    } catch (const StoreError& e) {
        t.key.reset();
        t.problem = e.what();
    }
    const std::string& cond = t.tag->forExpressionText();
    if (!cond.empty()) {
        try {
            t.condition.emplace(Expression::compile(cond, layout));
        } catch (const StoreError& e) {
            t.conditionBroken = true;
            t.problem = e.what();
        }
    }
}

}  // namespace

// A tag that is already open returns without being reopened. The file is opened first with a space
// pad so its key can be compiled, and reopened when the compiled key pads with a different byte.
void DbfTable::openTag(std::string_view name) {
    Impl& d = *impl_;
    if (!isOpen()) throw StoreError("Tabela não está aberta");
    const std::string tagName = bareTagName(name);
    auto found = findFileNoCase(d.path.parent_path(), tagName + ".cdx");
    if (!found)
        throw StoreError("Índice " + std::string(tagName) + " da tabela " + d.name + " não encontrado");
    int existing = d.findTag(tagName);
    if (existing >= 0) return;
    bool exclusive = d.mode == OpenMode::Exclusive;
    OpenTag t;
    t.name = upperCase(found->stem().string());
    t.tag = CdxTag::open(*found, exclusive, ' ');
    compileTag(t, d.layout);
    if (t.key && t.key->padByte() != ' ') {
        t.tag.reset();  // keys of numbers and dates are padded with zeros: read them so
        t.tag = CdxTag::open(*found, exclusive, t.key->padByte());
    }
    d.tags.push_back(std::move(t));
}

// Rebuilds a tag from every physical record, replacing an open tag of the same name, and adds it
// without making it the active order. A tag may not share the table's own name, which
// openStructuralIndex reserves for the structural index file.
void DbfTable::createTag(std::string_view name, std::string_view keyExpression) {
    Impl& d = *impl_;
    if (!isOpen()) throw StoreError("Tabela não está aberta");
    const std::string tagName = bareTagName(name);
    d.requireWritableFile();
    if (equalsNoCase(tagName, d.name))
        throw StoreError("O índice " + std::string(tagName) + " não pode ter o nome da tabela " + d.name);
    if (d.state != Impl::State::Browse) throw StoreError("Tabela " + d.name + " está em edição");
    // Compiled before anything changes, so a bad expression throws with the table and its tags
    // untouched.
    Expression expr = Expression::compile(keyExpression, d.layout);

    std::filesystem::path file;
    if (auto found = findFileNoCase(d.path.parent_path(), tagName + ".cdx"))
        file = *found;
    else {
        // A new file's extension follows the case of the last character of the table's extension,
        // for example DATA.DBF with tag X gives X.CDX.
        std::string ext = d.path.extension().string();
        bool upperExt = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
        file = d.path.parent_path() / (tagName + (upperExt ? ".CDX" : ".cdx"));
    }
    int existing = d.findTag(tagName);
    // The active order is kept pointing at the same tag. Example: with order 3 and tag 1 removed,
    // order becomes 2. Removing the active tag returns to natural order.
    if (existing >= 0) {
        if (d.orderIndex == existing) d.orderIndex = -1;
        else if (d.orderIndex > existing) --d.orderIndex;
        d.tags.erase(d.tags.begin() + existing);
    }

    // In shared mode hold the append lock and the table lock while reading, so that no key of
    // a record another station writes meanwhile is missed.
    std::unique_ptr<CdxTag> built;
    {
        // The header lock is taken before the table lock. Together they stop appends and record
        // edits by others while the keys are read.
        RangeLock appendLock = d.lockHeader();
        RangeLock wholeTable = d.lockWholeTable();
        d.rereadCount();
        std::vector<KeyEntry> entries;
        entries.reserve(d.count);
        std::string key;
        // Deleted records get entries too, and the filter is ignored. The built tag carries no FOR
        // condition.
        for (std::uint32_t r = 1; r <= d.count; ++r) {
            const std::uint8_t* rec = d.blockRecord(r, true);
            expr.key(rec, key);
            entries.push_back(KeyEntry{key, r});
        }
        built = CdxTag::build(file, upperCase(tagName), expr.text(), expr.keyLength(), expr.padByte(),
                              std::move(entries), d.mode == OpenMode::Exclusive);
    }
    OpenTag t;
    t.name = upperCase(file.stem().string());
    t.tag = std::move(built);
    t.key.emplace(std::move(expr));
    d.tags.push_back(std::move(t));
}

std::vector<std::string> DbfTable::openTagNames() const {
    std::vector<std::string> names;
    for (const auto& t : impl_->tags) names.push_back(t.name);
    return names;
}

// An empty name returns to natural order. If locateOrderEntry fails, the entry stays unknown and
// the next step starts again from an end.
void DbfTable::setOrder(std::string_view tagName) {
    Impl& d = *impl_;
    if (tagName.empty()) {
        d.orderIndex = -1;
        d.orderEntryKnown = false;
        return;
    }
    int i = d.findTag(tagName);
    if (i < 0) throw StoreError("Índice " + std::string(tagName) + " não está aberto na tabela " + d.name);
    d.orderIndex = i;
    d.orderEntryKnown = false;
    d.locateOrderEntry();
}

std::string DbfTable::order() const {
    return impl_->orderIndex < 0 ? std::string() : impl_->tags[impl_->orderIndex].name;
}

CdxTag* DbfTable::tag(std::string_view tagName) {
    int i = impl_->findTag(tagName);
    return i < 0 ? nullptr : impl_->tags[i].tag.get();
}

const Expression* DbfTable::tagExpression(std::string_view tagName) const {
    int i = impl_->findTag(tagName);
    if (i < 0 || !impl_->tags[i].key) return nullptr;
    return &*impl_->tags[i].key;
}

// Builds the search key through the tag's key expression when it compiles, or from the raw text
// otherwise, and cuts it to the tag's key length. The search starts at the first entry at or after
// the key, then moves forward to a visible record. A match is exact when the entry begins with the
// key: "AB" matches "ABC". Without `nearest`, an inexact result moves the cursor to eof.
bool DbfTable::seek(std::string_view keyText, bool nearest) {
    Impl& d = *impl_;
    if (d.orderIndex < 0) throw StoreError("Tabela " + d.name + " sem índice ativo para a busca");
    if (d.state != Impl::State::Browse) cancel();
    OpenTag& t = d.tags[d.orderIndex];
    std::string key = t.key ? t.key->seekKeyFromText(keyText) : fromUtf8(keyText, d.layout.codePage);
    if (static_cast<int>(key.size()) > t.tag->keyLength()) key.resize(t.tag->keyLength());
    KeyEntry e;
    bool found = t.tag->seek(key, 0, e);
    if (!d.settleOnTag(e, found, true)) {
        d.placeEof();
        return false;
    }
    bool exact = d.orderEntry.key.compare(0, key.size(), key) == 0;
    if (!exact && !nearest) {
        d.placeEof();
        d.orderEntryKnown = false;
    }
    return exact;
}

// ---- navigation ---------------------------------------------------------------------------

void DbfTable::first() { goToEnd(true); }
void DbfTable::last() { goToEnd(false); }

// The first visible record from the top or the bottom of the current order. The flag of the end
// it started from stays set; with no record the cursor is past the other end too.
void DbfTable::goToEnd(bool top) {
    Impl& d = *impl_;
    if (!isOpen()) throw StoreError("Tabela não está aberta");
    if (d.state != Impl::State::Browse) cancel();
    d.rereadCount();
    // The block is emptied so a new pass reads from the file what others have written since the
    // last one.
    d.dropBlock();  // a new pass reads what others wrote since
    if (!d.settleOnEnd(top)) {
        if (top)
            d.placeEof();
        else
            d.placeBof();
    }
    (top ? d.atBof : d.atEof) = true;
}

// Does nothing at eof with no record. A failed step leaves the cursor at eof, and any step clears
// the bof flag.
void DbfTable::next() {
    Impl& d = *impl_;
    if (d.state != Impl::State::Browse) cancel();
    if (d.atEof && d.recno == 0) return;
    const std::optional<bool> ok = d.stepInOrder(true);
    if (!ok) {
        first();
        return;
    }
    if (!*ok) d.placeEof();
    d.atBof = false;
}

void DbfTable::prior() {
    Impl& d = *impl_;
    if (d.state != Impl::State::Browse) cancel();
    if (d.atBof && d.recno == 0) return;
    // From eof the cursor goes to the last record. atEof is then cleared, because last() sets it.
    if (d.recno == 0) {  // from eof: the last record
        last();
        d.atEof = false;
        return;
    }
    const std::optional<bool> ok = d.stepInOrder(false);
    if (!ok) {
        last();
        return;
    }
    if (!*ok) {
        // Before the first record: the cursor stays on it, as xBase engines and grids expect.
        if (d.recno != 0) {
            // The record is read again because the failed walk may have reloaded the block
            // underneath the cursor. In tag order the entry is rebuilt, since settleOnTag forgot
            // it.
            d.placeAt(d.recno, d.readSingle(d.recno));
            if (d.orderIndex >= 0) d.locateOrderEntry();
        }
        d.atBof = true;
    }
    d.atEof = false;
}

bool DbfTable::eof() const { return impl_->atEof; }
bool DbfTable::bof() const { return impl_->atBof; }

// Moves by physical number, so the cursor can land on a deleted or filtered-out record. Record 0,
// or a number past the count after a reread, returns false and leaves the cursor where it was.
bool DbfTable::go(std::uint32_t recno) {
    Impl& d = *impl_;
    if (d.state != Impl::State::Browse) cancel();
    if (recno == 0) return false;
    if (recno > d.count) d.rereadCount();
    if (recno > d.count) return false;
    d.placeAt(recno, d.readSingle(recno));
    d.orderEntryKnown = false;
    if (d.orderIndex >= 0) d.locateOrderEntry();
    return true;
}

std::uint32_t DbfTable::recno() const { return impl_->recno; }

bool DbfTable::isDeleted() const {
    // A blank record at eof has recno 0, so it is never reported as deleted.
    return impl_->recno != 0 && impl_->current && impl_->current[0] == kDeletedFlag;
}

// Counts records that are not deleted, ignoring the filter, by reading every record through the
// block.
std::uint32_t DbfTable::recordCount() {
    Impl& d = *impl_;
    d.rereadCount();
    std::uint32_t live = 0;
    for (std::uint32_t r = 1; r <= d.count; ++r)
        if (d.blockRecord(r, true)[0] != kDeletedFlag) ++live;
    return live;
}

// Includes deleted records: the count as the header gives it after the length check.
std::uint32_t DbfTable::physicalCount() { return impl_->rereadCount(); }

// Respects both deletion and the filter, and stops at the first visible record.
bool DbfTable::isEmpty() {
    Impl& d = *impl_;
    d.rereadCount();
    bool empty = true;
    for (std::uint32_t r = 1; r <= d.count && empty; ++r)
        if (d.visible(d.blockRecord(r, true))) empty = false;
    return empty;
}

void DbfTable::refresh() {
    Impl& d = *impl_;
    d.rereadCount();
    d.dropBlock();
    // During an edit or append the edit buffer stays current. A record now past the count keeps
    // the copy that dropBlock saved.
    if (d.recno != 0 && d.state == Impl::State::Browse && d.recno <= d.count) d.current = d.readSingle(d.recno);
}

// ---- field reads --------------------------------------------------------------------------

bool DbfTable::hasField(std::string_view name) const { return impl_->layout.indexOf(name) >= 0; }
int DbfTable::fieldIndex(std::string_view name) const { return impl_->fieldIndex(name); }

std::string DbfTable::text(std::string_view field) const { return text(impl_->fieldIndex(field)); }
// N and F fields are decoded as whole numbers directly. Other types go through number() and are
// rounded half away from zero, so 2.5 gives 3, and a value that is not finite gives 0.
std::int64_t DbfTable::integer(std::string_view field) const {
    const Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    std::string_view r = d.raw(d.current, i);
    if (f.type == 'N' || f.type == 'F') return codec::decodeWholeNumber(r);
    double v = number(i);
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::llround(v));
}
double DbfTable::number(std::string_view field) const { return number(impl_->fieldIndex(field)); }
std::optional<Date> DbfTable::date(std::string_view field) const { return date(impl_->fieldIndex(field)); }
// Only an 8-byte T field has a time. Every other field type gives its date at midnight.
std::optional<DateTime> DbfTable::dateTime(std::string_view field) const {
    const Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    std::string_view r = d.raw(d.current, i);
    if (f.type == 'T' && f.width == 8) return codec::decodeDateTime(reinterpret_cast<const std::uint8_t*>(r.data()));
    auto dd = date(i);
    if (!dd) return std::nullopt;
    return DateTime{*dd, 0, 0, 0};
}
bool DbfTable::logical(std::string_view field) const { return logical(impl_->fieldIndex(field)); }
bool DbfTable::isBlank(std::string_view field) const { return isBlank(impl_->fieldIndex(field)); }

std::string DbfTable::text(int field) const {
    const Impl& d = *impl_;
    const FieldDef& f = d.layout.fields[field];
    std::string_view r = d.raw(d.current, field);
    switch (f.type) {
        case 'N':
        case 'F': {
            // The bytes as they stand when they are a clean number ("12.30"); otherwise the
            // number they read as, in the field's decimals, so the text and the value agree.
            const codec::NumberRead read = codec::readNumber(r);
            if (read.form == codec::NumberForm::Blank) return {};
            // Example: the bytes "  +12.30" come back as "12.30".
            if (read.form == codec::NumberForm::Exact) {
                std::string_view t = trim(r);
                if (t.front() == '+') t.remove_prefix(1);
                return std::string(t);
            }
            // The value is re-encoded with the field's decimals in a 40-character width and then
            // trimmed.
            auto text = codec::encodeNumber(dbfvalue::shortestDecimal(read.value), 40, f.decimals);
            return text ? std::string(trim(*text)) : std::string();
        }
        case 'D': {
            auto dd = codec::decodeDate(r);
            return dd ? dd->toDmy() : std::string();
        }
        case 'L': {
            // An empty field or an unknown byte gives an empty string rather than "F".
            auto value = r.empty() ? std::nullopt : codec::decodeLogical(r[0]);
            if (!value) return {};
            return *value ? "T" : "F";
        }
        case 'I':
        case 'B':
        case 'Y': {
            double v = number(field);
            return dbfvalue::shortestDecimal(v);
        }
        // A datetime comes back as text holding only its date.
        case 'T': {
            auto dd = date(field);
            return dd ? dd->toDmy() : std::string();
        }
        default:
            // C and any other type are trimmed at the end and converted from the table's code page
            // to UTF-8.
            return toUtf8(rtrim(r), d.layout.codePage);
    }
}

double DbfTable::number(int field) const {
    const Impl& d = *impl_;
    const FieldDef& f = d.layout.fields[field];
    std::string_view r = d.raw(d.current, field);
    switch (f.type) {
        // Binary types are decoded only at their expected width. Any other width reads as 0.
        case 'I':
            return f.width == 4 ? codec::decodeInteger(bytes(r)) : 0;
        case 'B':
            return f.width == 8 ? codec::decodeDouble(bytes(r)) : 0;
        case 'Y':
            return f.width == 8 ? codec::decodeCurrency(bytes(r)) : 0;
        case 'C': {
            // Character data holds numbers as people type them ("1.234,56").
            auto c = dbfvalue::canonicalDecimal(r);
            return c ? codec::decodeNumber(*c) : 0.0;
        }
        default:
            // N, F and every other type go through decodeNumber on the raw bytes.
            return codec::decodeNumber(r);
    }
}

std::optional<Date> DbfTable::date(int field) const {
    const Impl& d = *impl_;
    const FieldDef& f = d.layout.fields[field];
    std::string_view r = d.raw(d.current, field);
    // D fields are decoded, 8-byte T fields give their date part, and any other type is parsed as
    // date text.
    if (f.type == 'D') return codec::decodeDate(r);
    if (f.type == 'T' && f.width == 8) {
        auto dt = codec::decodeDateTime(bytes(r));
        if (!dt) return std::nullopt;
        return dt->date;
    }
    return parseDate(toUtf8(trim(r), d.layout.codePage));
}

bool DbfTable::logical(int field) const {
    std::string_view r = impl_->raw(impl_->current, field);
    // A byte that decodeLogical does not recognise reads as false.
    return !r.empty() && codec::decodeLogical(r[0]).value_or(false);
}

// Only spaces count. A binary field filled with zeros, as append leaves it, is not blank.
bool DbfTable::isBlank(int field) const { return allBlank(impl_->raw(impl_->current, field)); }

std::string_view DbfTable::raw(int field) const { return impl_->raw(impl_->current, field); }
// Valid only until the cursor moves or the buffer behind it is reloaded.
const std::uint8_t* DbfTable::rawRecord() const { return impl_->current; }

// ---- field writes -------------------------------------------------------------------------

void DbfTable::setText(std::string_view field, std::string_view utf8) {
    impl_->storeText(impl_->fieldIndex(field), utf8);
}

void DbfTable::setInteger(std::string_view field, std::int64_t value) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    switch (f.type) {
        case 'N':
        case 'F':
            d.storeDecimal(i, text, text);
            return;
        case 'I':
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
                d.valueError(i, text, "não cabe");
            putLe32(d.writable(i), static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
            return;
        default:
            d.storeText(i, text);
    }
}

void DbfTable::setNumber(std::string_view field, double value) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    if (!std::isfinite(value)) d.valueError(i, "não finito", "não cabe");
    switch (f.type) {
        case 'N':
        case 'F': {
            std::string text = dbfvalue::shortestDecimal(value);
            d.storeDecimal(i, text, text);
            return;
        }
        case 'B':
            codec::encodeDouble(d.writable(i), value);
            return;
        case 'I':
            setInteger(field, static_cast<std::int64_t>(std::llround(value)));
            return;
        case 'C':
            d.storeText(i, dbfvalue::shortestDecimal(value));
            return;
        default:
            d.valueError(i, dbfvalue::shortestDecimal(value), "não é do tipo do campo");
    }
}

// An empty optional writes the field's empty form. An invalid date is reported as year-month-day.
void DbfTable::setDate(std::string_view field, const std::optional<Date>& value) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    if (value && !value->valid())
        d.valueError(i, std::to_string(value->year) + "-" + std::to_string(value->month) + "-" +
                            std::to_string(value->day),
                     "não é uma data válida");
    if (f.type == 'D') {
        std::memcpy(d.writable(i), codec::encodeDate(value).data(), codec::kDateBytes);
    } else if (f.type == 'T' && f.width == 8) {
        codec::encodeDateTime(d.writable(i), value ? std::optional<DateTime>(DateTime{*value}) : std::nullopt);
    } else {
        d.storeText(i, value ? value->toDmy() : std::string());
    }
}

// Only an 8-byte T field keeps the time. Any other field stores just the date through setDate.
void DbfTable::setDateTime(std::string_view field, const DateTime& value) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    if (f.type == 'T' && f.width == 8) {
        if (!value.date.valid()) d.valueError(i, "data", "não é uma data válida");
        codec::encodeDateTime(d.writable(i), value);
        return;
    }
    setDate(field, value.date);
}

void DbfTable::setLogical(std::string_view field, bool value) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    if (d.layout.fields[i].type == 'L')
        *d.writable(i) = value ? 'T' : 'F';
    else
        d.storeText(i, value ? "T" : "F");
}

// Binary types are zeroed and every other type is filled with spaces, matching the buffer append()
// builds.
void DbfTable::setBlank(std::string_view field) {
    Impl& d = *impl_;
    int i = d.fieldIndex(field);
    const FieldDef& f = d.layout.fields[i];
    std::uint8_t fill = (f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T') ? 0 : ' ';
    std::memset(d.writable(i), fill, f.width);
}

// ---- changes ------------------------------------------------------------------------------

// Before a change of the whole record or the whole table: the table is open and may be
// written, and a change begun and not posted is dropped.
void DbfTable::prepareChange() {
    Impl& d = *impl_;
    if (!isOpen()) throw StoreError("Tabela não está aberta");
    d.requireWritableFile();
    d.requireWritableTags();
    if (d.state != Impl::State::Browse) cancel();
}

// Builds the new record in editBuffer with no lock and no record number; both are taken in post.
// With recno 0, field reads show the buffer being built.
void DbfTable::append() {
    Impl& d = *impl_;
    prepareChange();
    d.editBuffer.assign(d.recordLength, ' ');
    for (std::size_t i = 0; i < d.layout.fields.size(); ++i) {
        char t = d.layout.fields[i].type;
        if (t == 'I' || t == 'B' || t == 'Y' || t == 'T')
            std::memset(d.editBuffer.data() + d.layout.offsets[i], 0, d.layout.fields[i].width);
    }
    d.editBuffer[0] = kLiveFlag;
    d.state = Impl::State::Appending;
    d.current = d.editBuffer.data();
    d.recno = 0;
    d.atEof = d.atBof = false;
}

// Does nothing while a change is already pending. The lock is taken before the record is read
// again, so no other station can change it between the read and the post.
void DbfTable::edit() {
    Impl& d = *impl_;
    if (!isOpen()) throw StoreError("Tabela não está aberta");
    if (d.state != Impl::State::Browse) return;
    if (d.recno == 0) throw StoreError("Tabela " + d.name + " não está posicionada num registro");
    d.requireWritableFile();
    d.requireWritableTags();
    RangeLock lock = d.lockRecord(d.recno);
    // Read it again under the lock: the copy we hold may predate another station's change.
    const std::uint8_t* fresh = d.readSingle(d.recno);
    d.originalRecord.assign(fresh, fresh + d.recordLength);
    d.recordLock = std::move(lock);
    d.editBuffer = d.originalRecord;
    d.state = Impl::State::Editing;
    d.current = d.editBuffer.data();
}

// Does nothing in Browse. On failure the cursor returns to the file's copy of the record, or to
// eof for an append, and the error is thrown again.
void DbfTable::post() {
    Impl& d = *impl_;
    if (d.state == Impl::State::Browse) return;
    try {
        postChange();
    } catch (...) {
        // A change that could not be written is dropped (its lock is already released): the
        // cursor shows the record as the file has it.
        d.state = Impl::State::Browse;
        try {
            if (d.recno != 0)
                d.placeAt(d.recno, d.readSingle(d.recno));
            else
                d.placeEof();
        } catch (...) {
            d.placeEof();
        }
        throw;
    }
}

// Writes the pending change to the file and updates every tag. An append gets its record number
// under the header lock. An edit rewrites its record in place and changes only the tags whose keys
// or membership moved.
void DbfTable::postChange() {
    Impl& d = *impl_;
    // The record's lock (an edit's, or an append's once taken) goes when the change is done,
    // written or not.
    RangeLock recordLock = std::move(d.recordLock);
    d.requireWritableTags();
    // Every key is computed before the first byte reaches the disk.
    std::vector<std::string> newKeys(d.tags.size()), oldKeys(d.tags.size());
    std::vector<char> newIn(d.tags.size()), oldIn(d.tags.size());
    // key is present for every tag here, because requireWritableTags has just checked it.
    for (std::size_t i = 0; i < d.tags.size(); ++i) {
        OpenTag& t = d.tags[i];
        t.key->key(d.editBuffer.data(), newKeys[i]);
        newIn[i] = t.holds(d.editBuffer.data());
        if (d.state == Impl::State::Editing) {
            t.key->key(d.originalRecord.data(), oldKeys[i]);
            oldIn[i] = t.holds(d.originalRecord.data());
        }
    }

    std::uint32_t r = 0;
    if (d.state == Impl::State::Appending) {
        {
            RangeLock appendLock = d.lockHeader();
            // The file length is read fresh, so a file that another program cut short is reported
            // before anything is written.
            d.rereadCount(true);
            r = d.count + 1;
            // The new record's lock is taken while the header lock is held, so no other appender
            // can take the same number.
            recordLock = d.lockRecord(r);
            // Outside the structural scheme, record bytes must stay below 0x40000000, the offset
            // where that scheme's lock offsets start.
            if (d.headerLength + static_cast<std::uint64_t>(r) * d.recordLength >= 0x40000000ull &&
                !d.structuralScheme())
                throw StoreError("Tabela " + d.name + " atingiu o tamanho máximo (1 GB)");
            // The record (and the end-of-file mark after it) first, then the count that makes
            // it visible to everyone else.
            std::vector<std::uint8_t>& buf = d.editBuffer;
            // The end-of-file byte is added only for the write. It is removed on both paths, so
            // editBuffer keeps its length for the copy into single.
            buf.push_back(kEndOfFile);
            try {
                d.file.writeAt(d.recordOffset(r), buf.data(), buf.size());
            } catch (...) {
                buf.pop_back();
                throw;
            }
            buf.pop_back();
            std::uint8_t stamp[kHeaderStampBytes];
            stampHeader(stamp, r);
            d.file.rewriteAt(kHeaderStampOffset, stamp, sizeof stamp);
            // The cached count and size are updated without another read. The header lock is
            // released at the end of this block, before the tags are updated.
            d.count = r;
            std::uint64_t end = d.recordOffset(r) + d.recordLength + 1;
            if (end > d.lastKnownSize) d.lastKnownSize = end;
        }
        try {
            for (std::size_t i = 0; i < d.tags.size(); ++i)
                if (newIn[i]) d.tags[i].tag->insert(newKeys[i], r);
        } catch (...) {
            // A tag refused the key (a damaged page, its lock held too long). The record is
            // already counted, so hide it: a deleted record keeps the keys the other tags got,
            // and no reader meets a live record its tags do not know.
            try {
                std::uint8_t flag = kDeletedFlag;
                d.file.writeAt(d.recordOffset(r), &flag, 1);
            } catch (...) {
            }
            throw;
        }
    } else {
        // The record is written before any tag changes, so the rollback below restores it first.
        r = d.recno;
        d.writeRecordAt(r, d.editBuffer.data());
        std::size_t done = 0;
        bool oldRemoved = false;
        try {
            for (; done < d.tags.size(); ++done) {
                std::size_t i = done;
                oldRemoved = false;
                // Example: a record in the tag both before and after, with the same key, is
                // skipped. So is one that is in neither.
                if (oldIn[i] == newIn[i] && (!newIn[i] || oldKeys[i] == newKeys[i])) continue;
                if (oldIn[i]) {
                    d.tags[i].tag->remove(oldKeys[i], r);
                    oldRemoved = true;
                }
                if (newIn[i]) d.tags[i].tag->insert(newKeys[i], r);
            }
        } catch (...) {
            // Put the record and the tags already changed back as they were, as far as they
            // let us, so that the table and its tags keep agreeing.
            try {
                d.writeRecordAt(r, d.originalRecord.data());
                // If tag `done` lost its old key before the insert failed, the old key is put back
                // there.
                if (oldRemoved) d.tags[done].tag->insert(oldKeys[done], r);
            } catch (...) {
            }
            for (std::size_t j = 0; j < done; ++j) {
                if (oldIn[j] == newIn[j] && (!newIn[j] || oldKeys[j] == newKeys[j])) continue;
                try {
                    if (newIn[j]) d.tags[j].tag->remove(newKeys[j], r);
                    if (oldIn[j]) d.tags[j].tag->insert(oldKeys[j], r);
                } catch (...) {
                }
            }
            throw;
        }
    }
    recordLock.release();
    d.state = Impl::State::Browse;
    // The cursor shows the posted bytes from a copy in single, without reading the file again.
    d.single = d.editBuffer;
    d.placeAt(r, d.single.data());
    // The active tag's entry is set from the new key, so the next step continues from the record's
    // new place.
    if (d.orderIndex >= 0) {
        d.orderEntry = KeyEntry{newKeys[d.orderIndex], r};
        d.orderEntryKnown = true;
    }
}

// Drops a pending change. An append leaves the cursor at eof, and an edit reads the record again
// from the file.
void DbfTable::cancel() {
    Impl& d = *impl_;
    if (d.state == Impl::State::Browse) return;
    bool wasAppend = d.state == Impl::State::Appending;
    d.unlockRecord();
    d.state = Impl::State::Browse;
    if (wasAppend || d.recno == 0) {
        d.placeEof();
        return;
    }
    d.placeAt(d.recno, d.readSingle(d.recno));
}

bool DbfTable::editing() const { return impl_->state != Impl::State::Browse; }

// Deleting a pending append only cancels it. Deleting during an edit reuses the edit's lock and
// drops its field changes.
void DbfTable::deleteRecord() {
    Impl& d = *impl_;
    if (d.state == Impl::State::Appending) {
        cancel();
        return;
    }
    if (d.recno == 0) throw StoreError("Tabela " + d.name + " não está posicionada num registro");
    d.requireWritableFile();
    d.requireWritableTags();
    const bool wasEditing = d.state == Impl::State::Editing;
    // Only the flag changes: the record keeps its data and its index keys.
    d.writeFlag(kDeletedFlag, wasEditing ? std::move(d.recordLock) : d.lockRecord(d.recno));
}

// Any pending change is cancelled first, then the record is locked and its flag is set back to
// live.
void DbfTable::recall() {
    Impl& d = *impl_;
    if (d.recno == 0) throw StoreError("Tabela " + d.name + " não está posicionada num registro");
    if (d.state != Impl::State::Browse) cancel();
    d.requireWritableFile();
    d.requireWritableTags();
    d.writeFlag(kLiveFlag, d.lockRecord(d.recno));
}

// Finds the first visible record, in physical order, whose listed fields hold the given values,
// whatever the active order. Field names are separated by ';' and empty names are skipped. A
// number or date value that cannot be parsed returns false without scanning.
bool DbfTable::locate(std::string_view fieldList, const std::vector<std::string>& values) {
    Impl& d = *impl_;
    if (d.state != Impl::State::Browse) cancel();
    std::vector<int> idx;
    std::size_t start = 0;
    while (start <= fieldList.size()) {
        auto end = fieldList.find(';', start);
        if (end == std::string_view::npos) end = fieldList.size();
        std::string_view name = trim(fieldList.substr(start, end - start));
        if (!name.empty()) idx.push_back(d.fieldIndex(name));
        start = end + 1;
    }
    if (idx.size() != values.size())
        throw StoreError("Localizar na tabela " + d.name + ": " + std::to_string(idx.size()) + " campos e " +
                         std::to_string(values.size()) + " valores");

    // What each field must hold, in the file's own terms, so records compare without decoding.
    enum class Kind { Bytes, Number, Date, Logical };
    struct Want {
        Kind kind;
        std::string bytes;
        double number = 0;
        bool blank = false;
    };
    std::vector<Want> wants;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        const FieldDef& f = d.layout.fields[idx[k]];
        Want w{Kind::Bytes, {}};
        std::string_view v = values[k];
        if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'B' || f.type == 'Y') {
            w.kind = Kind::Number;
            if (trim(v).empty()) {
                w.blank = true;
            } else {
                auto c = dbfvalue::canonicalDecimal(v);
                if (!c) return false;
                w.number = codec::decodeNumber(*c);
            }
        } else if (f.type == 'D') {
            w.kind = Kind::Date;
            if (trim(v).empty()) {
                w.bytes = std::string(8, ' ');
            } else {
                auto dd = parseDate(v);
                if (!dd) return false;
                w.bytes = dd->toDbf();
            }
        } else if (f.type == 'L') {
            w.kind = Kind::Logical;
            std::string u = upperCase(trim(v));
            // Any other non-empty word means false, and an empty value means a space.
            w.bytes = (u == "T" || u == "S" || u == "Y" || u == "TRUE") ? "T" : (u.empty() ? " " : "F");
        } else {
            // Character fields match exactly after trimming the end, not by prefix.
            w.bytes = std::string(rtrim(fromUtf8(v, d.layout.codePage)));
        }
        wants.push_back(std::move(w));
    }
    auto matches = [&](const std::uint8_t* rec) {
        for (std::size_t k = 0; k < idx.size(); ++k) {
            std::string_view r = d.raw(rec, idx[k]);
            const Want& w = wants[k];
            switch (w.kind) {
                case Kind::Number: {
                    const FieldDef& f = d.layout.fields[idx[k]];
                    if (f.type == 'N' || f.type == 'F') {
                        const codec::NumberRead read = codec::readNumber(r);
                        const bool blank = read.form == codec::NumberForm::Blank;
                        // A wanted blank matches only a blank field, and a wanted number never
                        // matches a blank field.
                        if (w.blank ? !blank : (blank || read.value != w.number)) return false;
                    } else {
                        // binary numeric types: decode through the field reader
                        const std::uint8_t* saved = d.current;
                        d.current = rec;
                        double v = number(idx[k]);
                        d.current = saved;
                        if (v != w.number) return false;
                    }
                    break;
                }
                case Kind::Date:
                    if (r != w.bytes) return false;
                    break;
                case Kind::Logical: {
                    const auto value = codec::decodeLogical(r[0]);
                    const char have = value ? (*value ? 'T' : 'F') : ' ';
                    // A stored space matches a wanted "F", so an unset logical field is found as
                    // false.
                    if (have != w.bytes[0] && !(w.bytes[0] == 'F' && have == ' ')) return false;
                    break;
                }
                case Kind::Bytes:
                    if (rtrim(r) != w.bytes) return false;
                    break;
            }
        }
        return true;
    };
    d.rereadCount();
    for (std::uint32_t r = 1; r <= d.count; ++r) {
        const std::uint8_t* rec = d.blockRecord(r, true);
        if (d.visible(rec) && matches(rec)) {
            // A copy is taken with readSingle, so the cursor does not point into a block the next
            // pass will reload.
            d.placeAt(r, d.readSingle(r));
            d.orderEntryKnown = false;
            if (d.orderIndex >= 0) d.locateOrderEntry();
            return true;
        }
    }
    return false;
}

// Compiled before it replaces the old filter, so a bad expression leaves the filter as it was. The
// cursor then moves to the first visible record.
void DbfTable::setFilter(std::string_view expression) {
    Impl& d = *impl_;
    if (trim(expression).empty()) {
        clearFilter();
        return;
    }
    Expression e = Expression::compile(expression, d.layout);
    d.filter.emplace(std::move(e));
    d.filterText = std::string(expression);
    first();
}

void DbfTable::clearFilter() {
    Impl& d = *impl_;
    d.filter.reset();
    d.filterText.clear();
    first();
}

std::string DbfTable::filter() const { return impl_->filterText; }

// Empties the table in place. The tags are rebuilt empty with the same file, name, expression, key
// length and pad byte, then the file is cut to its header, the count is set to zero and an
// end-of-file byte is written.
void DbfTable::zap() {
    Impl& d = *impl_;
    prepareChange();
    if (d.mode != OpenMode::Exclusive)
        throw LockedError("Para esvaziar a tabela " + d.name + " é preciso abri-la em modo exclusivo");
    // Rebuild the tags empty first: they can be rebuilt from the table, not the other way round.
    for (auto& t : d.tags) {
        std::filesystem::path p = t.tag->path();
        std::string tagName = t.tag->tagName(), expr = t.tag->expressionText();
        int keyLength = t.tag->keyLength();
        char pad = t.key->padByte();
        t.tag.reset();
        t.tag = CdxTag::build(p, tagName, expr, keyLength, pad, {}, true);
    }
    // The cached size becomes the header plus the one end-of-file byte written below.
    d.file.truncate(d.headerLength);
    std::uint8_t stamp[kHeaderStampBytes];
    stampHeader(stamp, 0);
    d.file.writeAt(kHeaderStampOffset, stamp, sizeof stamp);
    std::uint8_t eofMark = kEndOfFile;
    d.file.writeAt(d.headerLength, &eofMark, 1);
    d.count = 0;
    d.lastKnownSize = d.headerLength + 1;
    d.dropBlock();
    d.placeEof();
    d.atBof = true;
    d.orderEntryKnown = false;
}

// While held, lockRecord and lockWholeTable return empty locks, but appends still take the header
// lock.
void DbfTable::lockTable() {
    Impl& d = *impl_;
    if (d.tableLock.held()) return;
    d.tableLock = d.lockWholeTable();
}

void DbfTable::unlockTable() { impl_->tableLock.release(); }

}  // namespace store
