/*
 * Reads and changes one tag of a compact CDX index, a B+-tree of 512-byte pages, and writes whole
 * new index files from a list of keys. Every public call on CdxFileTag runs inside readOp or
 * writeOp. On a shared file these take a one-byte lock and compare the big-endian change counter
 * at file offset 8 with the one last seen; when it moved, all cached pages are dropped, so decoded
 * pages (in cache_) and raw page bytes can serve later reads without the lock. A change descends
 * from the root, recording a Step path, then edits, splits or merges a leaf, and fixParents
 * repairs the interior entries up to the root. flush then encodes every dirty page, writes the
 * pages, the freed pages, the root and the free-list head, and moves the counter last. build sorts
 * the entries, writes the directory, the leaves and the interior levels front to back, adds the
 * tag header last, and reopens the new file through the same class.
 */
#include "store/cdx_tag.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "store/cdx_node_table.h"
#include "store/cdx_page.h"
#include "store/errors.h"
#include "store/os_file.h"
#include "store/text.h"

namespace store {

using namespace cdx;

namespace {

// Fixed layout of a new file: the directory header at 0 and 512, its one leaf at 0x400, the tag
// header's two pages at 0x600 and 0x800, and tree pages from 0xA00 on. Only build places pages at
// these offsets; an opened file takes the tag header's offset from the directory leaf.
constexpr std::uint32_t kDirectoryRoot = 0x400;
constexpr std::uint32_t kTagHeader = 0x600;
constexpr std::uint32_t kFirstTreePage = 0xA00;
// Option bits for byte 14 of a header. Only the unique bit is read back by the tag; the others are
// written by build.
constexpr std::uint8_t kOptionUnique = 0x01;
constexpr std::uint8_t kOptionFor = 0x08;
constexpr std::uint8_t kOptionCompact = 0x20;
constexpr std::uint8_t kOptionCompound = 0x40;
constexpr std::uint8_t kOptionDirectory = 0x80;
// Passed to file_.lock. A lock still held elsewhere after this wait ends the call with
// LockedError.
constexpr int kLockTimeoutMs = 5000;
// Decoded pages kept per tag. Past the leaf budget the leaves go (interior pages stay: every
// seek passes through them); past the total budget everything goes.
constexpr std::size_t kLeafCacheBudget = 4u << 20;
// Dropped pages kept for reuse, up to as many bytes as the leaves may take: decoding into them
// needs no new memory, and a cache that refills after a trim does not allocate page by page.
constexpr std::size_t kSpareBudget = 4u << 20;
// Budgets are checked only by trimCache at the start of an operation, so a single operation may
// run past them.
constexpr std::size_t kCacheBudget = 32u << 20;
// Page bytes as read from the file, kept apart from the decoded pages: a page costs 512 bytes
// here against several times that decoded, so a tag of a million keys fits whole and a seek
// on a leaf read before needs no lock and no read. Valid while the change counter stands.
constexpr std::size_t kRawPageBudget = 16u << 20;
// Bulk-built pages keep room for later keys, so that the first key added to a page does not
// split it (B-tree bulk loads commonly fill leaves to 90%).
constexpr int kBuildLeafFill = kLeafSpace * 9 / 10;
// Bound on any descent. A cycle of child links would otherwise make first, last, descend or
// verifyTree loop or recurse for ever; past this depth the page is reported as damaged.
constexpr int kMaxDepth = 48;

// Offsets in error messages, e.g. 2560 becomes "0xA00".
std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// A 1024-byte header (the tag directory's or a tag's), laid out as FoxPro-kind engines expect.
void writeHeader(std::uint8_t* h, std::uint32_t root, int keyLength, std::uint8_t options,
                 std::string_view keyExpression, std::string_view forExpression = {}, bool descending = false) {
    // Zeroed first: unset fields must read as 0, and poolText stops at the first zero byte, which
    // the memset leaves after each expression.
    std::memset(h, 0, kHeaderSize);
    putLe32(h, root);
    // Key length at 12, options at 14, and byte 15 is set to 1; readHeaders rejects a different
    // byte 15 value that it does not support.
    putLe16(h + 12, static_cast<std::uint16_t>(keyLength));
    h[14] = options;
    h[15] = 0x01;
    // Read back by readHeaders as the descending flag (any non-zero value).
    putLe16(h + 502, descending ? 1 : 0);
    // Each length counts one terminating zero. For the key expression NAME, keyLen is 5, so 508
    // and 510 hold 0 and 5, and a FOR expression starts at pool offset 5, with 504 holding 5 and
    // 506 its length plus one.
    auto keyLen = static_cast<std::uint16_t>(keyExpression.size() + 1);
    putLe16(h + 504, keyLen);  // the FOR expression (maybe empty) follows the key expression
    putLe16(h + 506, static_cast<std::uint16_t>(forExpression.size() + 1));
    putLe16(h + 508, 0);
    putLe16(h + 510, keyLen);
    std::memcpy(h + 512, keyExpression.data(), keyExpression.size());
    // An empty FOR expression still gets length 1: a lone zero byte at pool offset keyLen.
    if (!forExpression.empty()) std::memcpy(h + 512 + keyLen, forExpression.data(), forExpression.size());
}

// Thrown by load when a read that began without the lock takes it and finds the counter moved.
// readOp catches it and runs the whole read again on fresh pages.
struct RestartRead {};

// One open tag: the file handle, the key shape and header fields filled in by readHeaders, the
// page caches, and per-change scratch state that writeOp resets each time.
class CdxFileTag final : public CdxTag {
public:
    // Only stores the settings; openFile must run before any other call, as open and
    // buildFromFlatKeys both do.
    CdxFileTag(std::filesystem::path path, bool exclusive, char padByte)
        : path_(std::move(path)), exclusive_(exclusive) {
        shape_.pad = static_cast<std::uint8_t>(padByte);
        fileName_ = path_.string();
    }

    void openFile() {
        file_.open(path_, exclusive_ ? OsFile::Share::Exclusive : OsFile::Share::Shared, false);
        // The headers are read through readOp, so the counter check and lock rules of a read apply
        // to them too.
        readOp([&] { readHeaders(); });
    }

    // ---- CdxTag ---------------------------------------------------------------------------
    const std::filesystem::path& path() const override { return path_; }
    const std::string& tagName() const override { return tagName_; }
    const std::string& expressionText() const override { return expression_; }
    const std::string& forExpressionText() const override { return forExpression_; }
    int keyLength() const override { return shape_.length; }
    bool descending() const override { return descending_; }
    bool unique() const override { return (options_ & kOptionUnique) != 0; }

    // Adds (key, recno). Nothing changes when the pair is already there, or, on a unique tag, when
    // any record already holds the key value.
    void insert(std::string_view key, std::uint32_t recno) override {
        checkKey(key);
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
        writeOp([&] {
            if (options_ & kOptionUnique) {
                // One key per value: a value already held stays with its first record.
                Node* leaf = descend(k, shape_.length, 0, false, nullptr);
                KeyEntry held;
                if (entryAtOrAfter(leaf, lowerBound(*leaf, k, shape_.length, 0, false), held) && held.key == key)
                    return;
            }
            // A member vector, so steps keep their capacity from change to change.
            std::vector<Step>& path = stepPath_;
            path.clear();
            // Records, at each interior level, the page and the child index taken. fixParents
            // climbs back up this path.
            Node* leaf = descend(k, shape_.length, recno, false, &path);
            int pos = lowerBound(*leaf, k, shape_.length, recno, false);
            if (pos < leaf->count && compareEntry(leaf->key(pos, shape_.length), leaf->recs[pos], k, recno,
                                                  shape_.length) == 0)
                return;  // already there
            // leafInsert keeps the known duplicate and trailing counts of the other entries, so
            // the leafBytes that follows needs no full recount.
            leafInsert(*leaf, pos, k, recno, shape_);
            // More than 488 bytes of entries and key bytes cannot be encoded into a page, so the
            // leaf must be split before flush encodes it.
            int after = leafBytes(*leaf, shape_);
            // Marked before any split. split marks it again, and markDirty ignores offsets it
            // already holds.
            markDirty(leaf);
            // An insert at the very end of the rightmost leaf, as when keys arrive in rising
            // order. The split then keeps the left page as full as it can be, so rising inserts
            // leave full pages behind rather than half-empty ones.
            bool appendLike = pos == leaf->count - 1 && leaf->right == kNoPage;
            Node* sibling = after > kLeafSpace ? splitLeaf(leaf, appendLike) : nullptr;
            // Called even without a split: an insert at the end of the leaf changes its last key,
            // which the parent quotes.
            fixParents(path, leaf, sibling, false);
        });
    }

