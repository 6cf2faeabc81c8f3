// A table with its CDX tags: seek and walk in key order, every change keeping every open tag
// correct, a tag the store cannot evaluate, two processes appending at once.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>

#include <unistd.h>

#include "dbf_test_support.h"
#include "store/os_file.h"
#include "store/whole_file.h"

namespace {

using store::DbfTable;
using Recnos = std::vector<std::uint32_t>;

// The tag holds exactly one key per record (deleted included), equal to the key computed from
// the record, in (key, record) order.
void expectTagMatchesTable(DbfTable& t, const std::string& tagName) {
    SCOPED_TRACE(tagName);
    store::CdxTag* tag = t.tag(tagName);
    ASSERT_NE(tag, nullptr);
    // The tag's own consistency check must pass before its contents are compared with the records,
    // so a broken tag structure fails here rather than as a wrong entry further down.
    ASSERT_NO_THROW(tag->verify());
    // A tag whose expression the store cannot evaluate has a null expression and cannot be checked
    // this way, so the assertion stops at once instead of dereferencing null.
    const store::Expression* expr = t.tagExpression(tagName);
    ASSERT_NE(expr, nullptr);
    std::vector<store::KeyEntry> expected;
    std::string key;
    std::uint32_t n = t.physicalCount();
    // Every physical record is keyed, deleted ones included, because tags keep the keys of deleted
    // records and only the walk skips them.
    for (std::uint32_t r = 1; r <= n; ++r) {
        t.go(r);
        expr->key(t.rawRecord(), key);
        expected.push_back({key, r});
    }
    // Equal keys are ordered by record number. For example, records 2 and 4 of the fixture share
    // CODIGO 000010 and must appear as 2 then 4.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    auto entries = tag->entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The record number is compared first, so a misplaced record is reported with its position
        // before any key difference.
        ASSERT_EQ(entries[i].recno, expected[i].recno) << "position " << i;
        ASSERT_EQ(entries[i].key, expected[i].key) << "position " << i;
    }
}

// Collects the record numbers visited under the current order. Forward runs from first() until
// eof(); backward runs from last() until bof().
Recnos walk(DbfTable& t, bool forward = true) {
    Recnos seen;
    if (forward)
        for (t.first(); !t.eof(); t.next()) seen.push_back(t.recno());
    else
        for (t.last(); !t.bof(); t.prior()) seen.push_back(t.recno());
    return seen;
}

// Five records with record 3 deleted, and one tag over each field type, all built after the data
// and the deletion are in place.
class Produtos : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    DbfTable t;
    void SetUp() override {
        dbftest::createTable(scratch.path, "PRODUTO",
                             {{"CODIGO", 'C', 6, 0}, {"NOME", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"VALOR", 'N', 10, 2}});
        t.open(scratch.path, "PRODUTO");
        // Two rows share code 000010, the names differ only in case, the last row has an empty
        // date and one value is negative, so each tag has ties or ordering cases to settle.
        const char* rows[][4] = {{"000030", "banana", "2024-03-01", "5"},   {"000010", "Abacaxi", "2023-01-15", "-2"},
                                 {"000020", "cereja", "2024-01-01", "1"},   {"000010", "abacate", "2022-12-31", "7.5"},
                                 {"000040", "Damasco", "", "0"}};
        for (auto& r : rows) {
            t.append();
            t.setText("CODIGO", r[0]);
            t.setText("NOME", r[1]);
            t.setText("DATA", r[2]);
            t.setText("VALOR", r[3]);
            t.post();
        }
        t.go(3);
        t.deleteRecord();
        t.createTag("TCOD", "CODIGO");
        t.createTag("TNOM", "UPPER(NOME)");
        t.createTag("TDAT", "DTOS(DATA)");
        t.createTag("TVAL", "VALOR");
    }
};

