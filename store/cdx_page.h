#pragma once
// Pages of a compact CDX file: decoding and encoding of interior and leaf (exterior) nodes.
// Internal to the store; CdxTag is the interface the rest of the program uses.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "store/field_codec.h"

namespace store::cdx {

constexpr int kPageSize = 512;
constexpr int kHeaderSize = 1024;
constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;
constexpr int kLeafSpace = 488;  // bytes for entries and key bytes in a leaf
constexpr std::uint16_t kAttrRoot = 0x01;
constexpr std::uint16_t kAttrLeaf = 0x02;
constexpr int kMaxKeyLength = 240;
constexpr std::uint64_t kLockOffset = 0x7FFFFFFEu;

inline int interiorCapacity(int keyLength) { return 500 / (keyLength + 8); }

// Bits needed to write v (6 -> 3, 8 -> 4, 240 -> 8).
inline int bitsFor(std::uint32_t v) {
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// Bytes per leaf entry for keys of length k when the largest record number is maxRec:
// duplicate and trailing counts get bitsFor(k) bits each, the record the rest of 3 or more bytes.
inline int leafEntryBytes(int keyLength, std::uint32_t maxRec) {
    int countBits = bitsFor(static_cast<std::uint32_t>(keyLength));
    int n = 3;
    while (8 * n - 2 * countBits < 32 && (maxRec >> (8 * n - 2 * countBits)) != 0) ++n;
    return n;
}

struct Node {
    std::uint32_t offset = 0;
    std::uint16_t attr = 0;
    std::uint32_t left = kNoPage;
    std::uint32_t right = kNoPage;
    int count = 0;
    std::vector<std::uint8_t> keys;        // count * keyLength bytes
    std::vector<std::uint32_t> recs;       // record number of each key
    std::vector<std::uint32_t> children;   // interior: child page of each entry
    // Leaf: the duplicate and trailing counts each key is written with, kept so that writing a
    // page again does not count them again. Empty (or short) when not known.
    std::vector<std::uint8_t> dups;
    std::vector<std::uint8_t> trails;

    bool leaf() const { return (attr & kAttrLeaf) != 0; }
    bool root() const { return (attr & kAttrRoot) != 0; }
    const std::uint8_t* key(int i, int keyLength) const {
        return keys.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(keyLength);
    }
    std::uint8_t* key(int i, int keyLength) {
        return keys.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(keyLength);
    }
    std::size_t memoryBytes() const { return sizeof(Node) + keys.capacity() + 8 * recs.capacity(); }
    bool compressionKnown() const {
        return dups.size() == static_cast<std::size_t>(count) && trails.size() == static_cast<std::size_t>(count);
    }
    void forgetCompression() {
        dups.clear();
        trails.clear();
    }

    // These forget the counts of a leaf; leafInsert/leafErase keep them.
    void insertEntry(int at, const std::uint8_t* key, int keyLength, std::uint32_t rec, std::uint32_t child = 0);
    void eraseEntry(int at, int keyLength);
    // Moves entries [from, count) to the end of other.
    void moveTail(int from, Node& other, int keyLength);
};

// Shape of the keys of one tag.
struct KeyShape {
    int length = 0;
    std::uint8_t pad = ' ';
};

// Pad bytes at the end of a key. Eight bytes at a time: encoding a page counts these for
// every key, on every change.
inline int trailCount(const std::uint8_t* key, const KeyShape& shape) {
    const int k = shape.length;
    const std::uint64_t pattern = 0x0101010101010101ull * shape.pad;
    int t = 0;
    while (std::endian::native == std::endian::little && t + 8 <= k) {
        std::uint64_t word;
        std::memcpy(&word, key + k - t - 8, 8);
        std::uint64_t diff = word ^ pattern;
        // The last byte of the key is the word's most significant byte (little-endian load).
        if (diff) return t + (std::countl_zero(diff) >> 3);
        t += 8;
    }
    while (t < k && key[k - 1 - t] == shape.pad) ++t;
    return t;
}

// Leading bytes a and b share, at most limit.
inline int commonPrefix(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int d = 0;
    while (std::endian::native == std::endian::little && d + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + d, 8);
        std::memcpy(&y, b + d, 8);
        if (std::uint64_t diff = x ^ y) return d + (std::countr_zero(diff) >> 3);
        d += 8;
    }
    while (d < limit && a[d] == b[d]) ++d;
    return d;
}

// Bytes a leaf takes from its 488 (entries plus key bytes).
int leafBytes(const Node& node, const KeyShape& shape);
// Counts the duplicate and trailing bytes of every key of a leaf when they are not known.
void ensureCompression(Node& node, const KeyShape& shape);
// Puts (key, rec) at pos of a leaf / takes entry pos out; only the neighbour's count changes.
void leafInsert(Node& node, int pos, const std::uint8_t* key, std::uint32_t rec, const KeyShape& shape);
void leafErase(Node& node, int pos, const KeyShape& shape);

// Reads a page. Throws DamagedFileError (naming file and offset) when the page cannot be a
// node of this tag: counts, bit widths or key bytes outside the page, keys out of order.
void decodePage(const std::uint8_t* page, std::uint32_t offset, const KeyShape& shape, Node& out,
                const std::string& fileName);

// Writes a node into a 512-byte page. Throws StoreError when a leaf does not fit (a fault of
// ours, caught before the page reaches the disk).
void encodePage(const Node& node, const KeyShape& shape, std::uint8_t* page);

using codec::getBe32;
using codec::getLe16;
using codec::getLe32;
using codec::putBe32;
using codec::putLe16;
using codec::putLe32;

// (key, rec) order of a tag: bytes as unsigned, then record number.
inline int compareEntry(const std::uint8_t* a, std::uint32_t ra, const std::uint8_t* b, std::uint32_t rb,
                        int keyLength) {
    int c = std::memcmp(a, b, static_cast<std::size_t>(keyLength));
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace store::cdx