    void remove(std::string_view key, std::uint32_t recno) override {
        checkKey(key);
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
        writeOp([&] {
            std::vector<Step>& path = stepPath_;
            path.clear();
            Node* leaf = descend(k, shape_.length, recno, false, &path);
            int pos = lowerBound(*leaf, k, shape_.length, recno, false);
            // On a non-unique tag a missing pair means the index and the table disagree, which is
            // reported as damage.
            if (pos >= leaf->count ||
                compareEntry(leaf->key(pos, shape_.length), leaf->recs[pos], k, recno, shape_.length) != 0) {
                if (options_ & kOptionUnique) return;  // the value may be held by another record
                throw DamagedFileError("Índice danificado '" + fileName_ + "': falta a chave do registro " +
                                       std::to_string(recno));
            }
            // As with leafInsert, only the neighbour's compression count is recomputed.
            leafErase(*leaf, pos, shape_);
            markDirty(leaf);
            bool removed = false;
            // An emptied leaf leaves the tree, except the root, which stays as an empty leaf. This
            // is the only way an empty tag is kept.
            if (leaf->count == 0 && !leaf->root()) {
                unlinkAndFree(leaf);
                removed = true;
            } else if (!path.empty()) {
                // A merge frees the leaf. removed then makes fixParents drop the parent's entry
                // for it instead of rewriting it.
                removed = mergeIntoRightSibling(leaf, path.back());
            }
            fixParents(path, leaf, nullptr, removed);
        });
    }

    // Follows the first child down. entryAtOrAfter steps right past empty leaves and returns false
    // for an empty tag.
    bool first(KeyEntry& out) override {
        return readOp([&] {
            Node* node = loadRoot();
            for (int depth = 0; !node->leaf(); ++depth) {
                if (depth > kMaxDepth) damaged(node->offset, "profundidade excessiva");
                node = load(node->children[0]);
            }
            return entryAtOrAfter(node, 0, out);
        });
    }

    // Follows the last child down. entryBefore, started at position count, yields the last entry
    // and steps left past empty leaves.
    bool last(KeyEntry& out) override {
        return readOp([&] {
            Node* node = loadRoot();
            for (int depth = 0; !node->leaf(); ++depth) {
                if (depth > kMaxDepth) damaged(node->offset, "profundidade excessiva");
                node = load(node->children[static_cast<std::size_t>(node->count - 1)]);
            }
            return entryBefore(node, node->count, out);
        });
    }

    // A key longer than the tag's key length is cut to it. A shorter key compares as a prefix:
    // seek("SMI", 0, e) yields the first entry whose key starts with SMI, or the first one after
    // all such keys, since every record number is at least 0.
    bool seek(std::string_view key, std::uint32_t recno, KeyEntry& out) override {
        int len = static_cast<int>(std::min<std::size_t>(key.size(), static_cast<std::size_t>(shape_.length)));
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
        // Pages read before (decoded or as bytes) serve the seek without the lock while the
        // change counter stands; the first page that must come from the file takes it.
        return readOp([&] {
            Node* leaf = descend(k, len, recno, false, nullptr);
            return entryAtOrAfter(leaf, lowerBound(*leaf, k, len, recno, false), out);
        });
    }

    // Moves at to the entry after it. The strict search gives the first entry greater than at,
    // whether or not at is still in the tree.
    bool next(KeyEntry& at) override {
        // Taken before readOp. It may point into at.key, which fill overwrites only once the
        // answer is found.
        const std::uint8_t* k = fullKey(at.key);
        return readOp([&] {
            // The leaf last read serves when its keys bracket at; a walk through one leaf then
            // needs no descent. When at is that leaf's last entry, pos equals count and
            // entryAtOrAfter moves to the right sibling.
            Node* leaf = cachedLeafHolding(k, at.recno);
            int pos;
            if (leaf) {
                pos = lowerBound(*leaf, k, shape_.length, at.recno, true);
            } else {
                leaf = descend(k, shape_.length, at.recno, true, nullptr);
                pos = lowerBound(*leaf, k, shape_.length, at.recno, true);
            }
            return entryAtOrAfter(leaf, pos, at);
        });
    }

    // The non-strict search gives at's own position, or where it would be, so the entry before it
    // sits at pos - 1.
    bool prior(KeyEntry& at) override {
        const std::uint8_t* k = fullKey(at.key);
        return readOp([&] {
            Node* leaf = cachedLeafHolding(k, at.recno);
            int pos;
            if (leaf) {
                pos = lowerBound(*leaf, k, shape_.length, at.recno, false);
            } else {
                leaf = descend(k, shape_.length, at.recno, false, nullptr);
                pos = lowerBound(*leaf, k, shape_.length, at.recno, false);
            }
            return entryBefore(leaf, pos, at);
        });
    }

    // verifyTree reads every page from the file itself, not from the cache, so it takes the shared
    // lock at the start instead of on a cache miss.
    void verify() override {
        readOp([&] { verifyTree(); }, true);
    }

    // Each first and next call is an operation of its own, taking and releasing the lock
    // separately.
    std::vector<KeyEntry> entries() override {
        std::vector<KeyEntry> all;
        KeyEntry e;
        if (!first(e)) return all;
        do all.push_back(e);
        while (next(e));
        return all;
    }

private:
    // The page passed on the way down and the child index taken from it. These pointers point into
    // cache_ and are only used within one operation: trimCache, which may drop pages, runs only
    // between operations.
    struct Step {
        Node* node;
        int index;
    };

    std::filesystem::path path_;
    // Used only in messages.
    std::string fileName_;
    bool exclusive_;
    OsFile file_;
    KeyShape shape_;
    std::string tagName_;
    std::string expression_;
    std::string forExpression_;
    // Byte 14 of the tag header.
    std::uint8_t options_ = 0;
    bool descending_ = false;
    // Offset of the tag header, taken from the directory leaf. Its first four bytes hold the root,
    // which reloadRoot and flush read and write.
    std::uint32_t tagHeader_ = kTagHeader;
    std::uint32_t root_ = 0;
    // The last change counter seen. Cached pages are valid only while the file still holds this
    // value.
    std::uint32_t counter_ = 0;
    // The file size last seen. pageInFile refreshes it when an offset lies past it.
    std::uint64_t fileSize_ = 0;

    // Owns the decoded pages, keyed by offset.
    NodeTable cache_;
    // Sums of memoryBytes, an estimate: leaves are counted both in the total and in
    // leafCacheBytes_.
    std::size_t cacheBytes_ = 0;
    std::size_t leafCacheBytes_ = 0;
    // Nodes handed back on drop, reused by decodeAndKeep. Their vectors keep their capacity.
    std::vector<std::unique_ptr<Node>> spare_;
    std::size_t spareBytes_ = 0;
    // Offset of the leaf that filled the last KeyEntry, or 0 for none. No tree page can sit at 0,
    // since validPage rejects offsets below 512.
    std::uint32_t lastLeaf_ = 0;
    // Raw page bytes by offset, kept across trims of the decoded cache and cleared only when the
    // counter moves or the budget is reached.
    std::unordered_map<std::uint32_t, std::array<std::uint8_t, kPageSize>> rawPages_;

    // State of the operation in progress.
    bool locked_ = false;  // the CDX lock is held (shared for reads, exclusive for changes)
    bool changing_ = false;  // inside writeOp
    // Receives a page read during a change on a mapped file, so it bypasses rawPages_.
    std::array<std::uint8_t, kPageSize> pageScratch_{};
    std::vector<std::uint32_t> dirty_;  // pages changed (a handful per change)
    std::vector<Step> stepPath_;  // reused: no allocation per change
    std::string keyScratch_;
    // The first item is the page freed; the second is the free-list head it pointed to at that
    // moment, which flush writes into it as its next link.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freed_;  // page freed now, next free page
    std::vector<std::uint8_t> pages_;  // encoded pages of the change being written
    // The head of the free list during a change, with 0 for an empty list; the file's kNoPage is
    // read as 0.
    std::uint32_t freeHead_ = 0;
    bool freeHeadChanged_ = false;
    bool rootChanged_ = false;
    // Offset for the next page appended past the end of the file. It stays 0 until a change first
    // needs one.
    std::uint64_t appendAt_ = 0;

    // The file and, once the headers are read, the tag: a table may have several tags.
    std::string where() const {
        // The tag name is empty until readHeaders has read it, so earlier messages name only the
        // file.
        return "'" + fileName_ + "'" + (tagName_.empty() ? std::string() : " (tag " + tagName_ + ")");
    }
    [[noreturn]] void damaged(std::uint32_t offset, const std::string& why) const {
        throw DamagedFileError("Índice danificado " + where() + ": página " + hex(offset) + ": " + why);
    }
    [[noreturn]] void damagedHeader(const std::string& why) const {
        throw DamagedFileError("Índice danificado " + where() + ": " + why);
    }

