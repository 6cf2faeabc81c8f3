// Damaged tags: walks end with a damaged-file error naming tag and page instead of going round,
// SQL refuses tag entries outside the table as the table does, tag names stay in the folder,
// and a stale tag is rebuilt with its options.
#include <gtest/gtest.h>

#include "dbf_test_support.h"
#include "store/cdx_tag.h"
#include "store/sql_connection.h"
#include "store/tag_repair.h"
#include "store/whole_file.h"

namespace {

using store::DbfTable;

// End-of-chain value in a page's left or right link: leaves() takes the page whose left link holds
// it as the first leaf and stops following right links when it reaches it.
constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;
// The cycle test asserts that these rows, with 40-character keys, fill more than four leaf pages;
// the walk bounds and the repair counts are all given in terms of it.
constexpr int kRows = 600;

// Zero-padded to five digits, so text order matches number order: code(7) is "K00007" and
// code(600) is "K00600".
std::string code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%05d", i);
    return buf;
}

// A table of kRows codes with the tag TCOD on them (many leaves: wide keys).
void makeTable(const std::filesystem::path& folder) {
    // CODIGO is 40 wide, the same key length that the second test passes to CdxTag::build when it
    // rewrites the tag.
    dbftest::createTable(folder, "TABELA", {{"CODIGO", 'C', 40, 0}, {"VALOR", 'N', 8, 0}});
    DbfTable t;
    t.open(folder, "TABELA", store::OpenMode::Exclusive);
    for (int i = 1; i <= kRows; ++i) {
        t.append();
        // The value is the code, a space and 30 copies of one letter picked by i % 26; for i = 7
        // that is "K00007 " plus 30 'h'. These 37 characters are stored with three trailing blanks
        // in the 40-wide field.
        t.setText("CODIGO", code(i) + " " + std::string(30, 'a' + i % 26));
        t.setInteger("VALOR", i);
        t.post();
    }
    // The tag is created after every row is posted, so it covers all kRows records.
    t.createTag("TCOD", "CODIGO");
}

// Little-endian read; each byte passes through uint8_t first, so a char with its high bit set is
// not sign-extended into the upper bits.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
// Writes v low byte first, the inverse of le32, so le32(s, at) gives v back afterwards.
void putLe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// Leaf pages of a tag file from left to right, found through the first leaf's right links.
std::vector<std::uint32_t> leaves(const std::string& cdx) {
    // If no page qualifies, first stays 0 and the walk below starts at offset 0.
    std::uint32_t first = 0;
    // Only whole 512-byte pages from 0xA00 onward are checked; if several qualify, the last one
    // found wins.
    for (std::uint32_t at = 0xA00; at + 512 <= cdx.size(); at += 512)
        if ((std::uint8_t(cdx[at]) & 0x02) && le32(cdx, at + 4) == kNoPage) first = at;
    std::vector<std::uint32_t> out;
    // Follows the right link at page offset 8; the 10000 cap ends the loop even when the links
    // already go round.
    for (std::uint32_t at = first; at != kNoPage && out.size() < 10000; at = le32(cdx, at + 8)) out.push_back(at);
    return out;
}
// Left link at page + 4 and right link at page + 8, the offsets that leaves() and le32 read.
void link(std::string& cdx, std::uint32_t page, std::uint32_t left, std::uint32_t right) {
    putLe32(cdx, page + 4, left);
    putLe32(cdx, page + 8, right);
}

