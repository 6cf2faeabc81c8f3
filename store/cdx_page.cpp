/*
 * Converts index pages of kPageSize bytes to and from Node and edits nodes in memory. Interior
 * pages hold fixed entries of key, big-endian record and big-endian child page. Leaf pages hold
 * bit-packed entries of record, duplicate count and trailing count, with each key's remaining
 * bytes stored from the page end downward. A leaf's dups and trails cache those counts: leafInsert
 * and leafErase keep them current, while insertEntry, eraseEntry and a general moveTail drop them
 * so that encodePage or leafBytes counts them again. decodePage checks every page and throws
 * DamagedFileError naming the file and the page offset.
 */
#include "store/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "store/errors.h"

namespace store::cdx {

// Keys lie back to back, key i at byte i*keyLength; the entry goes in before the one now at
// position at, and interior nodes also shift their children.
void Node::insertEntry(int at, const std::uint8_t* key, int keyLength, std::uint32_t rec, std::uint32_t child) {
    auto k = static_cast<std::size_t>(keyLength);
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(at) * k), key, key + k);
    recs.insert(recs.begin() + at, rec);
    if (!leaf()) children.insert(children.begin() + at, child);
    ++count;
    // The counts of the new key and its successor would be stale, so the cache is dropped instead
    // of patched.
    forgetCompression();
}

void Node::eraseEntry(int at, int keyLength) {
    auto k = static_cast<std::size_t>(keyLength);
    auto begin = keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(at) * k);
    keys.erase(begin, begin + static_cast<std::ptrdiff_t>(k));
    recs.erase(recs.begin() + at);
    if (!leaf()) children.erase(children.begin() + at);
    --count;
    forgetCompression();
}

// Moves entries from..count-1 to the end of other; with count 10 and from 6, other gains 4 entries
// and this node keeps 6.
void Node::moveTail(int from, Node& other, int keyLength) {
    // Counts travel along when the other page is new; its first key then repeats nothing.
    bool keep = leaf() && compressionKnown() && other.count == 0 && from < count;
    // The cached counts can move along only when other is empty, since a first key has no
    // predecessor on its page; any other case drops both caches.
    if (keep) {
        other.dups.assign(dups.begin() + from, dups.end());
        other.trails.assign(trails.begin() + from, trails.end());
        // The moved first key's predecessor stays on this page, so its duplicate count restarts at
        // 0.
        other.dups[0] = 0;
        dups.resize(static_cast<std::size_t>(from));
        trails.resize(static_cast<std::size_t>(from));
    } else {
        forgetCompression();
        other.forgetCompression();
    }
    auto k = static_cast<std::size_t>(keyLength);
    auto begin = keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(from) * k);
    other.keys.insert(other.keys.end(), begin, keys.end());
    keys.erase(begin, keys.end());
    other.recs.insert(other.recs.end(), recs.begin() + from, recs.end());
    recs.erase(recs.begin() + from, recs.end());
    if (!leaf()) {
        other.children.insert(other.children.end(), children.begin() + from, children.end());
        children.erase(children.begin() + from, children.end());
    }
    other.count += count - from;
    count = from;
}