    // No walk along the leaves visits more pages than the file holds: past that the links
    // go round in a cycle.
    void checkHops(std::size_t hops, std::uint32_t offset) {
        // Both the remembered size and the current one must be passed, because fileSize_ may lag
        // behind a file that grew. For a file of 10 pages, the 11th hop is reported.
        if (hops > fileSize_ / kPageSize && hops > file_.size() / kPageSize)
            damaged(offset, "elos entre páginas em ciclo");
    }

    // Leaves met by a walk hold ever greater keys (ever smaller backwards). A page seen
    // before, a link back to the start, a page of another part of the tree all break this:
    // the walk stops there instead of going round for ever.
    void checkStep(const Node& from, const Node& to, bool forward) {
        // An empty leaf has no key to compare. Callers pass the last page that had keys as from,
        // so the check resumes after it.
        if (from.count == 0 || to.count == 0) return;
        const int k = shape_.length;
        // Forward, from's last entry must sort below to's first; backward, to's last entry must
        // sort below from's first. An equal pair is damage too, because the tree holds each (key,
        // rec) once.
        int c = forward ? compareEntry(from.key(from.count - 1, k), from.recs[static_cast<std::size_t>(from.count) - 1],
                                       to.key(0, k), to.recs[0], k)
                        : compareEntry(to.key(to.count - 1, k), to.recs[static_cast<std::size_t>(to.count) - 1],
                                       from.key(0, k), from.recs[0], k);
        if (c >= 0) damaged(to.offset, "chaves fora de ordem entre páginas (elos em ciclo?)");
    }

    // insert and remove accept only full-length keys. seek accepts any length and compares a
    // prefix.
    void checkKey(std::string_view key) const {
        if (key.size() != static_cast<std::size_t>(shape_.length))
            throw StoreError("Chave de " + std::to_string(key.size()) + " bytes para o índice '" + fileName_ +
                             "' de chaves de " + std::to_string(shape_.length) + " bytes");
    }

    // The key of an entry as keyLength() bytes, without a copy when it has that length already
    // (walking calls this once a step). The caller's key is overwritten only at the very end.
    const std::uint8_t* fullKey(const std::string& key) {
        const auto k = static_cast<std::size_t>(shape_.length);
        if (key.size() == k) return reinterpret_cast<const std::uint8_t*>(key.data());
        // A shorter key is padded with the tag's pad byte: "AB" for a 4-byte key with pad ' '
        // becomes "AB  ". A longer one is cut.
        keyScratch_.assign(key, 0, std::min(key.size(), k));
        keyScratch_.resize(k, static_cast<char>(shape_.pad));
        return reinterpret_cast<const std::uint8_t*>(keyScratch_.data());
    }

    // ---- headers --------------------------------------------------------------------------
    std::uint32_t readCounter() const {
        std::uint8_t b[4];
        if (file_.readAt(8, b, 4) != 4) damagedHeader("cabeçalho truncado");
        return getBe32(b);
    }

    // The file size is asked for only when the cheap check fails, so an in-range offset costs no
    // system call. Growth by another process shows up here.
    bool pageInFile(std::uint64_t offset, std::uint64_t length) {
        if (offset + length <= fileSize_) return true;
        fileSize_ = file_.size();
        return offset + length <= fileSize_;
    }

    void readHeaders() {
        fileSize_ = file_.size();
        // The file must hold at least the 1024-byte directory header and one page.
        if (fileSize_ < kHeaderSize + kPageSize) damagedHeader("arquivo curto demais para um índice CDX");
        std::uint8_t dir[kHeaderSize];
        if (file_.readAt(0, dir, kHeaderSize) != kHeaderSize) damagedHeader("cabeçalho truncado");
        counter_ = getBe32(dir + 8);
        if (dir[15] == 0x21) damagedHeader("índice de arquivo grande (páginas numeradas) não suportado");
        // The directory is itself a tree, with its own key length and the space as pad.
        std::uint32_t dirRoot = getLe32(dir);
        int dirKeyLength = getLe16(dir + 12);
        if (dirKeyLength < 1 || dirKeyLength > kMaxKeyLength) damagedHeader("tamanho de chave inválido");
        if (!validPage(dirRoot)) damagedHeader("raiz da lista de tags fora do arquivo (" + hex(dirRoot) + ")");

        // The directory's first leaf holds the tag: name -> offset of its header.
        KeyShape dirShape{dirKeyLength, ' '};
        Node node;
        std::uint32_t offset = dirRoot;
        // Follows first children down to the directory's leftmost leaf. Only its entry 0 is used:
        // the object serves the tag whose name sorts first.
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged(offset, "profundidade excessiva");
            std::uint8_t page[kPageSize];
            if (file_.readAt(offset, page, kPageSize) != kPageSize) damaged(offset, "página truncada");
            decodePage(page, offset, dirShape, node, fileName_);
            if (node.leaf()) break;
            offset = node.children[0];
            if (!validPage(offset)) damaged(node.offset, "filho fora do arquivo");
        }
        if (node.count < 1) damagedHeader("lista de tags vazia");
        // Stored as a fixed-width key, padded with spaces or zeros, which are trimmed here.
        tagName_ = std::string(reinterpret_cast<const char*>(node.key(0, dirKeyLength)),
                               static_cast<std::size_t>(dirKeyLength));
        while (!tagName_.empty() && (tagName_.back() == ' ' || tagName_.back() == '\0')) tagName_.pop_back();
        // In the directory, the record number of a tag's entry is the offset of that tag's header.
        tagHeader_ = node.recs[0];
        // It must be page-aligned, past the first page, and all 1024 bytes must lie inside the
        // file.
        if (tagHeader_ < kPageSize || tagHeader_ % kPageSize != 0 || !pageInFile(tagHeader_, kHeaderSize))
            damagedHeader("cabeçalho da tag fora do arquivo (" + hex(tagHeader_) + ")");

        std::uint8_t tag[kHeaderSize];
        if (file_.readAt(tagHeader_, tag, kHeaderSize) != kHeaderSize) damagedHeader("cabeçalho da tag truncado");
        // Every later key comparison, encoding and decoding uses this length. It is checked
        // against the 240-byte bound before use.
        shape_.length = getLe16(tag + 12);
        if (shape_.length < 1 || shape_.length > kMaxKeyLength)
            damagedHeader("tamanho de chave inválido (" + std::to_string(shape_.length) + ")");
        options_ = tag[14];
        if (tag[15] == 0x21) damagedHeader("índice de arquivo grande (páginas numeradas) não suportado");
        descending_ = getLe16(tag + 502) != 0;
        // Start and length pairs into the expression pool, laid out as writeHeader does: the key
        // expression at 508/510, the FOR expression at 504/506.
        expression_ = poolText(tag, getLe16(tag + 508), getLe16(tag + 510));
        forExpression_ = poolText(tag, getLe16(tag + 504), getLe16(tag + 506));
        // The first four bytes of the tag header, also read by reloadRoot and written by flush.
        root_ = getLe32(tag);
        if (!validPage(root_)) damagedHeader("raiz da tag fora do arquivo (" + hex(root_) + ")");
    }

    // Reads at most length bytes from 512 + start and stops at the first zero. Start 0 and length
    // 5 over NAME followed by a zero give NAME. A range past the 512-byte pool is damage.
    std::string poolText(const std::uint8_t* header, int start, int length) const {
        if (start < 0 || length < 0 || start + length > kPageSize) damagedHeader("expressão fora do cabeçalho");
        const char* p = reinterpret_cast<const char*>(header + kPageSize + start);
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(length) && p[n] != '\0') ++n;
        return std::string(p, n);
    }

    // Rereads only the root pointer after the counter moved, since a change elsewhere may have
    // split the root or handed it to a child.
    void reloadRoot() {
        std::uint8_t b[4];
        if (file_.readAt(tagHeader_, b, 4) != 4) damagedHeader("cabeçalho da tag truncado");
        root_ = getLe32(b);
        if (!validPage(root_)) damagedHeader("raiz da tag fora do arquivo (" + hex(root_) + ")");
    }

    // Rejects kNoPage, offsets inside the first page, and unaligned offsets: 0x300, for example,
    // fails alignment. Then it checks that the page lies inside the file.
    bool validPage(std::uint32_t offset) {
        if (offset == kNoPage || offset < kPageSize || offset % kPageSize != 0) return false;
        return pageInFile(offset, kPageSize);
    }

    // ---- cache ----------------------------------------------------------------------------
    void retire(std::unique_ptr<Node> node) {
        std::size_t bytes = node->memoryBytes();
        if (spareBytes_ + bytes > kSpareBudget) return;
        spareBytes_ += bytes;
        spare_.push_back(std::move(node));
    }

    // The file moved on (or a change failed): nothing read before can be trusted.
    void dropCache() {
        rawPages_.clear();
        dropDecoded();
    }

