#pragma once
// One index tag in its own CDX file (FoxPro compact index, 512-byte pages), beside its table.
// Keys are raw bytes compared with memcmp; equal keys are ordered by record number.
// Deleted records keep their keys, as in FoxPro: the table hides them when walking.
//
// Sharing: every change takes the CDX write lock (1 byte at 0x7FFFFFFE of the CDX file) for
// the whole change and increments the big-endian change counter at offset 8; reads take it
// shared and drop cached pages whenever the counter moved.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct KeyEntry {
    std::string key;  // exactly keyLength() bytes
    std::uint32_t recno = 0;
};

// What a tag keeps beside its key expression; rebuilding a tag keeps these.
struct TagOptions {
    std::string forExpression;  // empty: every record has a key
    bool unique = false;        // one key per value, held by the first record with it
    bool descending = false;    // walked backwards (pages stay in ascending order)
};

class CdxTag {
public:
    // Opens an existing single-tag file. padByte is the pad of the key type (blank for
    // character keys, 0x00 otherwise) used to decode trailing compression.
    // Throws DamagedFileError for a file that is not a sound CDX, LockedError when an
    // exclusive open is refused.
    static std::unique_ptr<CdxTag> open(const std::filesystem::path& file, bool exclusive, char padByte);

    // Writes a new file holding one tag built from entries (in any order), replacing the file.
    static std::unique_ptr<CdxTag> build(const std::filesystem::path& file, std::string_view tagName,
                                         std::string_view expression, int keyLength, char padByte,
                                         std::vector<KeyEntry> entries, bool exclusive = false);
    // The same from keys laid end to end (keys.size() == recnos.size() * keyLength), without a
    // string per key: what building a tag over a large table should use.
    static std::unique_ptr<CdxTag> buildFromFlatKeys(const std::filesystem::path& file, std::string_view tagName,
                                                     std::string_view expression, int keyLength, char padByte,
                                                     std::vector<std::uint8_t> keys,
                                                     std::vector<std::uint32_t> recnos, bool exclusive = false,
                                                     const TagOptions& options = {});

    virtual ~CdxTag() = default;

    virtual const std::filesystem::path& path() const = 0;
    virtual const std::string& tagName() const = 0;         // upper case, as in the tag directory
    virtual const std::string& expressionText() const = 0;  // as stored in the header's pool
    virtual const std::string& forExpressionText() const = 0;  // empty when none
    virtual int keyLength() const = 0;
    virtual bool descending() const = 0;
    virtual bool unique() const = 0;

    // Changes. key is exactly keyLength() bytes.
    virtual void insert(std::string_view key, std::uint32_t recno) = 0;
    // Throws DamagedFileError when the entry is not in the tag.
    virtual void remove(std::string_view key, std::uint32_t recno) = 0;

    // Reads. Each fills out and returns true, or returns false past either end.
    // A key shorter than keyLength() compares as a prefix (xBase SEEK with EXACT off).
    virtual bool first(KeyEntry& out) = 0;
    virtual bool last(KeyEntry& out) = 0;
    // First entry >= (key, recno).
    virtual bool seek(std::string_view key, std::uint32_t recno, KeyEntry& out) = 0;
    // The entry after / before `at` (which need not still be in the tag).
    virtual bool next(KeyEntry& at) = 0;
    virtual bool prior(KeyEntry& at) = 0;

    // Walks every page: sibling links, parent keys, order. Throws DamagedFileError.
    virtual void verify() = 0;
    virtual std::vector<KeyEntry> entries() = 0;
};

}  // namespace store
