// DBF tables: the bytes we create, opening by name, navigation, changes, locate, filter, zap.
#include <gtest/gtest.h>

#include "dbf_test_support.h"
#include "store/memory_table.h"
#include "store/whole_file.h"

namespace {

using dbftest::createTable;
using store::DbfTable;
using store::OpenMode;

// Reads a little-endian 32-bit value at `at`. The top byte is widened to uint32_t before the
// 24-bit shift, so a byte of 0x80 or more does not overflow int.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
// Reads a little-endian 16-bit value, the form the header lengths are stored in.
unsigned le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}

TEST(DbfCreate, HeaderDescriptorsLongFieldsAndEndMark) {
    dbftest::ScratchFolder scratch;
    createTable(scratch.path, "XITEM",
                {{"codigo", 'C', 10, 0}, {"VALOR", 'N', 12, 2}, {"DATA", 'D', 8, 0}, {"ATIVO", 'L', 1, 0},
                 {"OBS", 'C', 1000, 0}, {"MEIO", 'C', 300, 0}},
                store::CodePage::Cp850);
    std::string bytes = store::readWholeFile(scratch.path / "XITEM.dbf");
    // The header is 32 fixed bytes, one 32-byte descriptor for each of the 6 fields, then 0x0D and
    // 0x00, which makes 226 bytes. A record is the deletion flag plus the field widths, 1 + 1331 =
    // 1332 bytes.
    const unsigned header = 34 + 32 * 6, record = 1 + 10 + 12 + 8 + 1 + 1000 + 300;
    // An empty table is the header plus the 0x1A end mark, 227 bytes.
    ASSERT_EQ(bytes.size(), header + 1);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0x03);
    EXPECT_EQ(le32(bytes, 4), 0u);
    EXPECT_EQ(le16(bytes, 8), header);
    EXPECT_EQ(le16(bytes, 10), record);
    // Byte 28 is 0, so there is no structural index flag. Byte 29 holds the code page: 0x02 for
    // Cp850 here and 0x03 for Cp1252 at the end.
    EXPECT_EQ(bytes[28], 0);
    EXPECT_EQ(bytes[29], 0x02);
    // The lowercase name is stored in upper case and padded with NULs to 11 bytes.
    EXPECT_EQ(bytes.substr(32, 11), std::string("CODIGO\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 11], 'C');
    // Width and decimals sit at descriptor bytes 16 and 17. A C field wider than 255 uses both as
    // one little-endian number, so 1000 is E8 03 and 300 is 2C 01.
    EXPECT_EQ(bytes.substr(32 + 32 + 16, 2), std::string("\x0C\x02", 2));          // N 12,2
    EXPECT_EQ(bytes.substr(32 + 4 * 32 + 16, 2), std::string("\xE8\x03", 2));      // C 1000
    EXPECT_EQ(bytes.substr(32 + 5 * 32 + 16, 2), std::string("\x2C\x01", 2));      // C 300
    EXPECT_EQ(bytes[32 + 6 * 32], 0x0D);
    EXPECT_EQ(bytes[33 + 6 * 32], 0x00);
    EXPECT_EQ(bytes.back(), 0x1A);

    DbfTable t;
    t.open(scratch.path, "xitem");
    for (int i = 0; i < 2; ++i) {
        t.append();
        t.setText("CODIGO", "A" + std::to_string(i));
        t.setText("OBS", std::string(999, 'x') + "yz");  // cut at 1000
        t.post();
    }
    EXPECT_EQ(t.fields()[4].width, 1000);
    EXPECT_EQ(t.text("OBS"), std::string(999, 'x') + "y");
    t.close();
    bytes = store::readWholeFile(scratch.path / "XITEM.dbf");
    // After two posts the header counts 2 records, and the end mark moves to the file's new last
    // byte.
    EXPECT_EQ(le32(bytes, 4), 2u);
    ASSERT_EQ(bytes.size(), header + 2 * record + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    // A live record's flag is a blank, and CODIGO is padded with blanks to its width of 10.
    EXPECT_EQ(bytes[header], ' ');
    EXPECT_EQ(bytes.substr(header + 1, 10), "A0        ");

    createTable(scratch.path, "ANSI", {{"NOME", 'C', 5, 0}}, store::CodePage::Cp1252);
    EXPECT_EQ(store::readWholeFile(scratch.path / "ANSI.dbf")[29], 0x03);
}

TEST(DbfCreate, EachStepReportsFailureAndNothingIsWritten) {
    dbftest::ScratchFolder scratch;
    struct Case {
        const char* what;
        std::function<bool(store::TableCreator&)> steps;
    };
    // Each case must fail at some step and leave an error text. Refused inputs include a
    // 12-character name, a blank in a name, the same name in another case, C widths of 0 and 1001,
    // N of 21, and 4 decimals in a width of 5. The "fewer fields" case fails only at execute.
    const Case cases[] = {
        {"no fields", [](auto& c) { return c.begin(2, 0); }},
        {"add before begin", [](auto& c) { return c.addField("A", 'C', 1); }},
        {"name too long", [](auto& c) { return c.begin(2, 1) && c.addField("NOME_LONGO_X", 'C', 5); }},
        {"name with blank", [](auto& c) { return c.begin(2, 1) && c.addField("A B", 'C', 5); }},
        {"repeated name", [](auto& c) { return c.begin(2, 2) && c.addField("A", 'C', 5) && c.addField("a", 'N', 5); }},
        {"C wider than 1000", [](auto& c) { return c.begin(2, 1) && c.addField("A", 'C', 1001); }},
        {"C of width 0", [](auto& c) { return c.begin(2, 1) && c.addField("A", 'C', 0); }},
        {"N wider than 20", [](auto& c) { return c.begin(2, 1) && c.addField("A", 'N', 21); }},
        {"too many decimals", [](auto& c) { return c.begin(2, 1) && c.addField("A", 'N', 5, 4); }},
        {"unknown type", [](auto& c) { return c.begin(2, 1) && c.addField("A", 'X', 5); }},
        {"more fields than announced",
         [](auto& c) { return c.begin(2, 1) && c.addField("A", 'C', 5) && c.addField("B", 'C', 5); }},
        {"fewer fields than announced",
         [&](auto& c) { return c.begin(2, 2) && c.addField("A", 'C', 5) && c.execute(scratch.path, "T"); }},
    };
    for (const auto& c : cases) {
        store::TableCreator creator;
        EXPECT_FALSE(c.steps(creator)) << c.what;
        EXPECT_FALSE(creator.lastError().empty()) << c.what;
    }
    // No case, including the one that reaches execute, leaves a file in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path));
}

TEST(DbfOpen, NamesMatchWithoutRegardToCase) {
    dbftest::ScratchFolder scratch;
    // A file name keeps the case it was created with. A name given without an extension gets a
    // lowercase .dbf, as the SIESTEST check below shows.
    createTable(scratch.path, "SIFPROD.DBF", {{"CODIGO", 'C', 5, 0}});
    createTable(scratch.path, "siestest", {{"CODIGO", 'C', 5, 0}});
    // Any case of the name, with or without .dbf, finds the same file, and tableName gives the
    // upper-case name without the extension.
    for (const char* name : {"sifprod", "SIFPROD", "SifProd.dbf", "SIFPROD.DBF"}) {
        DbfTable t;
        ASSERT_NO_THROW(t.open(scratch.path, name)) << name;
        EXPECT_EQ(t.path().filename(), "SIFPROD.DBF") << name;
        EXPECT_EQ(t.tableName(), "SIFPROD");
    }
    DbfTable t;
    t.open(scratch.path, "SIESTEST");
    EXPECT_EQ(t.path().filename(), "siestest.dbf");
    EXPECT_THROW(t.open(scratch.path, "FORNECED"), store::StoreError);
    // Re-creating in another case replaces the table instead of making a second file.
    createTable(scratch.path, "SiesTest", {{"OUTRO", 'N', 3, 0}});
    // Only SIFPROD.DBF and the replaced siestest file remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 2);
}

class FiveRecords : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    DbfTable t;
    void SetUp() override {
        // Records are 1 + 6 + 20 + 10 + 1 + 8 = 46 bytes after a 194-byte header (34 + 32 * 5).
        // All five rows share the date 15/06/2024.
        createTable(scratch.path, "ITEM", {{"CODIGO", 'C', 6, 0}, {"NOME", 'C', 20, 0}, {"PRECO", 'N', 10, 2},
                                           {"TIPO", 'C', 1, 0}, {"DATA", 'D', 8, 0}});
        t.open(scratch.path, "ITEM");
        const char* rows[][4] = {{"000001", "Parafuso", "1.5", "E"}, {"000002", "Porca", "0.25", "S"},
                                 {"000003", "Arruela", "0.1", "E"},  {"000004", "Prego", "2", "S"},
                                 {"000005", "Rebite", "3.75", "E"}};
        for (auto& r : rows) {
            t.append();
            t.setText("CODIGO", r[0]);
            t.setText("NOME", r[1]);
            t.setText("PRECO", r[2]);
            t.setText("TIPO", r[3]);
            t.setText("DATA", "15/06/2024");
            t.post();
        }
    }
    // Collects record numbers from first() until eof, or in backward(), from last() until bof.
    std::vector<std::uint32_t> forward() {
        std::vector<std::uint32_t> seen;
        for (t.first(); !t.eof(); t.next()) seen.push_back(t.recno());
        return seen;
    }
    std::vector<std::uint32_t> backward() {
        std::vector<std::uint32_t> seen;
        for (t.last(); !t.bof(); t.prior()) seen.push_back(t.recno());
        return seen;
    }
};

using Recnos = std::vector<std::uint32_t>;

TEST_F(FiveRecords, DeletedRecordsAreHiddenFromEveryRead) {
    ASSERT_TRUE(t.go(2));
    t.deleteRecord();
    ASSERT_TRUE(t.go(4));
    t.deleteRecord();
    EXPECT_EQ(forward(), (Recnos{1, 3, 5}));
    EXPECT_EQ(backward(), (Recnos{5, 3, 1}));
    EXPECT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.physicalCount(), 5u);
    EXPECT_FALSE(t.isEmpty());
    // locate skips deleted records as navigation does.
    EXPECT_FALSE(t.locate("CODIGO", {"000002"}));
    t.first();
    t.next();
    t.next();
    t.next();
    // From record 1, three next() calls pass records 3 and 5 and then run off the end. At eof,
    // recno is 0 and fields read as empty text.
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 0u);
    EXPECT_EQ(t.text("CODIGO"), "");

    // Another open of the same table sees the same.
    DbfTable other;
    other.open(scratch.path, "item");
    // The deletion flag is on disk, so a second open counts the same 3 records.
    EXPECT_EQ(other.recordCount(), 3u);

    // go by number still reaches a deleted record, which navigation skips.
    ASSERT_TRUE(t.go(2));
    EXPECT_TRUE(t.isDeleted());
    t.recall();
    EXPECT_EQ(forward(), (Recnos{1, 2, 3, 5}));
    for (std::uint32_t r : {1u, 2u, 3u, 5u}) {
        ASSERT_TRUE(t.go(r));
        t.deleteRecord();
    }
    EXPECT_TRUE(t.isEmpty());
    t.first();
    EXPECT_TRUE(t.eof());
    // With no visible records, first() leaves the cursor at both bof and eof.
    EXPECT_TRUE(t.bof());
}