    // The predicate keeps no page, so every decoded page goes. lastLeaf_ is cleared because its
    // page is gone.
    void dropDecoded() {
        cache_.sweep([](const Node&) { return false; }, [&](std::unique_ptr<Node> node) { retire(std::move(node)); });
        cacheBytes_ = 0;
        leafCacheBytes_ = 0;
        lastLeaf_ = 0;
    }

    // Between operations only: no page pointer may be held.
    void trimCache() {
        // Past the total budget everything goes, interior pages too.
        if (cacheBytes_ > kCacheBudget) {
            dropDecoded();
            return;
        }
        if (leafCacheBytes_ <= kLeafCacheBudget) return;
        // Keeps the interior pages and drops the leaves, taking each one's bytes off the total.
        cache_.sweep([](const Node& node) { return !node.leaf(); },
                     [&](std::unique_ptr<Node> node) {
                         cacheBytes_ -= std::min(cacheBytes_, node->memoryBytes());
                         retire(std::move(node));
                     });
        leafCacheBytes_ = 0;
        lastLeaf_ = 0;
    }

    Node* cached(std::uint32_t offset) {
        return cache_.find(offset);
    }

    // Looks in the decoded cache, then in the raw bytes, then in the file. The two pages of the
    // tag header are refused, so a damaged child link cannot decode a header as a node.
    Node* load(std::uint32_t offset) {
        if (Node* n = cached(offset)) return n;
        if (offset == tagHeader_ || offset == tagHeader_ + kPageSize || !validPage(offset))
            damaged(offset, "página fora do arquivo");
        const std::uint8_t* page;
        if (auto raw = rawPages_.find(offset); raw != rawPages_.end()) {
            page = raw->second.data();
        } else {
            // readOp left the lock off while cached pages were enough. The first real read takes
            // it and rereads the counter: if the counter moved, pages already used in this
            // operation may be stale, so the whole read starts over.
            if (!exclusive_ && !locked_) {
                // Reading pages needs the lock; what was cached may be stale once we hold it.
                lockOrThrow(false);
                if (readCounter() != counter_) throw RestartRead{};
            }
            if (changing_ && file_.mapped()) {
                // A change holds the lock throughout and reads from memory anyway: a copy of
                // ours would only pay off for later reads without the lock, and the pages a
                // change reads are about to be rewritten.
                if (file_.readAt(offset, pageScratch_.data(), kPageSize) != kPageSize)
                    damaged(offset, "página truncada");
                return decodeAndKeep(offset, pageScratch_.data());
            }
            // Over budget the raw cache is emptied whole rather than page by page: 16 MiB holds
            // 32768 pages.
            if (rawPages_.size() * kPageSize >= kRawPageBudget) rawPages_.clear();
            // operator[] creates the entry before the read. It is erased if the read falls short,
            // so no zeroed page stays cached.
            auto& kept = rawPages_[offset];
            if (file_.readAt(offset, kept.data(), kPageSize) != kPageSize) {
                rawPages_.erase(offset);
                damaged(offset, "página truncada");
            }
            page = kept.data();
        }
        return decodeAndKeep(offset, page);
    }

    // Reuses a spare node when there is one, so decoding into its vectors needs no new memory. If
    // decodePage throws, the node is dropped rather than cached.
    Node* decodeAndKeep(std::uint32_t offset, const std::uint8_t* page) {
        std::unique_ptr<Node> node;
        if (spare_.empty()) {
            node = std::make_unique<Node>();
        } else {
            node = std::move(spare_.back());
            spare_.pop_back();
            spareBytes_ -= std::min(spareBytes_, node->memoryBytes());
        }
        decodePage(page, offset, shape_, *node, fileName_);
        Node* raw = node.get();
        // Counted after decoding, when the vectors have their final capacity.
        cacheBytes_ += raw->memoryBytes();
        if (raw->leaf()) leafCacheBytes_ += raw->memoryBytes();
        cache_.put(std::move(node));
        return raw;
    }

    Node* loadRoot() {
        Node* root = load(root_);
        // Every tree walk starts here, so a root pointer that names a page without the root bit is
        // caught before any descent.
        if (!root->root()) damaged(root_, "raiz sem o atributo de raiz");
        return root;
    }

    // ---- locking and the shape of an operation ---------------------------------------------
    void lockOrThrow(bool exclusive) {
        if (!file_.lock(kLockOffset, 1, exclusive, kLockTimeoutMs))
            throw LockedError("Índice em uso por outro processo: '" + fileName_ + "'");
        locked_ = true;
    }

    // Safe to call twice. Both operation guards call it on return and on exceptions.
    void unlock() {
        if (locked_) {
            file_.unlock(kLockOffset, 1);
            locked_ = false;
        }
    }

    // Runs a read. Cached pages serve it without any lock while the change counter stands
    // still; the first page that must come from the disk takes the shared lock.
    template <class F>
    auto readOp(F&& f, bool lockFirst = false) -> decltype(f()) {
        // Trimming is done before the operation holds any page pointer.
        trimCache();
        struct Unlock {
            CdxFileTag* self;
            ~Unlock() { self->unlock(); }
        } guard{this};
        // Exclusive opens skip both the lock and the counter check.
        if (!exclusive_) {
            if (lockFirst) lockOrThrow(false);
            // When the counter moved, the lock is taken and the counter read again under it, since
            // it may have moved once more. Then every cache is dropped and the root reread before
            // the read starts.
            std::uint32_t c = readCounter();
            if (c != counter_) {
                if (!locked_) lockOrThrow(false);
                c = readCounter();
                dropCache();
                counter_ = c;
                reloadRoot();
            }
        }
        // At most one retry. The rerun holds the lock that load took, and load throws RestartRead
        // only while no lock is held.
        try {
            return f();
        } catch (const RestartRead&) {
            // The lock is held now: start over on fresh pages.
            dropCache();
            counter_ = readCounter();
            reloadRoot();
            return f();
        }
    }

    template <class F>
    void writeOp(F&& f) {
        // Checked before the lock, so a read-only handle never blocks others.
        if (!file_.writable()) throw StoreError("Índice aberto só para leitura: '" + fileName_ + "'");
        trimCache();
        struct Unlock {
            CdxFileTag* self;
            ~Unlock() { self->unlock(); }
        } guard{this};
        // Held until the guard's destructor, through flush, so no reader sees a change
        // half-written.
        if (!exclusive_) lockOrThrow(true);
        // The first 12 bytes hold the directory root at 0, the free-list head at 4, and the
        // counter at 8.
        std::uint8_t head[12];
        if (file_.readAt(0, head, 12) != 12) damagedHeader("cabeçalho truncado");
        std::uint32_t c = getBe32(head + 8);
        if (c != counter_) {
            dropCache();
            counter_ = c;
            reloadRoot();
        }
        // The free-list head is read fresh for each change, because another process may have used
        // the list.
        freeHead_ = getLe32(head + 4);
        if (freeHead_ == kNoPage) freeHead_ = 0;
        freeHeadChanged_ = false;
        rootChanged_ = false;
        appendAt_ = 0;
        dirty_.clear();
        freed_.clear();
        // Sets changing_ for the duration of f and flush, so load bypasses the raw cache; the
        // destructor clears it on every exit.
        struct Changing {
            bool& flag;
            explicit Changing(bool& f) : flag(f) { flag = true; }
            ~Changing() { flag = false; }
        } changing{changing_};
        // A failed change drops every cache, because pages in memory may hold edits that never
        // reached the file.
        try {
            f();
            flush();
        } catch (...) {
            // Pages changed in memory but not (all) written: forget them all.
            dropCache();
            dirty_.clear();
            freed_.clear();
            throw;
        }
    }

    void flush() {
        // When nothing changed, the counter does not move and other processes keep their caches.
        if (dirty_.empty() && freed_.empty() && !rootChanged_ && !freeHeadChanged_) return;
        // The raw bytes of rewritten and freed pages no longer match the file.
        for (std::uint32_t offset : dirty_) rawPages_.erase(offset);
        for (const auto& freed : freed_) rawPages_.erase(freed.first);
        // Every page is encoded before the first one is written.
        pages_.resize(dirty_.size() * kPageSize);
        std::size_t at = 0;
        for (std::uint32_t offset : dirty_) {
            Node* n = cached(offset);
            // A skipped offset is skipped again in the writing loop below, so the i-th page
            // written is the i-th page encoded.
            if (!n) continue;
            encodePage(*n, shape_, pages_.data() + at);
            at += kPageSize;
        }
        at = 0;
        for (std::uint32_t offset : dirty_) {
            if (!cached(offset)) continue;
            file_.writeAt(offset, pages_.data() + at, kPageSize);
            at += kPageSize;
        }
        std::uint8_t page[kPageSize];
        // Each freed page records the head that was current when it was freed, which chains the
        // pages freed in one change onto the old list.
        for (const auto& [offset, next] : freed_) {
            // A free page is zeros but for the offset of the next free page.
            std::memset(page, 0, kPageSize);
            putLe32(page, next);
            file_.writeAt(offset, page, kPageSize);
        }
        std::uint8_t b[4];
        if (rootChanged_) {
            putLe32(b, root_);
            file_.writeAt(tagHeader_, b, 4);
        }
        if (freeHeadChanged_) {
            putLe32(b, freeHead_);
            file_.writeAt(4, b, 4);
        }
        // Last: other processes see the change once the counter moves.
        ++counter_;
        putBe32(b, counter_);
        // The counter moves last, once every page and pointer it stands for is in the file.
        file_.rewriteAt(8, b, 4);
        dirty_.clear();
        freed_.clear();
    }