TEST(TagDamage, CyclesInTheLeafLinksEndEveryWalkWithTheTagAndPage) {
    struct Case {
        const char* what;
        // Gets the whole file image and the leaf offsets in left-to-right order, and changes the
        // image in place.
        std::function<void(std::string&, const std::vector<std::uint32_t>&)> damage;
    };
    const Case cases[] = {
        {"a leaf linked to itself both ways",
         [](std::string& c, const std::vector<std::uint32_t>& l) { link(c, l[0], l[0], l[0]); }},
        {"the last leaf back to the first",
         [](std::string& c, const std::vector<std::uint32_t>& l) {
             // The last leaf keeps its left link but its right link now points at the first leaf.
             link(c, l.back(), le32(c, l.back() + 4), l[0]);
             // With the first leaf's left link on the last leaf, the chain becomes a ring in both
             // directions.
             link(c, l[0], l.back(), l[1]);
         }},
        {"a leaf back to the one before it",
         [](std::string& c, const std::vector<std::uint32_t>& l) {
             // Leaves 1 and 2 point at each other both ways: a two-page loop in the middle of the
             // chain.
             link(c, l[2], l[1], l[1]);
             link(c, l[1], l[2], l[2]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the damage from one case never reaches the next.
        dbftest::ScratchFolder scratch;
        makeTable(scratch.path);
        std::string cdx = store::readWholeFile(scratch.path / "TCOD.cdx");
        auto pages = leaves(cdx);
        // The cases use l[0], l[1], l[2] and l.back(), which must be distinct leaves.
        ASSERT_GT(pages.size(), 4u);
        c.damage(cdx, pages);
        dbftest::writeFile(scratch.path / "TCOD.cdx", cdx);
        // Taken after the damage is written: the comparison at the end requires every reader below
        // to leave all files as they are.
        auto before = dbftest::snapshot(scratch.path);

        auto tag = store::CdxTag::open(scratch.path / "TCOD.cdx", false, ' ');
        // verify() alone must already report the ring.
        EXPECT_THROW(tag->verify(), store::DamagedFileError);
        // Forward and backward, entry by entry as SQL and the table walk: never more steps
        // than the tag has keys.
        for (bool forward : {true, false}) {
            store::KeyEntry e;
            int steps = 0;
            try {
                // The loop is capped at 2 * kRows steps. Leaving it without an exception is a
                // failure. The error must name the tag and a page in hex, and it must come before
                // the walk has taken more steps than the tag has keys.
                bool more = forward ? tag->first(e) : tag->last(e);
                while (more && ++steps <= 2 * kRows) more = forward ? tag->next(e) : tag->prior(e);
                ADD_FAILURE() << "walk ended after " << steps << " steps";
            } catch (const store::DamagedFileError& err) {
                EXPECT_NE(std::string(err.what()).find("tag TCOD"), std::string::npos) << err.what();
                EXPECT_NE(std::string(err.what()).find("página 0x"), std::string::npos) << err.what();
                EXPECT_LE(steps, kRows);
            }
        }
        // The table in the tag's order and SQL over the tag (a range and an ORDER BY).
        DbfTable t;
        t.open(scratch.path, "TABELA");
        t.openTag("TCOD");
        t.setOrder("TCOD");
        // The walk in the tag's order is capped at 2 * kRows records, so a missed ring fails the
        // test instead of hanging it.
        EXPECT_THROW(
            {
                int n = 0;
                for (t.first(); !t.eof() && n <= 2 * kRows; t.next()) ++n;
            },
            store::DamagedFileError);
#ifndef NOTADESK_WITHOUT_SQL
        store::SqlConnection sql(scratch.path);
        sql.addTableTags("TABELA", {"TCOD"});
        // One ascending range and one descending ORDER BY, so SQL walks the damaged chain in both
        // directions.
        for (const char* query : {"select codigo from tabela where codigo >= 'K00002' order by codigo",
                                  "select codigo from tabela order by codigo desc"}) {
            SCOPED_TRACE(query);
            store::SqlQuery q(sql);
            q.add(query);
            try {
                q.open();
                std::size_t rows = q.rowCount();
                // Reaching this line means SQL answered instead of throwing; the catch takes any
                // StoreError but requires the tag's name in it.
                ADD_FAILURE() << rows << " rows";
            } catch (const store::StoreError& err) {
                EXPECT_NE(std::string(err.what()).find("TCOD"), std::string::npos) << err.what();
            }
        }
#endif
        // The table is closed before the final snapshot, so the comparison covers the state after
        // the handle is released.
        t.close();
        EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    }
}

TEST(TagDamage, SqlRefusesATagEntryOutsideTheTableAsTheTableDoes) {
    // Record numbers 0, kRows + 1 (601, one past the last record) and 99999: every one of them
    // lies outside the table.
    for (std::uint32_t bad : {0u, std::uint32_t(kRows + 1), 99999u}) {
        SCOPED_TRACE(bad);
        dbftest::ScratchFolder scratch;
        makeTable(scratch.path);
        // The tag again, with one more entry on the highest key (where max() looks first).
        std::vector<store::KeyEntry> entries;
        {
            auto tag = store::CdxTag::open(scratch.path / "TCOD.cdx", false, ' ');
            entries = tag->entries();
        }
        // "K99999" padded to 40 sorts above every real code, so it is the entry that last() and
        // max() reach first.
        entries.push_back({std::string("K99999") + std::string(34, ' '), bad});
        // Record 7's exact stored key (37 characters plus 3 blanks) with a bad record number, so
        // the K00007 range query meets it too.
        entries.push_back({code(7) + " " + std::string(30, 'a' + 7) + std::string(3, ' '), bad});
        // TCOD is rewritten from the full list, the two bad entries included.
        store::CdxTag::build(scratch.path / "TCOD.cdx", "TCOD", "CODIGO", 40, ' ', entries);
        auto before = dbftest::snapshot(scratch.path);

        std::string tableError;
        {
            DbfTable t;
            t.open(scratch.path, "TABELA");
            t.openTag("TCOD");
            t.setOrder("TCOD");
            try {
                // Moving to the last entry lands on the K99999 key and its bad record number.
                t.last();
                ADD_FAILURE() << "the table's walk went on";
            } catch (const store::DamagedFileError& e) {
                tableError = e.what();
            }
        }
        // The table's message must name the tag; it also becomes the exact text each SQL query is
        // compared with below.
        EXPECT_NE(tableError.find("TCOD"), std::string::npos) << tableError;
#ifndef NOTADESK_WITHOUT_SQL
        store::SqlConnection sql(scratch.path);
        sql.addTableTags("TABELA", {"TCOD"});
        for (const char* query : {"select max(codigo) m from tabela", "select valor from tabela where codigo >= 'K00007' and codigo < 'K00008'",
                                  "select count(*) n from tabela where codigo >= 'K00500'"}) {
            SCOPED_TRACE(query);
            store::SqlQuery q(sql);
            q.add(query);
            try {
                q.open();
                q.rowCount();
                ADD_FAILURE() << "answered " << q.text(q.fieldName(0));
            } catch (const store::StoreError& e) {
                // SQL has to fail with exactly the table's message, not a message of its own.
                EXPECT_EQ(std::string(e.what()), tableError);
            }
        }
#endif
        EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    }
}

TEST(TagDamage, TagNamesAreBareNames) {
    dbftest::ScratchFolder scratch;
    // The table sits in a subfolder, so a name that escapes with "../" would land in scratch.path,
    // which the outer snapshot covers.
    std::filesystem::create_directory(scratch.path / "dados");
    makeTable(scratch.path / "dados");
    DbfTable t;
    t.open(scratch.path / "dados", "TABELA");
    // A name with the .cdx extension is accepted, and lookup ignores both the extension and letter
    // case.
    t.openTag("TCOD.cdx");
    ASSERT_NE(t.tag("TCOD.cdx"), nullptr);
    EXPECT_EQ(t.tag("TCOD.cdx"), t.tag("tcod"));
    auto before = dbftest::snapshot(scratch.path);
    auto inside = dbftest::snapshot(scratch.path / "dados");
    // Rejected names: a parent or current-folder prefix, a folder part, an empty name, an
    // extension alone, a dot inside the name, a fourteen-character name and a space. Each name
    // must fail both open and create, and both snapshots prove that nothing was written.
    for (const char* name : {"../EVIL", "./TCOD", "dados/TCOD", "", ".cdx", "NOME.LONGO", "MUITOLONGONOME", "A B"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(t.openTag(name), store::StoreError);
        EXPECT_THROW(t.createTag(name, "CODIGO"), store::StoreError);
    }
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    EXPECT_EQ(dbftest::snapshot(scratch.path / "dados"), inside);
}

TEST(TagDamage, RepairRebuildsStaleTagsKeepingNamesAndOptions) {
    dbftest::ScratchFolder scratch;
    makeTable(scratch.path);
    // Tags with each option, in files named in lower case.
    std::vector<store::KeyEntry> none;
    // Going by the checks at the end, the fields are the filter expression, then unique, then
    // descending.
    store::TagOptions unique{"", true, false}, descending{"", false, true}, filtered{"VALOR > 300", false, false};
    // The three extra tags are written with empty key arguments; the repair below is expected to
    // fill them from the table.
    store::CdxTag::buildFromFlatKeys(scratch.path / "tuni.cdx", "TUNI", "LEFT(CODIGO,3)", 3, ' ', {}, {}, false, unique);
    store::CdxTag::buildFromFlatKeys(scratch.path / "tdesc.cdx", "TDESC", "CODIGO", 40, ' ', {}, {}, false, descending);
    store::CdxTag::buildFromFlatKeys(scratch.path / "tfor.cdx", "TFOR", "CODIGO", 40, ' ', {}, {}, false, filtered);
    // A station died between the record and its keys: the tags miss records.
    const std::vector<std::string> tags{"TCOD", "TUNI", "TDESC", "TFOR"};
    {
        DbfTable t;
        t.open(scratch.path, "TABELA");
        t.append();
        t.setText("CODIGO", "Z00001");
        t.setInteger("VALOR", 999);
        t.post();
    }
    {
        DbfTable shared;
        shared.open(scratch.path, "TABELA");
        auto before = dbftest::snapshot(scratch.path);
        // While another handle holds the table open, the repair must throw LockedError and change
        // nothing on disk.
        EXPECT_THROW(store::repairTags(scratch.path, "TABELA", tags), store::LockedError);
        EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    }
    // A lower-case table name still finds TABELA; the results come back in the order of the tags
    // list.
    auto repaired = store::repairTags(scratch.path, "tabela", tags);
    ASSERT_EQ(repaired.size(), 4u);
    // The rebuilt file keeps its lower-case name.
    EXPECT_EQ(repaired[1].file.filename(), "tuni.cdx");
    // TCOD gets all kRows rows plus the appended Z00001 record: 601 keys.
    EXPECT_EQ(repaired[0].keys, std::size_t(kRows + 1));
    // LEFT(CODIGO,3) is "K00" for every code from K00001 to K00600 and "Z00" for the new record,
    // so the unique tag keeps two keys.
    EXPECT_EQ(repaired[1].keys, 2u) << "K00, Z00";
    EXPECT_EQ(repaired[2].keys, std::size_t(kRows + 1));
    // Only VALOR > 300 counts: records 301 to 600 make 300 keys, and the new record with VALOR 999
    // makes 301.
    EXPECT_EQ(repaired[3].keys, std::size_t(kRows - 300 + 1));
    // No name containing '~' may remain, so the repair leaves no work files in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
        EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
    auto uni = store::CdxTag::open(scratch.path / "tuni.cdx", false, ' ');
    EXPECT_TRUE(uni->unique());
    auto desc = store::CdxTag::open(scratch.path / "tdesc.cdx", false, ' ');
    EXPECT_TRUE(desc->descending());
    auto cond = store::CdxTag::open(scratch.path / "tfor.cdx", false, ' ');
    EXPECT_EQ(cond->forExpressionText(), "VALOR > 300");
    for (auto* tag : {uni.get(), desc.get(), cond.get()}) EXPECT_NO_THROW(tag->verify());
    store::KeyEntry e;
    ASSERT_TRUE(uni->first(e));
    // For the unique tag, the K00 key must point at record 1, the first record that holds that
    // value.
    EXPECT_EQ(e.recno, 1u) << "the first record holds a unique value";
}

}  // namespace
