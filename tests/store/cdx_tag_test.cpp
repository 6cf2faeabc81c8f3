// Single-tag compact CDX files: the bytes FoxPro-kind engines expect, changes checked against a
// model, sharing between opens, and damaged files refused without a byte written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cstdio>

#include <stdlib.h>

#include "store/cdx_tag.h"
#include "store/errors.h"
#include "store/whole_file.h"

namespace fs = std::filesystem;
using store::CdxTag;
using store::KeyEntry;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cdxtest-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void writeAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void put(std::string& image, std::size_t offset, std::initializer_list<int> bytes) {
    for (int b : bytes) image[offset++] = static_cast<char>(b);
}

void put(std::string& image, std::size_t offset, const std::string& bytes) { image.replace(offset, bytes.size(), bytes); }

std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8) |
           (static_cast<std::uint8_t>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24);
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
           (static_cast<std::uint8_t>(s[at + 1]) << 16) | (static_cast<std::uint8_t>(s[at + 2]) << 8) |
           static_cast<std::uint8_t>(s[at + 3]);
}

// Levels of the tree in a file, counted down the leftmost children.
int treeDepth(const std::string& bytes, int keyLength) {
    std::size_t page = le32(bytes, 0x600);
    int depth = 1;
    while ((static_cast<std::uint8_t>(bytes[page]) & 0x02) == 0) {
        page = be32(bytes, page + 12 + static_cast<std::size_t>(keyLength) + 4);
        ++depth;
    }
    return depth;
}

using Model = std::set<std::pair<std::string, std::uint32_t>>;

std::vector<std::pair<std::string, std::uint32_t>> walkForward(CdxTag& tag) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    KeyEntry e;
    for (bool ok = tag.first(e); ok; ok = tag.next(e)) out.emplace_back(e.key, e.recno);
    return out;
}

std::vector<std::pair<std::string, std::uint32_t>> walkBackward(CdxTag& tag) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    KeyEntry e;
    for (bool ok = tag.last(e); ok; ok = tag.prior(e)) out.emplace_back(e.key, e.recno);
    std::reverse(out.begin(), out.end());
    return out;
}

// The file of the format notes' worked example: CODIGO.cdx over 000003, 000001, 000002 (deleted), 000001.
std::string workedExampleImage() {
    std::string f(0xC00, '\0');
    put(f, 0x000, {0x00, 0x04, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0x00, 0xe0, 0x01});
    put(f, 0x1FA, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00});
    put(f, 0x400, {0x03, 0x00, 0x01, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0x01, 0xff, 0xff});
    put(f, 0x410, {0x00, 0x00, 0x0f, 0x0f, 0x10, 0x04, 0x04, 0x03, 0x00, 0x06, 0x40});
    put(f, 0x5FA, std::string("CODIGO"));
    put(f, 0x600, {0x00, 0x0a, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x00, 0x60, 0x01});
    put(f, 0x7F8, {0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00});
    put(f, 0x800, std::string("CODIGO"));
    put(f, 0xA00, {0x03, 0x00, 0x04, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xd4, 0x01, 0xff, 0xff});
    put(f, 0xA10, {0x03, 0x00, 0x07, 0x07, 0x12, 0x03, 0x03, 0x03});
    put(f, 0xA18, {0x02, 0x00, 0x00, 0x04, 0x00, 0x18, 0x03, 0x00, 0x14, 0x01, 0x00, 0x14});
    put(f, 0xBF8, {0x33, 0x32, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31});
    return f;
}