    // A linear search is enough: a change dirties a few pages.
    void markDirty(Node* n) {
        if (std::find(dirty_.begin(), dirty_.end(), n->offset) == dirty_.end()) dirty_.push_back(n->offset);
    }

    // ---- page allocation ------------------------------------------------------------------
    std::uint32_t allocatePage() {
        // Reusing it removes its freed_ record as well, so flush does not write it out as a free
        // page over the new node.
        if (!freed_.empty() && freed_.back().first == freeHead_) {  // a page freed in this same change
            std::uint32_t offset = freeHead_;
            // The head goes back to what it was before that page was freed.
            freeHead_ = freed_.back().second;
            freed_.pop_back();
            freeHeadChanged_ = true;
            return offset;
        }
        if (freeHead_ != 0) {
            std::uint32_t offset = freeHead_;
            // A free-list page found in the cache is part of the tree, so the list is damaged.
            if (!validPage(offset) || cached(offset)) damaged(offset, "lista de páginas livres inválida");
            std::uint8_t b[4];
            // A free page holds the offset of the next one in its first four bytes.
            if (file_.readAt(offset, b, 4) != 4) damaged(offset, "página livre truncada");
            std::uint32_t next = getLe32(b);
            freeHead_ = next == kNoPage ? 0 : next;
            freeHeadChanged_ = true;
            return offset;
        }
        if (appendAt_ == 0) {
            std::uint64_t size = file_.size();
            // Rounded up to a whole page: a file of 2600 bytes gets its first new page at 3072.
            appendAt_ = (size + kPageSize - 1) / kPageSize * kPageSize;
        }
        // Offsets are 32-bit, and this bound keeps them clear of kNoPage.
        if (appendAt_ + kPageSize > 0xFFFFFFF0ull) throw StoreError("Índice grande demais: '" + fileName_ + "'");
        auto offset = static_cast<std::uint32_t>(appendAt_);
        appendAt_ += kPageSize;
        return offset;
    }