TEST_F(FiveRecords, EditPostCancelAndAppendAreSeenAfterReopening) {
    // Field names in locate ignore case.
    ASSERT_TRUE(t.locate("codigo", {"000003"}));
    t.edit();
    t.setText("NOME", "Arruela lisa");
    t.setNumber("PRECO", 0.125);
    t.post();
    ASSERT_TRUE(t.locate("CODIGO", {"000004"}));
    t.edit();
    t.setText("NOME", "descartado");
    t.cancel();
    // cancel restores the record as it was read.
    EXPECT_EQ(t.text("NOME"), "Prego");
    t.append();
    t.setText("CODIGO", "000006");
    // A cancelled append adds no record, so the reopened table still holds 5.
    t.cancel();
    t.close();

    t.open(scratch.path, "ITEM");
    EXPECT_EQ(t.physicalCount(), 5u);
    ASSERT_TRUE(t.locate("CODIGO", {"000003"}));
    EXPECT_EQ(t.recno(), 3u);
    EXPECT_EQ(t.text("NOME"), "Arruela lisa");
    // 0.125 is stored in N10,2 as 0.13.
    EXPECT_EQ(t.text("PRECO"), "0.13");
    ASSERT_TRUE(t.locate("CODIGO", {"000004"}));
    EXPECT_EQ(t.text("NOME"), "Prego");
    // A field can only be set after edit or append.
    EXPECT_THROW(t.setText("NOME", "sem edit"), store::StoreError);
}