namespace {

// Leading bytes key shares with prev, never reaching into key's own trailing pad.
int dupCount(const std::uint8_t* prev, const std::uint8_t* key, int limit) { return commonPrefix(prev, key, limit); }

// Duplicate and trailing counts of every key of a leaf.
void countCompression(const Node& node, const KeyShape& shape, std::vector<std::uint8_t>& dups,
                      std::vector<std::uint8_t>& trails) {
    // The trailing count is found first so that the shared prefix stops before the pad: with k 10
    // and trail 3, dup is at most 7.
    const int k = shape.length;
    dups.resize(static_cast<std::size_t>(node.count));
    trails.resize(static_cast<std::size_t>(node.count));
    for (int i = 0; i < node.count; ++i) {
        const std::uint8_t* key = node.key(i, k);
        int trail = trailCount(key, shape);
        trails[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(trail);
        // Because keys are contiguous, key - k is the previous key.
        dups[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i == 0 ? 0 : dupCount(key - k, key, k - trail));
    }
}

[[noreturn]] void damaged(const std::string& fileName, std::uint32_t offset, const char* why) {
    char where[32];
    // The offset is printed in hex, so offset 1024 reads 0x400.
    std::snprintf(where, sizeof where, "0x%X", offset);
    throw DamagedFileError("Índice danificado '" + fileName + "': página " + where + ": " + why);
}

}  // namespace

// Gives the bytes a leaf's entries and stored key bytes take: each entry's width depends on k and
// the largest record number, and each key adds k - dup - trail bytes.
int leafBytes(const Node& node, const KeyShape& shape) {
    const int k = shape.length;
    std::uint32_t maxRec = 0;
    for (std::uint32_t r : node.recs) maxRec = std::max(maxRec, r);
    int total = node.count * leafEntryBytes(k, maxRec);
    // The cached counts are used when present; otherwise they are counted again without being
    // stored, since the node is const here.
    if (node.compressionKnown()) {
        for (int i = 0; i < node.count; ++i)
            total += k - node.dups[static_cast<std::size_t>(i)] - node.trails[static_cast<std::size_t>(i)];
        return total;
    }
    for (int i = 0; i < node.count; ++i) {
        const std::uint8_t* key = node.key(i, k);
        int trail = trailCount(key, shape);
        int dup = i == 0 ? 0 : dupCount(node.key(i - 1, k), key, k - trail);
        total += k - dup - trail;
    }
    return total;
}

void ensureCompression(Node& node, const KeyShape& shape) {
    // Leaf edits need the counts of every key, so they are filled once before the first change.
    if (!node.compressionKnown()) countCompression(node, shape, node.dups, node.trails);
}

void leafInsert(Node& node, int pos, const std::uint8_t* key, std::uint32_t rec, const KeyShape& shape) {
    ensureCompression(node, shape);
    const int k = shape.length;
    const auto kk = static_cast<std::size_t>(k);
    node.keys.insert(node.keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(pos) * kk), key, key + kk);
    node.recs.insert(node.recs.begin() + pos, rec);
    ++node.count;
    int trail = trailCount(key, shape);
    // A key at position 0 has no predecessor and shares nothing.
    int dup = pos > 0 ? dupCount(node.key(pos - 1, k), node.key(pos, k), k - trail) : 0;
    node.dups.insert(node.dups.begin() + pos, static_cast<std::uint8_t>(dup));
    node.trails.insert(node.trails.begin() + pos, static_cast<std::uint8_t>(trail));
    // The following key now has the inserted key before it, so its duplicate count is counted
    // again; its trailing count does not change.
    if (pos + 1 < node.count) {
        auto next = static_cast<std::size_t>(pos) + 1;
        node.dups[next] = static_cast<std::uint8_t>(
            dupCount(node.key(pos, k), node.key(pos + 1, k), k - node.trails[next]));
    }
}

void leafErase(Node& node, int pos, const KeyShape& shape) {
    ensureCompression(node, shape);
    const int k = shape.length;
    const auto kk = static_cast<std::size_t>(k);
    auto begin = node.keys.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(pos) * kk);
    node.keys.erase(begin, begin + static_cast<std::ptrdiff_t>(kk));
    node.recs.erase(node.recs.begin() + pos);
    node.dups.erase(node.dups.begin() + pos);
    node.trails.erase(node.trails.begin() + pos);
    --node.count;
    // The key that slides into pos has a new predecessor, or none at the front, so its duplicate
    // count is counted again.
    if (pos < node.count) {
        auto at = static_cast<std::size_t>(pos);
        node.dups[at] = static_cast<std::uint8_t>(
            pos == 0 ? 0 : dupCount(node.key(pos - 1, k), node.key(pos, k), k - node.trails[at]));
    }
}