    // The page leaves dirty_ so its old content is not written, leaves the cache and its byte
    // counts, and becomes the new free-list head.
    void freePage(Node* n) {
        std::uint32_t offset = n->offset;
        dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), offset), dirty_.end());
        if (lastLeaf_ == offset) lastLeaf_ = 0;
        cacheBytes_ -= std::min(cacheBytes_, n->memoryBytes());
        if (n->leaf()) leafCacheBytes_ -= std::min(leafCacheBytes_, n->memoryBytes());
        cache_.erase(offset);
        freed_.emplace_back(offset, freeHead_);
        freeHead_ = offset;
        freeHeadChanged_ = true;
    }

    // The node starts empty. The caller fills it before flush encodes it, since newNode has
    // already marked it dirty.
    Node* newNode(std::uint16_t attr) {
        std::uint32_t offset = allocatePage();
        auto node = std::make_unique<Node>();
        node->offset = offset;
        node->attr = attr;
        Node* raw = node.get();
        cache_.put(std::move(node));
        markDirty(raw);
        return raw;
    }

    // ---- searching ------------------------------------------------------------------------
    // Compares entry i of a node with (key prefix of len bytes, rec).
    int compareAt(const Node& n, int i, const std::uint8_t* key, int len, std::uint32_t rec) const {
        int c = std::memcmp(n.key(i, shape_.length), key, static_cast<std::size_t>(len));
        if (c != 0) return c;
        std::uint32_t r = n.recs[static_cast<std::size_t>(i)];
        return r < rec ? -1 : (r > rec ? 1 : 0);
    }

    // First entry >= (key, rec), or > when strict.
    int lowerBound(const Node& n, const std::uint8_t* key, int len, std::uint32_t rec, bool strict) const {
        int lo = 0, hi = n.count;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c = compareAt(n, mid, key, len, rec);
            if (c < 0 || (strict && c == 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // Each interior entry quotes the last (key, rec) of its child, so the first entry at or above
    // the target names the only child that can hold it.
    Node* descend(const std::uint8_t* key, int len, std::uint32_t rec, bool strict, std::vector<Step>* path) {
        Node* node = loadRoot();
        for (int depth = 0; !node->leaf(); ++depth) {
            if (depth > kMaxDepth) damaged(node->offset, "profundidade excessiva");
            int i = lowerBound(*node, key, len, rec, strict);
            // A target above every quoted key goes to the rightmost child, where an insert of a
            // new largest key belongs.
            if (i == node->count) i = node->count - 1;  // beyond the last key: the rightmost child
            if (path) path->push_back({node, i});
            node = load(node->children[static_cast<std::size_t>(i)]);
        }
        return node;
    }

    // The leaf last read, when (key, rec) lies within its keys and it is still cached.
    Node* cachedLeafHolding(const std::uint8_t* key, std::uint32_t rec, int len = -1) {
        if (!lastLeaf_) return nullptr;
        if (len < 0) len = shape_.length;
        Node* leaf = cached(lastLeaf_);
        if (!leaf || leaf->count == 0 || !leaf->leaf()) return nullptr;
        if (compareAt(*leaf, 0, key, len, rec) > 0) return nullptr;
        if (compareAt(*leaf, leaf->count - 1, key, len, rec) < 0) return nullptr;
        return leaf;
    }

    // Remembers the leaf for next and prior, which try it before descending.
    void fill(const Node& leaf, int pos, KeyEntry& out) {
        out.key.assign(reinterpret_cast<const char*>(leaf.key(pos, shape_.length)),
                       static_cast<std::size_t>(shape_.length));
        out.recno = leaf.recs[static_cast<std::size_t>(pos)];
        lastLeaf_ = leaf.offset;
    }

    // Steps right while pos lies past the end. Each new page must be a leaf whose left link names
    // the page just left, and its keys must follow the last keys seen.
    bool entryAtOrAfter(Node* leaf, int pos, KeyEntry& out) {
        const Node* keyed = leaf;  // the last page passed that held keys
        for (std::size_t hops = 1; pos >= leaf->count; ++hops) {
            if (leaf->right == kNoPage) return false;
            checkHops(hops, leaf->right);
            std::uint32_t from = leaf->offset;
            leaf = load(leaf->right);
            if (!leaf->leaf() || leaf->left != from) damaged(leaf->offset, "elo esquerdo não confere");
            checkStep(*keyed, *leaf, true);
            if (leaf->count > 0) keyed = leaf;
            pos = 0;
        }
        fill(*leaf, pos, out);
        return true;
    }

    // The mirror image of entryAtOrAfter, stepping left while no entry lies before pos.
    bool entryBefore(Node* leaf, int pos, KeyEntry& out) {
        const Node* keyed = leaf;
        for (std::size_t hops = 1; pos <= 0; ++hops) {
            if (leaf->left == kNoPage) return false;
            checkHops(hops, leaf->left);
            std::uint32_t from = leaf->offset;
            leaf = load(leaf->left);
            if (!leaf->leaf() || leaf->right != from) damaged(leaf->offset, "elo direito não confere");
            checkStep(*keyed, *leaf, false);
            if (leaf->count > 0) keyed = leaf;
            pos = leaf->count;
        }
        fill(*leaf, pos - 1, out);
        return true;
    }

    // ---- changing -------------------------------------------------------------------------
    // Where to cut an overflowing leaf so both halves fit; appends keep the left page full.
    int leafSplitPoint(const Node& n, bool appendLike) const {
        const int k = shape_.length;
        std::uint32_t maxRec = 0;
        for (std::uint32_t r : n.recs) maxRec = std::max(maxRec, r);
        // One entry width, from the largest record on the page, is used for both halves.
        const int entryBytes = leafEntryBytes(k, maxRec);
        std::vector<int> packed(static_cast<std::size_t>(n.count)), alone(static_cast<std::size_t>(n.count));
        int total = 0;
        for (int i = 0; i < n.count; ++i) {
            const std::uint8_t* key = n.key(i, k);
            int trail = trailCount(key, shape_);
            int dup = i > 0 ? commonPrefix(key - k, key, k - trail) : 0;
            packed[static_cast<std::size_t>(i)] = entryBytes + k - dup - trail;
            alone[static_cast<std::size_t>(i)] = entryBytes + k - trail;
            total += packed[static_cast<std::size_t>(i)];
        }
        int best = -1, bestScore = 0;
        int left = 0;
        for (int m = 1; m < n.count; ++m) {
            left += packed[static_cast<std::size_t>(m) - 1];
            int right = total - left - packed[static_cast<std::size_t>(m)] + alone[static_cast<std::size_t>(m)];
            if (left > kLeafSpace || right > kLeafSpace) continue;
            // appendLike prefers the fullest left page that fits; otherwise the most even cut
            // wins.
            int score = appendLike ? left : -std::abs(left - right);
            if (best < 0 || score > bestScore) {
                best = m;
                bestScore = score;
            }
        }
        if (best < 0) best = n.count / 2;  // cannot happen: one entry always fits a page
        return best;
    }

    // Moves the upper part of an overflowing node to a new right sibling, which it returns.
    Node* split(Node* n, int at) {
        // The new page never takes the root bit. When the root splits, fixParents puts a new root
        // above both halves.
        Node* r = newNode(static_cast<std::uint16_t>(n->attr & ~kAttrRoot));
        n->moveTail(at, *r, shape_.length);
        r->left = n->offset;
        r->right = n->right;
        // The old right neighbour's back link must point to the new page now.
        if (n->right != kNoPage) {
            Node* after = load(n->right);
            if (after->left != n->offset) damaged(after->offset, "elo esquerdo não confere");
            after->left = r->offset;
            markDirty(after);
        }
        n->right = r->offset;
        markDirty(n);
        return r;
    }

    Node* splitLeaf(Node* leaf, bool appendLike) { return split(leaf, leafSplitPoint(*leaf, appendLike)); }

    // An interior page holds 500 / (keyLength + 8) entries: 27 for 10-byte keys. Past that, an
    // append-like split moves only the last entry, and any other split halves the page.
    Node* splitInteriorIfFull(Node* n, bool appendLike) {
        if (n->count <= interiorCapacity(shape_.length)) return nullptr;
        return split(n, appendLike ? n->count - 1 : n->count / 2);
    }

    // Joins the two neighbours on the same level, checking that each link agreed first, then frees
    // the page.
    void unlinkAndFree(Node* n) {
        if (n->left != kNoPage) {
            Node* l = load(n->left);
            if (l->right != n->offset) damaged(l->offset, "elo direito não confere");
            l->right = n->right;
            markDirty(l);
        }
        if (n->right != kNoPage) {
            Node* r = load(n->right);
            if (r->left != n->offset) damaged(r->offset, "elo esquerdo não confere");
            r->left = n->left;
            markDirty(r);
        }
        freePage(n);
    }

    // A leaf left nearly empty gives its keys to its right sibling under the same parent and
    // goes to the free list; the sibling's last key, quoted above, does not change.
    bool mergeIntoRightSibling(Node* leaf, const Step& up) {
        // Only a leaf with a right sibling under the same parent, using at most a third of 488
        // bytes (162), is merged.
        if (up.index + 1 >= up.node->count || leafBytes(*leaf, shape_) > kLeafSpace / 3) return false;
        Node* right = load(up.node->children[static_cast<std::size_t>(up.index) + 1]);
        // When the links do not agree, the merge is skipped rather than reported.
        if (!right->leaf() || right->left != leaf->offset || leaf->right != right->offset) return false;
        Node merged;
        merged.attr = kAttrLeaf;
        merged.count = leaf->count + right->count;
        merged.keys = leaf->keys;
        merged.keys.insert(merged.keys.end(), right->keys.begin(), right->keys.end());
        merged.recs = leaf->recs;
        merged.recs.insert(merged.recs.end(), right->recs.begin(), right->recs.end());
        // The merged page must stay within three quarters of 488 bytes (366).
        if (leafBytes(merged, shape_) > kLeafSpace * 3 / 4) return false;  // no merge that splits again soon
        // The merged entries go into the right page, which keeps its offset and its last key, so
        // the parent's entry for it stays right and only the leaf's entry must go. Its old
        // compression counts no longer apply.
        right->keys.swap(merged.keys);
        right->recs.swap(merged.recs);
        right->count = merged.count;
        right->forgetCompression();
        markDirty(right);
        unlinkAndFree(leaf);
        return true;
    }

    // Whether parent entry i repeats the child's last (key, rec), both bytes and record.
    bool parentQuotes(const Node& parent, int i, const Node& child) const {
        int last = child.count - 1;
        return std::memcmp(parent.key(i, shape_.length), child.key(last, shape_.length),
                           static_cast<std::size_t>(shape_.length)) == 0 &&
               parent.recs[static_cast<std::size_t>(i)] == child.recs[static_cast<std::size_t>(last)];
    }

    // After a change in a leaf: rewrite the entries above that quote its last key, add the entry
    // of a page split off, drop the entry of a page removed, up to the root.
    void fixParents(std::vector<Step>& path, Node* child, Node* sibling, bool childRemoved) {
        const int k = shape_.length;
        for (int level = static_cast<int>(path.size()) - 1; level >= 0; --level) {
            Node* parent = path[static_cast<std::size_t>(level)].node;
            int i = path[static_cast<std::size_t>(level)].index;
            bool changed = false;
            if (childRemoved) {
                parent->eraseEntry(i, k);
                changed = true;
            } else if (!parentQuotes(*parent, i, *child)) {
                std::memcpy(parent->key(i, k), child->key(child->count - 1, k), static_cast<std::size_t>(k));
                parent->recs[static_cast<std::size_t>(i)] = child->recs[static_cast<std::size_t>(child->count) - 1];
                changed = true;
            }
            if (sibling) {
                // The new sibling sits right after the child, so its entry goes at i + 1.
                parent->insertEntry(i + 1, sibling->key(sibling->count - 1, k), k,
                                    sibling->recs[static_cast<std::size_t>(sibling->count) - 1], sibling->offset);
                changed = true;
            }
            // An unchanged page changes nothing above it.
            if (!changed) return;
            markDirty(parent);
            childRemoved = false;
            sibling = nullptr;
            // A parent emptied by losing its only child leaves the tree in turn, unless it is the
            // root.
            if (parent->count == 0 && !parent->root()) {
                unlinkAndFree(parent);
                childRemoved = true;
            } else {
                // Append-like when the new entry went to the very end of the rightmost page at
                // this level.
                bool appendLike = i + 2 == parent->count && parent->right == kNoPage;
                sibling = splitInteriorIfFull(parent, appendLike);
            }
            child = parent;
        }
        // Only the root can need further changes here: a new root above a split, an empty tree, or
        // a chain of single-child roots.
        Node* root = loadRoot();
        if (sibling) {
            // The root split: a new root above the two halves.
            Node* top = newNode(kAttrRoot);
            root->attr = static_cast<std::uint16_t>(root->attr & ~kAttrRoot);
            markDirty(root);
            top->insertEntry(0, root->key(root->count - 1, k), k, root->recs[static_cast<std::size_t>(root->count) - 1],
                             root->offset);
            top->insertEntry(1, sibling->key(sibling->count - 1, k), k,
                             sibling->recs[static_cast<std::size_t>(sibling->count) - 1], sibling->offset);
            root_ = top->offset;
            rootChanged_ = true;
            return;
        }
        // The last entry is gone: the root becomes an empty leaf.
        if (!root->leaf() && root->count == 0) {
            // Every key is gone: the root becomes an empty leaf.
            root->attr = kAttrRoot | kAttrLeaf;
            root->left = root->right = kNoPage;
            root->children.clear();
            markDirty(root);
            return;
        }
        // A root with a single child hands the root over to it.
        while (!root->leaf() && root->count == 1) {
            Node* only = load(root->children[0]);
            if (only->left != kNoPage || only->right != kNoPage) break;
            only->attr = static_cast<std::uint16_t>(only->attr | kAttrRoot);
            markDirty(only);
            freePage(root);
            root_ = only->offset;
            rootChanged_ = true;
            root = only;
        }
    }

    // ---- verification ---------------------------------------------------------------------
    struct LevelLink {
        std::uint32_t offset, left, right;
    };

    // Checks, from the file itself, that each page is reached once; that only the root has the
    // root bit; that all leaves lie at one depth; that only the root leaf may be empty; that keys
    // rise strictly across all leaves; that each interior entry equals its child's last entry;
    // that level links chain left to right in tree order; and that the free list stays outside the
    // tree without a cycle.
    void verifyTree() {
        fileSize_ = file_.size();
        if (!validPage(root_)) damagedHeader("raiz da tag fora do arquivo (" + hex(root_) + ")");
        std::vector<std::vector<LevelLink>> levels;
        std::unordered_set<std::uint32_t> seen;
        std::string prevKey;
        std::uint32_t prevRec = 0;
        bool havePrev = false;
        int leafDepth = -1;
        std::string lastKey;
        std::uint32_t lastRec = 0;
        // Recursive walk returning the last (key, rec) of each subtree.
        auto walk = [&](auto& self, std::uint32_t offset, int depth, bool isRoot) -> void {
            if (depth > kMaxDepth) damaged(offset, "profundidade excessiva");
            if (offset == tagHeader_ || offset == tagHeader_ + kPageSize || !validPage(offset))
                damaged(offset, "página fora do arquivo");
            if (!seen.insert(offset).second) damaged(offset, "página alcançada duas vezes");
            std::uint8_t page[kPageSize];
            if (file_.readAt(offset, page, kPageSize) != kPageSize) damaged(offset, "página truncada");
            Node n;
            decodePage(page, offset, shape_, n, fileName_);
            if (n.root() != isRoot) damaged(offset, isRoot ? "raiz sem o atributo de raiz" : "atributo de raiz fora da raiz");
            if (levels.size() <= static_cast<std::size_t>(depth)) levels.resize(static_cast<std::size_t>(depth) + 1);
            levels[static_cast<std::size_t>(depth)].push_back({offset, n.left, n.right});
            const int k = shape_.length;
            if (n.leaf()) {
                if (leafDepth < 0) leafDepth = depth;
                if (depth != leafDepth) damaged(offset, "folhas em profundidades diferentes");
                if (n.count == 0 && !isRoot) damaged(offset, "folha vazia");
                for (int i = 0; i < n.count; ++i) {
                    std::string key(reinterpret_cast<const char*>(n.key(i, k)), static_cast<std::size_t>(k));
                    std::uint32_t rec = n.recs[static_cast<std::size_t>(i)];
                    // std::string comparison orders bytes as unsigned char, as memcmp and
                    // compareEntry do.
                    if (havePrev && (key < prevKey || (key == prevKey && rec <= prevRec)))
                        damaged(offset, "chaves fora de ordem");
                    prevKey = std::move(key);
                    prevRec = rec;
                    havePrev = true;
                }
                if (n.count > 0) {
                    lastKey = prevKey;
                    lastRec = prevRec;
                }
                return;
            }
            for (int i = 0; i < n.count; ++i) {
                self(self, n.children[static_cast<std::size_t>(i)], depth + 1, false);
                if (std::memcmp(lastKey.data(), n.key(i, k), static_cast<std::size_t>(k)) != 0 ||
                    lastRec != n.recs[static_cast<std::size_t>(i)])
                    damaged(offset, "chave do nó interno difere da última chave do filho");
            }
        };
        walk(walk, root_, 0, true);
        // The leftmost page at each depth has no left link, the rightmost no right link, and every
        // other page links to its neighbours in walk order.
        for (const auto& level : levels) {
            for (std::size_t i = 0; i < level.size(); ++i) {
                std::uint32_t wantLeft = i == 0 ? kNoPage : level[i - 1].offset;
                std::uint32_t wantRight = i + 1 == level.size() ? kNoPage : level[i + 1].offset;
                if (level[i].left != wantLeft) damaged(level[i].offset, "elo esquerdo não confere");
                if (level[i].right != wantRight) damaged(level[i].offset, "elo direito não confere");
            }
        }
        // The free list: pages inside the file, none of them in the tree, no cycle.
        std::uint8_t head[8];
        if (file_.readAt(0, head, 8) != 8) damagedHeader("cabeçalho truncado");
        std::uint32_t freeOffset = getLe32(head + 4);
        // seen already holds every tree page, so a free page that is also in the tree is caught,
        // as is a page met twice. An offset of 0 or kNoPage ends the list.
        for (std::size_t hops = 0; freeOffset != 0 && freeOffset != kNoPage; ++hops) {
            if (!validPage(freeOffset) || !seen.insert(freeOffset).second || hops > fileSize_ / kPageSize)
                damaged(freeOffset, "lista de páginas livres inválida");
            std::uint8_t b[4];
            if (file_.readAt(freeOffset, b, 4) != 4) damaged(freeOffset, "página livre truncada");
            freeOffset = getLe32(b);
        }
    }
};

}  // namespace

// Opens the existing file and reads its headers before returning, so header damage is reported
// here.
std::unique_ptr<CdxTag> CdxTag::open(const std::filesystem::path& file, bool exclusive, char padByte) {
    auto tag = std::make_unique<CdxFileTag>(file, exclusive, padByte);
    tag->openFile();
    return tag;
}

namespace {

// Pages of a new file, written front to back in large pieces.
class PageWriter {
public:
    // Pages must be asked for at consecutive offsets. Up to 1 MiB is gathered before each write,
    // and startAt leaves a gap by flushing first.
    explicit PageWriter(OsFile& file) : file_(file) { buffer_.reserve(kChunk); }
    std::uint8_t* page(std::uint32_t offset) {
        if (offset != next_) throw StoreError("internal: pages out of sequence");
        // The buffer never grows past kChunk, so pointers returned earlier stay valid until the
        // flush that precedes growth.
        if (buffer_.size() + kPageSize > kChunk) flush();
        buffer_.resize(buffer_.size() + kPageSize);
        next_ += kPageSize;
        return buffer_.data() + buffer_.size() - kPageSize;
    }
    void flush() {
        if (!buffer_.empty()) file_.writeAt(start_, buffer_.data(), buffer_.size());
        start_ += buffer_.size();
        buffer_.clear();
    }
    void startAt(std::uint32_t offset) {
        flush();
        start_ = next_ = offset;
    }

private:
    static constexpr std::size_t kChunk = 1u << 20;
    OsFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::uint32_t next_ = 0;
};

}  // namespace

// Flattens the entries into one key block and one record list, checking every key's length, then
// hands them on with default options.
std::unique_ptr<CdxTag> CdxTag::build(const std::filesystem::path& file, std::string_view tagName,
                                      std::string_view expression, int keyLength, char padByte,
                                      std::vector<KeyEntry> entries, bool exclusive) {
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        throw StoreError("Tamanho de chave inválido para a tag " + std::string(tagName) + ": " +
                         std::to_string(keyLength));
    const auto k = static_cast<std::size_t>(keyLength);
    std::vector<std::uint8_t> keys;
    std::vector<std::uint32_t> recnos;
    keys.reserve(entries.size() * k);
    recnos.reserve(entries.size());
    for (const KeyEntry& e : entries) {
        if (e.key.size() != k)
            throw StoreError("Chave de " + std::to_string(e.key.size()) + " bytes para a tag " + std::string(tagName) +
                             " de chaves de " + std::to_string(keyLength) + " bytes");
        keys.insert(keys.end(), e.key.begin(), e.key.end());
        recnos.push_back(e.recno);
    }
    // Frees the entries' strings before the sort needs its own memory.
    entries = {};
    return buildFromFlatKeys(file, tagName, expression, keyLength, padByte, std::move(keys), std::move(recnos),
                             exclusive);
}

std::unique_ptr<CdxTag> CdxTag::buildFromFlatKeys(const std::filesystem::path& file, std::string_view tagName,
                                                  std::string_view expression, int keyLength, char padByte,
                                                  std::vector<std::uint8_t> flat, std::vector<std::uint32_t> recnos,
                                                  bool exclusive, const TagOptions& options) {
    // Directory keys are 10 bytes, so an upper-cased name of 1 to 10 characters fits one.
    const std::string name = upperCase(tagName);
    if (name.empty() || name.size() > 10)
        throw StoreError("Nome de tag inválido (1 a 10 caracteres): '" + std::string(tagName) + "'");
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        throw StoreError("Tamanho de chave inválido para a tag " + name + ": " + std::to_string(keyLength));
    // The expression pool is 512 bytes, and each expression takes one zero byte more: 500 + 2
    // still fits.
    if (expression.empty() || expression.size() + options.forExpression.size() > 500)
        throw StoreError("Expressão de chave inválida para a tag " + name);
    const auto k = static_cast<std::size_t>(keyLength);
    if (flat.size() != recnos.size() * k)
        throw StoreError("Chaves e registros não conferem na tag " + name);

    // Sort by (key, record): the first 16 key bytes travel with the sort item, so most
    // comparisons never touch the strings (names share their first words often).
    struct Item {
        // The first 16 key bytes as two big-endian integers, so comparing integers orders them as
        // memcmp would. Bytes past a short key read as 0, which ties alike in all keys of the same
        // length.
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t rec;
        std::uint32_t index;
    };
    // Keys stay in one flat block (strings scattered over the heap would cost two cache misses
    // per key once the order is the sorted one); the items carry their first 16 bytes.
    const std::size_t count = recnos.size();
    std::vector<Item> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t high = 0, low = 0;
        const std::uint8_t* key = flat.data() + i * k;
        for (std::size_t b = 0; b < 8; ++b) high = (high << 8) | (b < k ? key[b] : 0);
        for (std::size_t b = 8; b < 16; ++b) low = (low << 8) | (b < k ? key[b] : 0);
        items.push_back({high, low, recnos[i], static_cast<std::uint32_t>(i)});
    }
    recnos = {};
    auto keyAt = [&](std::uint32_t index) { return flat.data() + static_cast<std::size_t>(index) * k; };
    const bool longKeys = k > 16;
    auto samePrefix = [](const Item& a, const Item& b) { return a.high == b.high && a.low == b.low; };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // Only keys longer than 16 bytes still need their remaining bytes compared.
        if (longKeys) {
            int c = std::memcmp(keyAt(a.index) + 16, keyAt(b.index) + 16, k - 16);
            if (c != 0) return c < 0;
        }
        return a.rec < b.rec;
    });
    // Exact duplicate (key, rec) pairs are kept once, since the tree holds each pair once.
    items.erase(std::unique(items.begin(), items.end(),
                            [&](const Item& a, const Item& b) {
                                return samePrefix(a, b) && a.rec == b.rec &&
                                       std::memcmp(keyAt(a.index), keyAt(b.index), k) == 0;
                            }),
                items.end());
    // After the sort, the first record of each value is the lowest record number.
    if (options.unique) {
        // One key per value, held by the first record that has it.
        items.erase(std::unique(items.begin(), items.end(),
                                [&](const Item& a, const Item& b) {
                                    return samePrefix(a, b) && std::memcmp(keyAt(a.index), keyAt(b.index), k) == 0;
                                }),
                    items.end());
    }

    OsFile out;
    out.create(file);
    PageWriter writer(out);
    std::uint8_t header[kHeaderSize];

    // The tag directory: its header and its one leaf naming the tag.
    writeHeader(header, kDirectoryRoot, 10, kOptionDirectory | kOptionCompound | kOptionCompact, "");
    // The directory header is written as two pages, 0 and 512, in order, since PageWriter takes
    // pages only in sequence.
    std::uint8_t* p = writer.page(0);
    std::memcpy(p, header, kPageSize);
    std::memcpy(writer.page(kPageSize), header + kPageSize, kPageSize);
    {
        Node dir;
        dir.attr = kAttrRoot | kAttrLeaf;
        std::string key = name;
        key.resize(10, ' ');
        // The directory's one entry gives the tag name, padded to 10 bytes, with the tag header's
        // offset as its record.
        dir.insertEntry(0, reinterpret_cast<const std::uint8_t*>(key.data()), 10, kTagHeader);
        encodePage(dir, KeyShape{10, ' '}, writer.page(kDirectoryRoot));
    }
    // The tag's header comes last, once its root is known; leave its pages for now.
    writer.startAt(kFirstTreePage);

    const KeyShape shape{keyLength, static_cast<std::uint8_t>(padByte)};
    std::uint32_t nextOffset = kFirstTreePage;

    // Level entries for the interior pages: the last (key, rec) of each page and its offset.
    std::vector<std::uint8_t> upKeys;
    std::vector<std::uint32_t> upRecs, upPages;

    // Leaves, filled as full as they go.
    Node leaf;
    leaf.attr = kAttrLeaf;
    std::uint32_t leafOffset = nextOffset;
    std::uint32_t prevLeaf = kNoPage;
    // Leaves are written contiguously, so the right link is simply the next page. A lone leaf
    // becomes the root. Each non-empty leaf passes its last entry and offset up to the first
    // interior level.
    auto emitLeaf = [&](bool more) {
        leaf.left = prevLeaf;
        leaf.right = more ? leafOffset + kPageSize : kNoPage;
        if (!more && prevLeaf == kNoPage) leaf.attr = kAttrRoot | kAttrLeaf;
        encodePage(leaf, shape, writer.page(leafOffset));
        if (leaf.count > 0) {
            upKeys.insert(upKeys.end(), leaf.keys.end() - keyLength, leaf.keys.end());
            upRecs.push_back(leaf.recs.back());
            upPages.push_back(leafOffset);
        }
        prevLeaf = leafOffset;
        leafOffset += kPageSize;
        leaf.count = 0;
        leaf.keys.clear();
        leaf.recs.clear();
    };
    // maxRec is the largest record on the current leaf, which sets the entry width of all its
    // entries.
    int used = 0;  // key bytes in the current leaf
    std::uint32_t maxRec = 0;
    const std::uint8_t* prevKey = nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