TEST_F(Produtos, WalksInKeyOrderSkippingDeletedRecords) {
    struct Case {
        const char* tag;
        Recnos order;
    };
    // Trace for TCOD: 000010 gives records 2 and 4, 000030 gives 1 and 000040 gives 5, and deleted
    // record 3 (000020) is skipped. Under UPPER, ABACATE (4) comes before ABACAXI (2). The empty
    // date of record 5 sorts first, the values -2, 0, 5 and 7.5 give 2, 5, 1, 4, and the empty tag
    // name is record order. "tnom" shows that setOrder ignores case.
    const Case cases[] = {{"TCOD", {2, 4, 1, 5}}, {"tnom", {4, 2, 1, 5}}, {"TDAT", {5, 4, 2, 1}},
                          {"TVAL", {2, 5, 1, 4}}, {"", {1, 2, 4, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        t.setOrder(c.tag);
        EXPECT_EQ(walk(t), c.order);
        // Walking backwards must give exactly the reverse sequence, including the order of ties.
        EXPECT_EQ(walk(t, false), Recnos(c.order.rbegin(), c.order.rend()));
    }
    EXPECT_EQ(t.tag("TCOD")->entries().size(), 5u) << "deleted records keep their keys";
    // A reopened table finds its tags by name in any case.
    t.close();
    // Both the table and the tag are reopened under lowercase names that differ from the names
    // used at creation.
    t.open(scratch.path, "produto");
    t.openTag("tcod");
    t.openTag("TVAL");
    t.setOrder("TCOD");
    EXPECT_EQ(walk(t), (Recnos{2, 4, 1, 5}));
    // An unknown tag name is an error, not an empty order.
    EXPECT_THROW(t.openTag("NAOHA"), store::StoreError);
}

TEST_F(Produtos, SeekExactAndNearest) {
    struct Case {
        const char* tag;
        const char* key;
        bool nearest;
        bool found;
        std::uint32_t recno;  // 0: eof
    };
    // "00003" finds 000030, so a shorter key matches as a prefix. 000020 exists only on deleted
    // record 3, so the exact seek fails at eof, while the nearest seek lands on the next live key
    // (record 1) but still reports false. 000099 lies past every key, giving eof, and 000005 lands
    // on the first key. "abaca" fails because the seek key is not uppercased. "7,5" and "7.5" both
    // find 7.50.
    const Case cases[] = {
        {"TCOD", "000010", false, true, 2}, {"TCOD", "00003", false, true, 1},
        {"TCOD", "000020", false, false, 0},  // only a deleted record has it
        {"TCOD", "000020", true, false, 1},  {"TCOD", "000099", true, false, 0},
        {"TCOD", "000005", true, false, 2},  {"TNOM", "ABACA", false, true, 4},
        {"TNOM", "abaca", false, false, 0},  {"TVAL", "7,5", false, true, 4},
        {"TVAL", "7.5", false, true, 4},     {"TVAL", "3", true, false, 1},
        {"TDAT", "20230115", false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.key);
        t.setOrder(c.tag);
        EXPECT_EQ(t.seek(c.key, c.nearest), c.found);
        // At eof the record number reads as 0, which is why 0 stands for eof in the cases.
        EXPECT_EQ(t.recno(), c.recno);
        EXPECT_EQ(t.eof(), c.recno == 0);
    }
    t.setOrder("TCOD");
    // On a duplicated key, the seek stops at the first record in tag order, record 2. next() then
    // follows the tag, giving 4 and then 1 rather than 3.
    ASSERT_TRUE(t.seek("000010"));
    t.next();
    EXPECT_EQ(t.recno(), 4u);
    t.next();
    EXPECT_EQ(t.recno(), 1u);
    t.setOrder("");
    // Seeking needs an active tag; in record order it throws.
    EXPECT_THROW(t.seek("000010"), store::StoreError);
}

TEST_F(Produtos, EveryChangeKeepsEveryOpenTagCorrect) {
    // The fixed seed makes every run produce the same records and edits, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    // Codes run from 100000 to 999999 and always fit the six-character field. Repeats are
    // possible, which gives the tag duplicate keys.
    auto code = [&] { return std::to_string(100000 + rng() % 900000); };
    // Accented names in mixed case exercise UPPER over code-page text.
    const char* names[] = {"maçã", "Pera", "uva", "ÓLEO", "arroz", "feijão", "Sal", "açúcar"};
    for (int i = 0; i < 3000; ++i) {
        t.append();
        t.setText("CODIGO", code());
        t.setText("NOME", std::string(names[rng() % 8]) + " " + std::to_string(rng() % 50));
        // Julian days 2450000 to 2458999 give valid dates spread over many years.
        t.setDate("DATA", store::Date::fromJulianDay(2450000 + static_cast<long>(rng() % 9000)));
        // Values from -1000.00 to 999.99 fit the N 10,2 field.
        t.setNumber("VALOR", static_cast<double>(static_cast<int>(rng() % 200000) - 100000) / 100.0);
        t.post();
    }
    for (int i = 0; i < 1500; ++i) {
        // The target may be a deleted record, so edits and deletions also reach records already
        // hidden from the walk.
        ASSERT_TRUE(t.go(1 + rng() % t.physicalCount()));
        if (i % 5 == 4) {
            t.deleteRecord();
            continue;
        }
        if (i % 50 == 49) {
            t.recall();
            continue;
        }
        t.edit();
        // Each edit changes one field, so a post must move one tag's key while leaving the others
        // untouched.
        switch (rng() % 4) {
            case 0: t.setText("CODIGO", code()); break;
            case 1: t.setText("NOME", names[rng() % 8]); break;
            case 2: t.setNumber("VALOR", -1.0 * (rng() % 1000)); break;
            // Clears the date, so TDAT must also handle keys of empty dates mixed with real ones.
            default: t.setText("DATA", ""); break;
        }
        t.post();
    }
    for (const char* tag : {"TCOD", "TNOM", "TDAT", "TVAL"}) expectTagMatchesTable(t, tag);
    // And the walk gives exactly the live records.
    t.setOrder("TNOM");
    auto inOrder = walk(t);
    std::sort(inOrder.begin(), inOrder.end());
    t.setOrder("");
    EXPECT_EQ(inOrder, walk(t));
}

TEST_F(Produtos, ATagTheStoreCannotEvaluateIsReadableButStopsEveryWrite) {
    std::vector<store::KeyEntry> entries;
    for (std::uint32_t r = 1; r <= 5; ++r) {
        t.go(r);
        // Field 0 is CODIGO, so the foreign tag holds the same keys as TCOD, including the key of
        // deleted record 3.
        entries.push_back({std::string(t.raw(0)), r});
    }
    // The table is closed before the tag file is written and reopened afterwards, so the store
    // reads the file fresh.
    t.close();
    // The arguments after the expression give a key width of 6, matching CODIGO, and a space as
    // the padding character.
    store::CdxTag::build(scratch.path / "ESTRANHO.CDX", "ESTRANHO", "MINHAFUNC(CODIGO)", 6, ' ', entries);
    t.open(scratch.path, "PRODUTO");
    t.openTag("TCOD");
    t.openTag("estranho");
    // The store cannot evaluate MINHAFUNC, so it reports no expression while still opening the
    // tag.
    EXPECT_EQ(t.tagExpression("ESTRANHO"), nullptr);
    t.setOrder("ESTRANHO");
    // Reading uses only the stored keys, so the walk and the prefix seek behave as they do under
    // TCOD.
    EXPECT_EQ(walk(t), (Recnos{2, 4, 1, 5}));
    EXPECT_TRUE(t.seek("00003"));
    EXPECT_EQ(t.recno(), 1u);

    // Captures every file in the folder, so the comparison at the end proves that none of the
    // refused writes changed a byte.
    auto before = dbftest::snapshot(scratch.path);
    try {
        t.append();
        FAIL() << "append allowed";
    } catch (const store::StoreError& e) {
        // The error must name the tag that blocks the write.
        EXPECT_NE(std::string(e.what()).find("ESTRANHO"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(t.go(1));
    EXPECT_THROW(t.edit(), store::StoreError);
    EXPECT_THROW(t.deleteRecord(), store::StoreError);
    // Record 3 is the deleted one, the only record a recall would change.
    ASSERT_TRUE(t.go(3));
    EXPECT_THROW(t.recall(), store::StoreError);
    // A refused edit must leave the table out of edit mode.
    EXPECT_FALSE(t.editing());
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

TEST_F(Produtos, ATagThatFailsMidChangeLeavesTableAndOtherTagsAgreeing) {
    ASSERT_TRUE(t.go(1));
    // 45 bytes: the deletion-flag byte plus the widths 6, 20, 8 and 10 of the four fields.
    std::string record1(reinterpret_cast<const char*>(t.rawRecord()), 1 + 6 + 20 + 8 + 10);
    // Another program damages TVAL: its root page now lies outside the file.
    {
        store::OsFile f;
        f.open(t.tag("TVAL")->path(), store::OsFile::Share::Shared);
        f.truncate(0xA00);
        std::uint8_t counter[4] = {0, 0, 0x7F, 0x7F};
        f.writeAt(8, counter, 4);
    }
    t.append();
    t.setText("CODIGO", "000050");
    t.setText("VALOR", "3");
    // The append fails while updating TVAL.
    EXPECT_THROW(t.post(), store::DamagedFileError);
    // The record was already written to the table, so the physical count rises from 5 to 6.
    EXPECT_EQ(t.physicalCount(), 6u);
    // Four records were live before and four remain, so the new record does not count.
    EXPECT_EQ(t.recordCount(), 4u) << "the record whose keys could not all be written is hidden";
    ASSERT_TRUE(t.go(1));
    // Changes fields under three of the tags plus VALOR, so the failure at TVAL comes after other
    // tags could already have changed.
    t.edit();
    t.setText("CODIGO", "000001");
    t.setText("NOME", "outro nome");
    t.setText("VALOR", "99");
    EXPECT_THROW(t.post(), store::DamagedFileError);
    // The failed post must end edit mode.
    EXPECT_FALSE(t.editing());
    ASSERT_TRUE(t.go(1));
    // The record's bytes must be exactly those saved before the failed edit.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.rawRecord()), record1.size()), record1);
    // TVAL is left out because its file is damaged.
    for (const char* tag : {"TCOD", "TNOM", "TDAT"}) expectTagMatchesTable(t, tag);
}

#ifndef _WIN32  // fork and pipes; the Windows build runs two processes in tests/windows/
// One child reads and rewrites counts through a mapping of the files, the other through the
// files themselves: each must see every change of the other at once.
TEST(DbfTagSharing, TwoProcessesAppendingAtOnceLoseAndDoubleNothing) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "MOVTO", {{"CODIGO", 'C', 8, 0}, {"NOME", 'C', 20, 0}});
    {
        DbfTable t;
        t.open(scratch.path, "MOVTO");
        t.createTag("MOVCOD", "CODIGO");
        t.createTag("MOVNOM", "UPPER(NOME)+CODIGO");
    }
    // Each child appends this many records, so the table must end with twice as many.
    constexpr int kEach = 5000;
    // Both children open the table and tags, then block reading this pipe until the parent writes
    // one byte for each, so their appends overlap.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (char prefix : {'A', 'B'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                // Child A works through a mapping of the files and child B through plain file
                // calls, as the comment above the test describes.
                store::setFileMappingEnabled(prefix == 'A');
                DbfTable t;
                t.open(scratch.path, "MOVTO");
                t.openTag("MOVCOD");
                t.openTag("MOVNOM");
                char c;
                ::read(go[0], &c, 1);
                for (int i = 1; i <= kEach; ++i) {
                    char buf[16];
                    // Codes A0000001 to A0005000 and B0000001 to B0005000 are eight characters,
                    // which fit the field, and are unique across both children.
                    std::snprintf(buf, sizeof buf, "%c%07d", prefix, i);
                    t.append();
                    t.setText("CODIGO", buf);
                    // Names cycle through 26 values, so MOVNOM has many equal UPPER(NOME) parts
                    // that are ordered by the code appended to them.
                    t.setText("NOME", std::string("nome ") + static_cast<char>('a' + i % 26));
                    t.post();
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child %c: %s\n", prefix, e.what());
                rc = 1;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DbfTable t;
    t.open(scratch.path, "MOVTO");
    t.openTag("MOVCOD");
    t.openTag("MOVNOM");
    ASSERT_EQ(t.physicalCount(), 2u * kEach);
    std::set<std::string> codes;
    // Reading in record order, a set of 10000 distinct codes proves that no append was lost or
    // written twice.
    for (t.first(); !t.eof(); t.next()) codes.insert(t.text("CODIGO"));
    EXPECT_EQ(codes.size(), 2u * kEach);
    EXPECT_EQ(*codes.begin(), "A0000001");
    EXPECT_EQ(*codes.rbegin(), "B0005000");
    expectTagMatchesTable(t, "MOVCOD");
    expectTagMatchesTable(t, "MOVNOM");
    std::string bytes = store::readWholeFile(scratch.path / "MOVTO.dbf");
    // Each record takes 29 bytes, the deletion flag plus widths 8 and 20, and the file must end
    // with the single 0x1A byte checked next.
    EXPECT_EQ(bytes.size(), 34 + 64 + 2u * kEach * 29 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
}
#endif  // _WIN32

}  // namespace

#ifndef _WIN32
namespace {

// Opening a table while another station appends to it: the count read at the open may be newer
// than the length of the file seen a moment before, and that is no damage.
TEST(DbfTagSharing, OpeningWhileAnotherProcessAppendsNeverSeesATableCutShort) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "MOVTO", {{"CODIGO", 'C', 8, 0}});
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = 0;
        try {
            DbfTable t;
            // The child opens the table before signalling, so the parent's opens start while the
            // child is already appending.
            t.open(scratch.path, "MOVTO");
            ::write(ready[1], "r", 1);
            for (int i = 0; i < 20000; ++i) {
                t.append();
                t.setText("CODIGO", std::to_string(i));
                t.post();
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 1;
        }
        ::_exit(rc);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    int opens = 0;
    std::string failure;
    // The parent keeps opening the table while waitpid with WNOHANG returns 0, that is, for as
    // long as the child is still appending.
    for (int status = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++opens) {
        try {
            DbfTable t;
            t.open(scratch.path, "MOVTO");
        } catch (const std::exception& e) {
            failure = e.what();
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    // The count of opens shows how much overlap was exercised before any failure.
    EXPECT_EQ(failure, "") << "after " << opens << " opens";
}

}  // namespace
#endif  // _WIN32