TEST(CdxWorkedExample, BuildWritesTheNotesBytes) {
    TempDir dir;
    fs::path file = dir.path / "CODIGO.cdx";
    std::vector<KeyEntry> entries = {{"000003", 1}, {"000001", 2}, {"000002", 3}, {"000001", 4}};
    CdxTag::build(file, "codigo", "CODIGO", 6, ' ', entries, true);
    std::string got = store::readWholeFile(file);
    std::string want = workedExampleImage();
    ASSERT_EQ(got.size(), want.size());
    // Byte 504-505 of the directory header (where its empty FOR text would start) is not fixed
    // by the notes; every other byte is.
    got[0x1F8] = want[0x1F8] = 0;
    got[0x1F9] = want[0x1F9] = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(static_cast<int>(static_cast<std::uint8_t>(got[i])), static_cast<int>(static_cast<std::uint8_t>(want[i])))
            << "byte 0x" << std::hex << i;

    // Keys laid end to end build the same file.
    fs::path flatFile = dir.path / "CODIGO2.cdx";
    std::string flat = "000003000001000002000001";
    CdxTag::buildFromFlatKeys(flatFile, "codigo", "CODIGO", 6, ' ', std::vector<std::uint8_t>(flat.begin(), flat.end()),
                              {1, 2, 3, 4}, true);
    EXPECT_EQ(store::readWholeFile(flatFile), store::readWholeFile(file));
    EXPECT_THROW(CdxTag::buildFromFlatKeys(flatFile, "X", "X", 6, ' ', std::vector<std::uint8_t>(7, '0'), {1}),
                 store::StoreError);
}

TEST(CdxWorkedExample, DecodesTheNotesFile) {
    TempDir dir;
    fs::path file = dir.path / "CODIGO.cdx";
    writeAll(file, workedExampleImage());
    auto tag = CdxTag::open(file, false, ' ');
    EXPECT_EQ(tag->tagName(), "CODIGO");
    EXPECT_EQ(tag->expressionText(), "CODIGO");
    EXPECT_EQ(tag->forExpressionText(), "");
    EXPECT_EQ(tag->keyLength(), 6);
    EXPECT_FALSE(tag->descending());
    using E = std::pair<std::string, std::uint32_t>;
    std::vector<E> want = {{"000001", 2}, {"000001", 4}, {"000002", 3}, {"000003", 1}};
    EXPECT_EQ(walkForward(*tag), want);
    EXPECT_EQ(walkBackward(*tag), want);
    tag->verify();

    KeyEntry e;
    ASSERT_TRUE(tag->seek("000002", 0, e));
    EXPECT_EQ(e.recno, 3u);
    ASSERT_TRUE(tag->seek("00000", 0, e));  // a shorter key seeks by prefix
    EXPECT_EQ(e.recno, 2u);
    ASSERT_TRUE(tag->seek("000001", 3, e));  // (key, record) order
    EXPECT_EQ(e.recno, 4u);
    EXPECT_FALSE(tag->seek("000004", 0, e));
    e = {"000001", 3};  // next/prior of an entry that is not in the tag
    ASSERT_TRUE(tag->next(e));
    EXPECT_EQ(e.recno, 4u);
    e = {"000001", 3};
    ASSERT_TRUE(tag->prior(e));
    EXPECT_EQ(e.recno, 2u);
}

// A second reader, written in Python straight from the format notes, walks files we changed
// key by key (several levels, 4-byte entries, character and zero-padded keys) and must list
// exactly the model's entries.
TEST(CdxSecondReader, AgreesAfterRandomChanges) {
    struct Case {
        int keyLength;
        char pad;
        const char* padHex;
    } cases[] = {{30, ' ', "20"}, {8, '\0', "00"}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        fs::path file = dir.path / "R.cdx";
        std::mt19937 rng(99);
        auto randomKey = [&] {
            std::string k(static_cast<std::size_t>(c.keyLength), c.pad);
            int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.keyLength));
            for (int i = 0; i < len; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>('0' + rng() % 4);
            return k;
        };
        Model model;
        std::vector<KeyEntry> initial;
        for (int i = 0; i < 3000; ++i) {
            KeyEntry e{randomKey(), 60000 + static_cast<std::uint32_t>(rng() % 20000)};
            if (model.emplace(e.key, e.recno).second) initial.push_back(e);
        }
        auto tag = CdxTag::build(file, "R", "R", c.keyLength, c.pad, initial);
        for (int i = 0; i < 3000; ++i) {
            if (rng() % 3 == 0 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                tag->remove(it->first, it->second);
                model.erase(it);
            } else {
                std::string k = randomKey();
                std::uint32_t r = 60000 + rng() % 20000;
                if (model.emplace(k, r).second) tag->insert(k, r);
            }
        }
        tag.reset();
        std::string command = std::string("/usr/bin/python3 '") + NOTADESK_SOURCE_DIR + "/tests/store/cdx_walk.py' '" +
                              file.string() + "' " + c.padHex;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
        ASSERT_EQ(::pclose(pipe), 0) << command;
        std::string want;
        static const char* digits = "0123456789abcdef";
        for (const auto& [key, rec] : model) {
            for (unsigned char ch : key) {
                want += digits[ch >> 4];
                want += digits[ch & 15];
            }
            want += "\t" + std::to_string(rec) + "\n";
        }
        EXPECT_EQ(output, want);
    }
}