void decodePage(const std::uint8_t* page, std::uint32_t offset, const KeyShape& shape, Node& out,
                const std::string& fileName) {
    const int k = shape.length;
    out.offset = offset;
    // The header is little-endian: attributes at 0, key count at 2, left and right page links at 4
    // and 8.
    out.attr = getLe16(page);
    out.count = getLe16(page + 2);
    out.left = getLe32(page + 4);
    out.right = getLe32(page + 8);
    out.keys.clear();
    out.recs.clear();
    out.children.clear();
    out.forgetCompression();
    // Attribute values above 3 are refused before any entry is read.
    if (out.attr > 3) damaged(fileName, offset, "atributos inválidos");
    const int n = out.count;
    // Room for a few more keys, so that the change that loaded the page does not reallocate.
    out.keys.reserve(static_cast<std::size_t>(n + 4) * static_cast<std::size_t>(k));
    out.recs.reserve(static_cast<std::size_t>(n) + 4);
    out.keys.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(k));
    out.recs.resize(static_cast<std::size_t>(n));

    if (!out.leaf()) {
        // An interior page with no keys or more keys than interiorCapacity(k) is damaged.
        if (n == 0 || n > interiorCapacity(k)) damaged(fileName, offset, "número de chaves inválido");
        out.children.resize(static_cast<std::size_t>(n));
        const std::uint8_t* p = page + 12;
        for (int i = 0; i < n; ++i) {
            std::memcpy(out.key(i, k), p, static_cast<std::size_t>(k));
            out.recs[static_cast<std::size_t>(i)] = getBe32(p + k);
            out.children[static_cast<std::size_t>(i)] = getBe32(p + k + 4);
            // Each interior entry takes k + 8 bytes: with k 10 the entries step 18 bytes apart.
            p += k + 8;
            // Entries must be strictly ascending by compareEntry over key and record; equal or
            // falling entries mean damage.
            if (i > 0 && compareEntry(out.key(i - 1, k), out.recs[static_cast<std::size_t>(i) - 1], out.key(i, k),
                                      out.recs[static_cast<std::size_t>(i)], k) >= 0)
                damaged(fileName, offset, "chaves fora de ordem");
        }
        return;
    }

    if (n == 0) return;
    // The leaf's bit widths are at bytes 20 to 22 and its entry size in bytes at 23.
    const int recBits = page[20];
    const int dupBits = page[21];
    const int trailBits = page[22];
    const int entryBytes = page[23];
    // The three widths must fill the entry exactly: a 3-byte entry could be 16 record bits plus 4
    // duplicate and 4 trailing bits.
    if (entryBytes < 1 || entryBytes > 8 || recBits + dupBits + trailBits != 8 * entryBytes || recBits > 32 ||
        dupBits > 16 || trailBits > 16)
        damaged(fileName, offset, "larguras de bits inválidas");
    const int entriesEnd = 24 + n * entryBytes;
    if (entriesEnd > kPageSize) damaged(fileName, offset, "número de chaves inválido");
    const std::uint64_t recMask = recBits == 32 ? 0xFFFFFFFFull : ((1ull << recBits) - 1);
    const std::uint64_t dupMask = (1ull << dupBits) - 1;
    const std::uint64_t trailMask = (1ull << trailBits) - 1;
    out.dups.resize(static_cast<std::size_t>(n));
    out.trails.resize(static_cast<std::size_t>(n));
    int pos = kPageSize;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* e = page + 24 + i * entryBytes;
        std::uint64_t v = 0;
        // Entries are little-endian and v starts at zero, so only the low entryBytes bytes are
        // filled, by memcpy on a little-endian host or by the loop elsewhere.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&v, e, static_cast<std::size_t>(entryBytes));
        else
            for (int b = entryBytes - 1; b >= 0; --b) v = (v << 8) | e[b];
        auto rec = static_cast<std::uint32_t>(v & recMask);
        int dup = static_cast<int>((v >> recBits) & dupMask);
        int trail = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
        // The first key's stored duplicate count is ignored and taken as 0.
        if (i == 0) dup = 0;
        // Each count must fit the key: trail at most k, and dup plus trail at most k.
        if (trail > k || dup > k - trail) damaged(fileName, offset, "contagens de compressão inválidas");
        int fresh = k - dup - trail;
        // Remaining key bytes are taken from the page end downward: with k 10, dup 4 and trail 2,
        // four bytes are read and pos drops by 4.
        pos -= fresh;
        // Key bytes that would reach into the entry area mean damage.
        if (pos < entriesEnd) damaged(fileName, offset, "bytes de chave fora da página");
        std::uint8_t* key = out.key(i, k);
        // The shared prefix is copied from the key decoded just before.
        if (dup) std::memcpy(key, key - k, static_cast<std::size_t>(dup));
        std::memcpy(key + dup, page + pos, static_cast<std::size_t>(fresh));
        // The trailing bytes are rebuilt with the key shape's pad byte.
        std::memset(key + dup + fresh, shape.pad, static_cast<std::size_t>(trail));
        out.recs[static_cast<std::size_t>(i)] = rec;
        // Written again as read: valid counts, whatever packing the writer chose.
        out.dups[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(dup);
        out.trails[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(trail);
        if (i > 0 && compareEntry(key - k, out.recs[static_cast<std::size_t>(i) - 1], key, rec, k) >= 0)
            damaged(fileName, offset, "chaves fora de ordem");
    }
}