TEST_F(FiveRecords, LocateMatchesEveryListedFieldExactly) {
    struct Case {
        const char* fields;
        std::vector<std::string> values;
        std::uint32_t found;  // 0: not found, cursor unchanged
    };
    // A value matches the whole field apart from trailing blanks, so "Arruela  " matches and
    // "Arru" does not. Numbers accept a point or a comma, and dates accept day/month/year or ISO
    // form. The DATA case finds record 1 while the cursor is on 2, so the search does not start at
    // the cursor.
    const Case cases[] = {
        {"CODIGO", {"000004"}, 4},
        {"NOME;TIPO", {"Arruela", "E"}, 3},
        {"NOME;TIPO", {"Arruela", "S"}, 0},
        {"nome", {"Arruela  "}, 3},
        {"NOME", {"Arru"}, 0},
        {"PRECO", {"0.25"}, 2},
        {"PRECO", {"0,25"}, 2},
        {"TIPO;PRECO", {"E", "3.75"}, 5},
        {"DATA;CODIGO", {"15/06/2024", "000005"}, 5},
        {"DATA", {"2024-06-15"}, 1},
        {"CODIGO", {"999999"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        ASSERT_TRUE(t.go(2));
        EXPECT_EQ(t.locate(c.fields, c.values), c.found != 0);
        // A miss leaves the cursor on record 2.
        EXPECT_EQ(t.recno(), c.found != 0 ? c.found : 2u);
    }
    // Giving fewer values than fields is an error, and an unknown field is a MissingFieldError.
    EXPECT_THROW(t.locate("CODIGO;NOME", {"000001"}), store::StoreError);
    EXPECT_THROW(t.locate("CODIGOX", {"000001"}), store::MissingFieldError);
}

TEST_F(FiveRecords, FilterHidesRecordsUntilLifted) {
    t.setFilter("tipo = 'E' ");
    EXPECT_EQ(forward(), (Recnos{1, 3, 5}));
    EXPECT_EQ(backward(), (Recnos{5, 3, 1}));
    EXPECT_FALSE(t.locate("CODIGO", {"000002"}));
    // substring(CODIGO,6,1) is the last of the six digits, so only 000002 and 000003 pass.
    t.setFilter(" substring(CODIGO,6,1) in ('2','3','9') ");
    EXPECT_EQ(forward(), (Recnos{2, 3}));
    t.setFilter("TIPO = 'X'");
    EXPECT_TRUE(t.isEmpty());
    // recordCount ignores the filter, while isEmpty honors it.
    EXPECT_EQ(t.recordCount(), 5u);
    t.clearFilter();
    EXPECT_EQ(forward(), (Recnos{1, 2, 3, 4, 5}));
    // A filter that names an unknown field fails when it is set.
    EXPECT_THROW(t.setFilter("NAOEXISTE = 'E'"), store::StoreError);
}

TEST_F(FiveRecords, ZapNeedsExclusiveUseAndKeepsTheStructure) {
    // On a shared open, zap is refused with LockedError and removes nothing.
    EXPECT_THROW(t.zap(), store::LockedError);
    EXPECT_EQ(t.physicalCount(), 5u);
    t.close();
    t.open(scratch.path, "ITEM", OpenMode::Exclusive);
    t.zap();
    EXPECT_EQ(t.physicalCount(), 0u);
    t.first();
    EXPECT_TRUE(t.eof());
    t.append();
    t.setText("CODIGO", "000009");
    t.post();
    t.close();
    std::string bytes = store::readWholeFile(scratch.path / "ITEM.dbf");
    // After the zap and one append, the file is the 194-byte header, one 46-byte record and the
    // end mark: 241 bytes.
    EXPECT_EQ(bytes.size(), 34 + 32 * 5 + (1 + 6 + 20 + 10 + 1 + 8) + 1u);
    t.open(scratch.path, "ITEM");
    EXPECT_EQ(t.fields().size(), 5u);
    // The reopened table starts on record 1, the one appended after the zap.
    EXPECT_EQ(t.text("CODIGO"), "000009");
}

TEST(MemoryTable, DefineAppendDeleteIterateCount) {
    store::MemoryTable m;
    m.addField("CODIGO", 'C', 4);
    m.addField("VALOR", 'N', 8, 2);
    const double values[] = {1.005, 2.5, 3.005, 4.125};
    for (int i = 1; i <= 4; ++i) {
        m.append();
        // Field names ignore case, and text wider than CODIGO's 4 is cut, so C1XYZ becomes C1XY.
        m.setText("codigo", "C" + std::to_string(i) + "XYZ");
        m.setNumber("VALOR", values[i - 1]);
    }
    EXPECT_EQ(m.count(), 4u);
    m.first();
    m.next();
    // first() then next() puts the cursor on the second row, which is the one removed.
    m.deleteRow();
    EXPECT_EQ(m.count(), 3u);
    std::vector<std::string> codes;
    for (m.first(); !m.eof(); m.next()) codes.push_back(m.text("CODIGO") + "=" + m.text("VALOR"));
    // VALOR is N(8,2), so 1.005, 3.005 and 4.125 are shown at two decimals as 1.01, 3.01 and 4.13.
    EXPECT_EQ(codes, (std::vector<std::string>{"C1XY=1.01", "C3XY=3.01", "C4XY=4.13"}));
    EXPECT_THROW(m.text("OUTRO"), store::MissingFieldError);
    m.first();
    // Text that is not a number is refused by the numeric field.
    EXPECT_THROW(m.setText("VALOR", "abc"), store::ValueError);
    m.clear();
    EXPECT_EQ(m.count(), 0u);
    // clear leaves no rows, and the cursor is at eof.
    EXPECT_TRUE(m.eof());
}

}  // namespace

namespace {

TEST(DbfNavigation, TheCurrentRecordSurvivesScansAndStaysPutAtTheTop) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "LONGA", {{"CODIGO", 'C', 6, 0}});
    DbfTable t;
    t.open(scratch.path, "LONGA");
    for (int i = 1; i <= 3000; ++i) {
        t.append();
        t.setText("CODIGO", std::to_string(i));
        t.post();
    }
    t.first();
    t.next();
    EXPECT_EQ(t.text("CODIGO"), "2");
    // Scans read the file in blocks; the record under the cursor must not change under it.
    EXPECT_FALSE(t.locate("CODIGO", {"nenhum"}));
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_EQ(t.text("CODIGO"), "2");
    // recordCount and isEmpty, called after the failed locate, must also leave record 2 under the
    // cursor.
    EXPECT_EQ(t.recordCount(), 3000u);
    EXPECT_FALSE(t.isEmpty());
    EXPECT_EQ(t.text("CODIGO"), "2");
    std::uint32_t walked = 0;
    for (t.first(); !t.eof(); t.next()) ++walked;
    EXPECT_EQ(walked, 3000u);

    t.first();
    // prior() at the first record sets bof but keeps the cursor on record 1.
    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_EQ(t.text("CODIGO"), "1");
    t.last();
    t.next();
    EXPECT_TRUE(t.eof());
    // next() past the last record sets eof, and prior() from there returns to record 3000 and
    // clears eof.
    t.prior();
    EXPECT_EQ(t.recno(), 3000u);
    EXPECT_FALSE(t.eof());
}

}  // namespace