// Leaf bit widths as the notes list them for other engines' files: duplicate and trailing counts
// get the bits of the key length, the record number the rest of 3 bytes, one more byte while a
// record number does not fit.
TEST(CdxLeafWidths, FollowKeyLengthAndLargestRecord) {
    struct Case {
        int keyLength;
        std::uint32_t maxRec;
        int recBits, countBits, entryBytes;
    } cases[] = {
        {1, 10, 22, 1, 3},    {6, 10, 18, 3, 3},     {8, 100, 16, 4, 3},  {8, 70000, 24, 4, 4},
        {40, 20000, 20, 6, 4}, {74, 10, 10, 7, 3},   {240, 10, 8, 8, 3},  {240, 70000, 24, 8, 5},
    };
    TempDir dir;
    for (const auto& c : cases) {
        fs::path file = dir.path / "W.cdx";
        CdxTag::build(file, "W", "W", c.keyLength, ' ', {{std::string(static_cast<std::size_t>(c.keyLength), 'A'), c.maxRec}});
        std::string b = store::readWholeFile(file);
        SCOPED_TRACE(c.keyLength);
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(b[0xA00 + 20])), c.recBits);
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(b[0xA00 + 21])), c.countBits);
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(b[0xA00 + 22])), c.countBits);
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(b[0xA00 + 23])), c.entryBytes);
        EXPECT_EQ(le32(b, 0xA00 + 14), c.recBits >= 32 ? 0xFFFFFFFFu : (1u << c.recBits) - 1);
        auto tag = CdxTag::open(file, true, ' ');
        KeyEntry e;
        ASSERT_TRUE(tag->first(e));
        EXPECT_EQ(e.recno, c.maxRec);
    }
}

// Header options other engines write: UNIQUE keeps one key per value (the first record that
// had it), DESCENDING and a FOR condition are reported for the table to honour.
TEST(CdxHeaderOptions, UniqueDescendingAndForCondition) {
    TempDir dir;
    fs::path file = dir.path / "OFOR.cdx";
    CdxTag::build(file, "OFOR", "CODIGO", 6, ' ', {{"000005", 1}, {"000007", 2}}, true);
    std::string bytes = store::readWholeFile(file);
    put(bytes, 0x60E, {0x69});                          // compact, compound, FOR, unique
    put(bytes, 0x600 + 502, {0x01, 0x00, 0x07, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x07, 0x00});
    put(bytes, 0x800, std::string("CODIGO\0GRUPO == '01'", 20));
    writeAll(file, bytes);

    auto tag = CdxTag::open(file, false, ' ');
    EXPECT_TRUE(tag->descending());
    EXPECT_EQ(tag->expressionText(), "CODIGO");
    EXPECT_EQ(tag->forExpressionText(), "GRUPO == '01'");
    tag->insert("000005", 9);  // value already held by record 1: no second key
    tag->insert("000006", 9);
    tag->remove("000007", 8);  // not the holder: nothing to remove, and no error
    using E = std::pair<std::string, std::uint32_t>;
    std::vector<E> want = {{"000005", 1}, {"000006", 9}, {"000007", 2}};
    EXPECT_EQ(walkForward(*tag), want);
    tag->verify();
}