void encodePage(const Node& node, const KeyShape& shape, std::uint8_t* page) {
    const int k = shape.length;
    // The page is zeroed first, so unused bytes and the fields an interior page never sets are
    // written as 0.
    std::memset(page, 0, kPageSize);
    putLe16(page, node.attr);
    putLe16(page + 2, static_cast<std::uint16_t>(node.count));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    if (!node.leaf()) {
        std::uint8_t* p = page + 12;
        for (int i = 0; i < node.count; ++i) {
            std::memcpy(p, node.key(i, k), static_cast<std::size_t>(k));
            putBe32(p + k, node.recs[static_cast<std::size_t>(i)]);
            putBe32(p + k + 4, node.children[static_cast<std::size_t>(i)]);
            p += k + 8;
        }
        return;
    }
    std::uint32_t maxRec = 0;
    for (std::uint32_t r : node.recs) maxRec = std::max(maxRec, r);
    // The entry width follows from k and the largest record number on the page.
    const int entryBytes = leafEntryBytes(k, maxRec);
    // Duplicate and trailing counts get the same width, bitsFor(k); the record field takes the
    // remaining bits.
    const int countBits = bitsFor(static_cast<std::uint32_t>(k));
    const int recBits = 8 * entryBytes - 2 * countBits;
    const std::uint32_t recMask = recBits >= 32 ? 0xFFFFFFFFu : ((1u << recBits) - 1);
    // The record mask goes at 14 and the duplicate and trailing masks at 18 and 19; with countBits
    // 4 both masks are 0x0F.
    putLe32(page + 14, recMask);
    page[18] = static_cast<std::uint8_t>((1u << countBits) - 1);
    page[19] = static_cast<std::uint8_t>((1u << countBits) - 1);
    page[20] = static_cast<std::uint8_t>(recBits);
    page[21] = static_cast<std::uint8_t>(countBits);
    page[22] = static_cast<std::uint8_t>(countBits);
    page[23] = static_cast<std::uint8_t>(entryBytes);
    // Entries first, each stored as one 8-byte word where the page has room for it (the bytes
    // past the entry are zero and are overwritten by the next entry or the key bytes written
    // after this loop); key bytes second, from the end of the page down.
    const bool known = node.compressionKnown();
    // The scratch vectors are kept per thread and reused across calls, so an uncached leaf is
    // counted without allocating on every call.
    thread_local std::vector<std::uint8_t> countedDups, countedTrails;
    if (!known) countCompression(node, shape, countedDups, countedTrails);
    const std::uint8_t* dups = known ? node.dups.data() : countedDups.data();
    const std::uint8_t* trails = known ? node.trails.data() : countedTrails.data();
    const int n = node.count;
    if (24 + n * entryBytes > kPageSize) throw StoreError("internal: CDX leaf overflows its page");
    std::uint8_t* e = page + 24;
    for (int i = 0; i < n; ++i, e += entryBytes) {
        // The first entry is written with a duplicate count of 0 whatever is cached.
        const int dup = i == 0 ? 0 : dups[i];
        std::uint64_t v = static_cast<std::uint64_t>(node.recs[static_cast<std::size_t>(i)]) |
                          (static_cast<std::uint64_t>(dup) << recBits) |
                          (static_cast<std::uint64_t>(trails[i]) << (recBits + countBits));
        if constexpr (std::endian::native == std::endian::little) {
            // The 8-byte store is used only while it stays inside the page; the last entries near
            // the end are written with their exact width.
            if (e + 8 <= page + kPageSize)
                std::memcpy(e, &v, 8);
            else
                std::memcpy(e, &v, static_cast<std::size_t>(entryBytes));
        } else {
            for (int b = 0; b < entryBytes; ++b) e[b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    int pos = kPageSize;
    const std::uint8_t* key = node.keys.data();
    for (int i = 0; i < n; ++i, key += k) {
        const int dup = i == 0 ? 0 : dups[i];
        const int fresh = k - dup - trails[i];
        pos -= fresh;
        // Key bytes must not run down into the entries; reaching them throws instead of
        // overwriting.
        if (pos < 24 + n * entryBytes) throw StoreError("internal: CDX leaf overflows its page");
        std::memcpy(page + pos, key + dup, static_cast<std::size_t>(fresh));
    }
    // The free bytes between the entries and the key bytes are recorded at offset 12.
    const int free = pos - 24 - node.count * entryBytes;
    if (free < 0) throw StoreError("internal: CDX leaf overflows its page");
    putLe16(page + 12, static_cast<std::uint16_t>(free));
}

}  // namespace store::cdx