#if defined(__GNUC__)
        if (i + 16 < items.size()) __builtin_prefetch(keyAt(items[i + 16].index));
#endif
        const std::uint8_t* key = keyAt(items[i].index);
        std::uint32_t rec = items[i].rec;
        int trail = trailCount(key, shape);
        int dup = leaf.count > 0 ? commonPrefix(prevKey, key, keyLength - trail) : 0;
        std::uint32_t newMax = std::max(maxRec, rec);
        int entryBytes = leafEntryBytes(keyLength, newMax);
        // Counts the key bytes with this key, plus an entry of the current width for every entry.
        // With 3-byte entries, 40 keys of 6 stored bytes take 240 + 120 = 360 bytes, below the
        // fill limit of 439 (9/10 of 488).
        int need = used + keyLength - dup - trail + (leaf.count + 1) * entryBytes;
        // The first key of a new leaf shares no bytes, and only its own record sets the width.
        if (leaf.count > 0 && need > kBuildLeafFill) {
            emitLeaf(true);
            used = 0;
            maxRec = 0;
            dup = 0;
            newMax = rec;
        }
        used += keyLength - dup - trail;
        maxRec = newMax;
        leaf.insertEntry(leaf.count, key, keyLength, rec);
        prevKey = key;
    }
    emitLeaf(false);
    // With one leaf, the root is that leaf; otherwise the loop below replaces it.
    std::uint32_t root = prevLeaf;
    nextOffset = leafOffset;

    // Interior levels, bottom-up, until one page holds them all.
    const int capacity = interiorCapacity(keyLength) - (interiorCapacity(keyLength) >= 4 ? 1 : 0);
    while (upPages.size() > 1) {
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> recs, pages;
        keys.swap(upKeys);
        recs.swap(upRecs);
        pages.swap(upPages);
        const std::size_t n = pages.size();
        // Rounded up. Spreading 30 entries at capacity 26 gives 2 pages of 15 each.
        const std::size_t nodes = (n + static_cast<std::size_t>(capacity) - 1) / static_cast<std::size_t>(capacity);
        std::uint32_t first = nextOffset;
        for (std::size_t j = 0; j < nodes; ++j) {
            // Spread the entries evenly so the last page is not left nearly empty.
            std::size_t from = n * j / nodes, to = n * (j + 1) / nodes;
            Node inner;
            inner.attr = nodes == 1 ? kAttrRoot : 0;
            inner.left = j == 0 ? kNoPage : first + static_cast<std::uint32_t>(j - 1) * kPageSize;
            inner.right = j + 1 == nodes ? kNoPage : first + static_cast<std::uint32_t>(j + 1) * kPageSize;
            for (std::size_t e = from; e < to; ++e)
                inner.insertEntry(inner.count, keys.data() + e * k, keyLength, recs[e], pages[e]);
            std::uint32_t offset = first + static_cast<std::uint32_t>(j) * kPageSize;
            encodePage(inner, shape, writer.page(offset));
            // Each page's last entry goes up to the next level, until one page remains as the
            // root.
            upKeys.insert(upKeys.end(), keys.data() + (to - 1) * k, keys.data() + to * k);
            upRecs.push_back(recs[to - 1]);
            upPages.push_back(offset);
        }
        nextOffset = first + static_cast<std::uint32_t>(nodes) * kPageSize;
        root = upPages.back();
    }
    // Tree pages go out first. The tag header, at 0x600, lies before them and is written directly
    // once the root is known.
    writer.flush();

    std::uint8_t tagOptions = kOptionCompound | kOptionCompact;
    if (options.unique) tagOptions |= kOptionUnique;
    if (!options.forExpression.empty()) tagOptions |= kOptionFor;
    writeHeader(header, root, keyLength, tagOptions, expression, options.forExpression, options.descending);
    out.writeAt(kTagHeader, header, kHeaderSize);
    out.close();

    // Reopens the file just written through the normal read path, so its headers are read back as
    // any opened file's.
    auto tag = std::make_unique<CdxFileTag>(file, exclusive, padByte);
    tag->openFile();
    return tag;
}

}  // namespace store