TEST(CdxEmptyTag, OneEmptyRootLeaf) {
    TempDir dir;
    fs::path file = dir.path / "VAZIO.cdx";
    auto tag = CdxTag::build(file, "VAZIO", "CODIGO", 6, ' ', {});
    std::string bytes = store::readWholeFile(file);
    ASSERT_EQ(bytes.size(), 0xC00u);
    EXPECT_EQ(bytes.substr(0xA00, 4), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(0xA0C, 2), std::string("\xe8\x01", 2));  // 488 free
    KeyEntry e;
    EXPECT_FALSE(tag->first(e));
    EXPECT_FALSE(tag->last(e));
    EXPECT_FALSE(tag->seek("0", 0, e));
    tag->insert("000007", 7);
    tag->verify();
    ASSERT_TRUE(tag->first(e));
    EXPECT_EQ(e.recno, 7u);
    tag->remove("000007", 7);
    EXPECT_FALSE(tag->first(e));
    tag->verify();
    EXPECT_THROW(tag->remove("000007", 7), store::DamagedFileError);
    EXPECT_THROW(tag->insert("0007", 7), store::StoreError);  // wrong key length
}

// Random inserts and removes against a std::set, on keys long enough that few fit a page,
// so leaves and interior pages split and empty over several levels.
struct RandomCase {
    const char* name;
    int keyLength;
    char pad;
    int alphabet;        // distinct key bytes used
    std::uint32_t maxRec;
    int batches;
    int opsPerBatch;
    unsigned seed;
    bool build;          // start from a bulk-built tag rather than an empty one
    int minDepth;        // levels the tree must reach
    friend void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }  // readable test names
};

class CdxRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CdxRandom, MatchesTheModelAfterEveryBatch) {
    const RandomCase& c = GetParam();
    TempDir dir;
    fs::path file = dir.path / "T.cdx";
    std::mt19937 rng(c.seed);
    auto randomKey = [&] {
        // Shared prefixes and pad tails of varying length exercise dup and trail counts.
        std::string k(static_cast<std::size_t>(c.keyLength), c.pad);
        int len = static_cast<int>(rng() % static_cast<unsigned>(c.keyLength + 1));
        for (int i = 0; i < len; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>('A' + rng() % static_cast<unsigned>(c.alphabet));
        return k;
    };
    Model model;
    std::vector<KeyEntry> initial;
    if (c.build) {
        for (int i = 0; i < 3000; ++i) {
            std::string k = randomKey();
            std::uint32_t r = 1 + rng() % c.maxRec;
            if (model.emplace(k, r).second) initial.push_back({k, r});
        }
    }
    auto tag = CdxTag::build(file, "T", "EXPR", c.keyLength, c.pad, initial, false);
    tag->verify();
    for (int b = 0; b < c.batches; ++b) {
        for (int i = 0; i < c.opsPerBatch; ++i) {
            bool removeOne = !model.empty() && rng() % 100 < (b % 3 == 1 ? 60u : 35u);
            if (removeOne) {
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                tag->remove(it->first, it->second);
                model.erase(it);
            } else {
                std::string k = randomKey();
                std::uint32_t r = 1 + rng() % c.maxRec;
                if (!model.emplace(k, r).second) continue;
                tag->insert(k, r);
            }
        }
        ASSERT_NO_THROW(tag->verify()) << "batch " << b;
        std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
        ASSERT_EQ(walkForward(*tag), want) << "batch " << b;
        ASSERT_EQ(walkBackward(*tag), want) << "batch " << b;
        // Seeks of keys present and absent agree with the model's lower bound.
        for (int s = 0; s < 20; ++s) {
            std::string k = randomKey().substr(0, static_cast<std::size_t>(1 + rng() % static_cast<unsigned>(c.keyLength)));
            KeyEntry e;
            bool found = tag->seek(k, 0, e);
            auto it = std::find_if(model.begin(), model.end(),
                                   [&](const auto& m) { return m.first.compare(0, k.size(), k) >= 0; });
            ASSERT_EQ(found, it != model.end()) << k;
            if (found) {
                EXPECT_EQ(e.key, it->first);
                EXPECT_EQ(e.recno, it->second);
            }
        }
    }
    // Everything read back by a fresh open agrees too.
    tag.reset();
    EXPECT_GE(treeDepth(store::readWholeFile(file), c.keyLength), c.minDepth);
    auto again = CdxTag::open(file, true, c.pad);
    again->verify();
    std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
    EXPECT_EQ(walkForward(*again), want);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CdxRandom,
    ::testing::Values(
        // 100-byte keys: 4 interior entries a page, a few leaf entries: four or more levels.
        RandomCase{"LongKeysFromEmpty", 100, ' ', 3, 5000, 9, 300, 1, false, 4},
        RandomCase{"LongKeysBulkBuilt", 100, ' ', 3, 5000, 6, 400, 2, true, 4},
        // The longest key a page allows, record numbers needing wider entries.
        RandomCase{"MaxKeysBigRecnos", 240, ' ', 2, 20000000, 6, 400, 3, false, 4},
        // Numeric-like keys padded with zeros, many duplicates of each key.
        RandomCase{"ShortZeroPadded", 8, '\0', 2, 100000, 6, 700, 4, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CdxSharing, AnotherOpenSeesChangesThroughTheCounter) {
    TempDir dir;
    fs::path file = dir.path / "NOME.cdx";
    std::vector<KeyEntry> entries;
    for (std::uint32_t r = 1; r <= 500; ++r) entries.push_back({"K" + std::to_string(100000 + r * 2), r});
    CdxTag::build(file, "NOME", "NOME", 7, ' ', entries);
    auto a = CdxTag::open(file, false, ' ');
    auto b = CdxTag::open(file, false, ' ');
    KeyEntry e;
    ASSERT_TRUE(b->seek("K100101", 0, e));  // b caches the path to this leaf
    EXPECT_EQ(e.key, "K100102");

    std::string counterBefore = store::readWholeFile(file).substr(8, 4);
    a->insert("K100101", 900);
    std::string counterAfter = store::readWholeFile(file).substr(8, 4);
    EXPECT_EQ(static_cast<std::uint8_t>(counterAfter[3]), static_cast<std::uint8_t>(counterBefore[3]) + 1);

    ASSERT_TRUE(b->seek("K100101", 0, e));
    EXPECT_EQ(e.recno, 900u);
    e = {"K100100", 50};  // walking from b's cached leaf sees the new key too
    ASSERT_TRUE(b->next(e));
    EXPECT_EQ(e.recno, 900u);
    a->remove("K100101", 900);
    e = {"K100100", 50};
    ASSERT_TRUE(b->next(e));
    EXPECT_EQ(e.key, "K100102");
    b->insert("K000000", 901);  // b writes on top of a's change
    ASSERT_TRUE(a->first(e));
    EXPECT_EQ(e.recno, 901u);
    a->verify();
    EXPECT_EQ(walkForward(*a), walkForward(*b));
}

TEST(CdxSharing, ExclusiveOpenIsExclusive) {
    TempDir dir;
    fs::path file = dir.path / "X.cdx";
    CdxTag::build(file, "X", "X", 4, ' ', {{"AAAA", 1}});
    auto held = CdxTag::open(file, true, ' ');
    EXPECT_THROW(CdxTag::open(file, false, ' '), store::LockedError);
}

TEST(CdxFreeList, EmptiedPagesAreReused) {
    TempDir dir;
    fs::path file = dir.path / "F.cdx";
    std::vector<KeyEntry> entries;
    auto keyOf = [](std::uint32_t i) { return std::string(30, static_cast<char>('A' + i % 26)) + std::to_string(10000 + i); };
    for (std::uint32_t i = 0; i < 3000; ++i) entries.push_back({keyOf(i), i + 1});
    auto tag = CdxTag::build(file, "F", "F", 35, ' ', entries);
    for (std::uint32_t i = 0; i < 2900; ++i) tag->remove(keyOf(i), i + 1);
    tag->verify();
    std::string bytes = store::readWholeFile(file);
    EXPECT_NE(le32(bytes, 4), 0u);  // the free list is not empty
    auto size = fs::file_size(file);
    // Putting the keys back one by one needs more pages than were freed: the free list is
    // used up before the file grows.
    for (std::uint32_t i = 0; i < 2900; ++i) tag->insert(keyOf(i), i + 1);
    tag->verify();
    EXPECT_EQ(le32(store::readWholeFile(file), 4), 0u);
    EXPECT_GT(fs::file_size(file), size);
    EXPECT_EQ(walkForward(*tag).size(), 3000u);
}

// Leaves in a file, counted along the leaf level's right links.
int leafCount(const std::string& bytes, int keyLength) {
    std::size_t page = le32(bytes, 0x600);
    while ((static_cast<std::uint8_t>(bytes[page]) & 0x02) == 0)
        page = be32(bytes, page + 12 + static_cast<std::size_t>(keyLength) + 4);
    int n = 1;
    while (le32(bytes, page + 8) != 0xFFFFFFFFu) {
        page = le32(bytes, page + 8);
        ++n;
    }
    return n;
}

TEST(CdxFreeList, NearlyEmptyLeavesMerge) {
    TempDir dir;
    fs::path file = dir.path / "M.cdx";
    std::vector<KeyEntry> entries;
    auto keyOf = [](std::uint32_t i) { return "Q" + std::to_string(1000000 + i * 7919 % 1000000) + std::string(12, 'z'); };
    for (std::uint32_t i = 0; i < 4000; ++i) entries.push_back({keyOf(i), i + 1});
    auto tag = CdxTag::build(file, "M", "M", 20, ' ', entries);
    int before = leafCount(store::readWholeFile(file), 20);
    for (std::uint32_t i = 0; i < 4000; ++i)
        if (i % 40 != 0) tag->remove(keyOf(i), i + 1);
    tag->verify();
    // 100 keys of 20 bytes fill a few leaves; without merging one would be left in nearly every page.
    EXPECT_GT(before, 60);
    EXPECT_LE(leafCount(store::readWholeFile(file), 20), 15);  // merges stay under one parent
    EXPECT_EQ(walkForward(*tag).size(), 100u);
}

// Damaged files: a clear error, and not one byte changed by trying to write through them.
struct Damage {
    const char* name;
    void (*mutate)(std::string& bytes);
    bool openFails;
    friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }  // readable test names
};

std::vector<KeyEntry> damageEntries() {
    std::vector<KeyEntry> entries;
    for (std::uint32_t i = 1; i <= 600; ++i) {
        std::string k = "K" + std::to_string(10000 + i);
        k.resize(20, ' ');
        entries.push_back({k, i});
    }
    return entries;
}

class CdxDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(CdxDamaged, ClearErrorAndNothingWritten) {
    TempDir dir;
    fs::path file = dir.path / "D.cdx";
    CdxTag::build(file, "D", "CODIGO", 20, ' ', damageEntries());
    std::string bytes = store::readWholeFile(file);
    GetParam().mutate(bytes);
    writeAll(file, bytes);
    if (GetParam().openFails) {
        EXPECT_THROW(CdxTag::open(file, false, ' '), store::DamagedFileError);
    } else {
        auto tag = CdxTag::open(file, false, ' ');
        EXPECT_THROW(tag->verify(), store::DamagedFileError);
        std::string low = "K0";
        low.resize(20, ' ');
        std::string first = damageEntries().front().key;
        EXPECT_THROW(tag->insert(low, 9999), store::DamagedFileError);
        EXPECT_THROW(tag->remove(first, 1), store::DamagedFileError);
        KeyEntry e;
        EXPECT_THROW(tag->first(e), store::DamagedFileError);
    }
    EXPECT_EQ(store::readWholeFile(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CdxDamaged,
    ::testing::Values(
        Damage{"Truncated", [](std::string& b) { b.resize(700); }, true},
        Damage{"RootOutsideTheFile", [](std::string& b) { put(b, 0x600, {0x00, 0x00, 0x10, 0x00}); }, true},
        Damage{"DirectoryRootOutsideTheFile", [](std::string& b) { put(b, 0x000, {0x00, 0x00, 0x00, 0x40}); }, true},
        Damage{"KeyLengthZero", [](std::string& b) { put(b, 0x60C, {0x00, 0x00}); }, true},
        Damage{"LargeFileSignature", [](std::string& b) { put(b, 0x60F, {0x21}); }, true},
        Damage{"ChildOutsideTheFile",
               [](std::string& b) {
                   // The first child of the root, interior entry 0 (key 20 bytes, record 4, child 4).
                   std::size_t root = le32(b, 0x600);
                   put(b, root + 12 + 20 + 4, {0x7F, 0x00, 0x00, 0x00});
               },
               false},
        Damage{"KeysOutOfOrderInALeaf",
               [](std::string& b) {
                   // First leaf: its first key's bytes end the page; make it larger than the second.
                   put(b, 0xA00 + 511, {'9'});
               },
               false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
