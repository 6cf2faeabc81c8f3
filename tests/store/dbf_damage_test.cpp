// Damaged tables give a clear error and nothing is written through them.
#include <gtest/gtest.h>

#include "dbf_test_support.h"
#include "store/file_mapping.h"
#include "store/os_file.h"
#include "store/sql_connection.h"
#include "store/whole_file.h"

namespace {

using store::DbfTable;

// Builds a valid DANO table with fields C6, N8.2 and D8 and three records, then returns its bytes,
// so every damage case starts from the same file. The header is 34 + 32 * 3 = 130 bytes and a
// record is 1 + 6 + 8 + 8 = 23 bytes, so the file is 130 + 3 * 23 + 1 = 200 bytes long; the
// offsets the cases below change rest on these sizes.
std::string goodTable(const std::filesystem::path& folder) {
    dbftest::createTable(folder, "DANO", {{"CODIGO", 'C', 6, 0}, {"VALOR", 'N', 8, 2}, {"DATA", 'D', 8, 0}});
    DbfTable t;
    t.open(folder, "DANO");
    for (int i = 1; i <= 3; ++i) {
        t.append();
        t.setInteger("VALOR", i);
        t.post();
    }
    t.close();
    return store::readWholeFile(folder / "DANO.dbf");
}

// Writes the low `bytes` bytes of v at `at`, least significant first, which is how the header
// stores its counts and lengths. s must already hold at + bytes characters, because operator[]
// does not grow the string.
void putLe(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(DbfDamage, OpeningADamagedTableFailsClearlyAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Each case breaks one rule of the 200-byte table. Offset 4 holds the record count, set to 10
    // where only 3 records fit. Offset 8 holds the header length, which should be 130, so 129 and
    // 131 are each one byte off. Offset 10 holds the record length, set to 5 where the fields need
    // 23. Byte 128 is the 0x0D that ends the descriptors, and byte 130 is the first record's
    // deletion flag.
    const Case cases[] = {
        {"header cut at 20 bytes", [](std::string& s) { s.resize(20); }},
        {"header cut inside the descriptors", [](std::string& s) { s.resize(80); }},
        {"empty file", [](std::string& s) { s.clear(); }},
        {"count beyond the end", [](std::string& s) { putLe(s, 4, 10, 4); }},
        {"last record cut short", [](std::string& s) { s.resize(s.size() - 6); }},
        {"header length past the end", [](std::string& s) { putLe(s, 8, 60000, 2); }},
        {"record length shorter than the fields", [](std::string& s) { putLe(s, 10, 5, 2); }},
        {"header one byte longer than its fields", [](std::string& s) { putLe(s, 8, 131, 2); }},
        {"header one byte shorter than its fields", [](std::string& s) { putLe(s, 8, 129, 2); }},
        {"no terminator after the fields", [](std::string& s) { s[128] = 'X'; }},
        {"first record's flag neither blank nor *", [](std::string& s) { s[130] = 'X'; }},
    };
    // Every case gets a fresh folder and table, so damage from one case never carries into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbftest::ScratchFolder scratch;
        std::string bytes = goodTable(scratch.path);
        c.damage(bytes);
        dbftest::writeFile(scratch.path / "DANO.dbf", bytes);
        // Taken after the damaged file is written, so any later difference can only come from the
        // refused opens.
        auto before = dbftest::snapshot(scratch.path);
        // Both modes must refuse the file and leave no trace of the attempt.
        for (auto mode : {store::OpenMode::Shared, store::OpenMode::Exclusive}) {
            DbfTable t;
            try {
                // The lowercase name still finds DANO.dbf, and the error text must name the table
                // in its stored case.
                t.open(scratch.path, "dano", mode);
                ADD_FAILURE() << "opened";
            } catch (const store::DamagedFileError& e) {
                EXPECT_NE(std::string(e.what()).find("DANO"), std::string::npos) << e.what();
            }
            // A refused open must leave the object closed, not half open on the damaged file.
            EXPECT_FALSE(t.isOpen());
        }
        EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    }
}

TEST(DbfDamage, ATableCutShortWhileOpenIsDamageOnEveryPathAndTakesNoAppend) {
    dbftest::ScratchFolder scratch;
    std::string bytes = goodTable(scratch.path);
    DbfTable t;
    t.open(scratch.path, "DANO");
    // The cursor sits on record 3 before the cut, so the open table still counts 3 records while
    // the file keeps only part of the third.
    t.last();
    // Another program cuts the last record off; the count stays as it was.
    std::filesystem::resize_file(scratch.path / "DANO.dbf", bytes.size() - 10);
    // Taken after the cut, so the comparison at the end shows that the refused post and the failed
    // queries wrote nothing.
    auto before = dbftest::snapshot(scratch.path);
    t.append();
    t.setText("CODIGO", "NOVO");
    // The new record is only written at post, and the short file must be noticed there, before any
    // of its bytes reach the file.
    EXPECT_THROW(t.post(), store::DamagedFileError);
#ifndef NOTADESK_WITHOUT_SQL
    // SQL reads the same folder on its own. Both the count and the column read must report the
    // table as damaged rather than answer from the header's count.
    store::SqlConnection sql(scratch.path);
    for (const char* query : {"select count(*) n from dano", "select codigo from dano"}) {
        SCOPED_TRACE(query);
        store::SqlQuery q(sql);
        q.add(query);
        try {
            q.open();
            // rowCount makes the query go through its rows, so an open that returned without
            // reading records cannot pass.
            q.rowCount();
            ADD_FAILURE() << "answered";
        } catch (const store::StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("danificada"), std::string::npos) << e.what();
        }
    }
#endif
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

TEST(DbfDamage, ACountDamagedWhileOpenStopsTheAppendBeforeAnyWrite) {
    dbftest::ScratchFolder scratch;
    std::string bytes = goodTable(scratch.path);
    DbfTable t;
    t.open(scratch.path, "DANO");
    putLe(bytes, 4, 50, 4);  // another program leaves a count past the end
    {
        // Only the four count bytes are rewritten, through a separate shared open, so the rest of
        // the file stays as the open table last saw it.
        store::OsFile f;
        f.open(scratch.path / "DANO.dbf", store::OsFile::Share::Shared);
        f.writeAt(4, bytes.data() + 4, 4);
    }
    auto before = dbftest::snapshot(scratch.path);
    t.append();
    t.setText("CODIGO", "NOVO");
    // A count of 50 puts record 51, where the append would go, far past the file's 200 bytes. The
    // post must stop on that before writing.
    EXPECT_THROW(t.post(), store::DamagedFileError);
    // Navigation checks the count as well, so first() fails instead of reading records that are
    // not there.
    EXPECT_THROW(t.first(), store::DamagedFileError);
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

#ifndef NOTADESK_WITHOUT_SQL  // reads through SQL too; the Windows build has no SQL engine
// Another program cuts a 5-record table down to 2 records while it is open everywhere (the
// count still says 5): a read of records 3 to 5, through the count the readers still hold, is
// the damaged-file error on every path, read through the file or through its mapping.
TEST(DbfDamage, ARecordPastAnEndCutWhileOpenIsDamageOnEveryPath) {
    // The mapping switch is global, so its value is saved here and restored at the end for the
    // tests that follow.
    const bool mappingWas = store::fileMappingEnabled();
    // Each reading path, through a mapping of the file and through plain reads, must report the
    // same damage.
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "read through the file");
        store::setFileMappingEnabled(mapped);
        dbftest::ScratchFolder scratch;
        // CORTE has 27-byte records (1 + 6 + 20) after a 98-byte header (34 + 32 * 2).
        dbftest::createTable(scratch.path, "CORTE", {{"CODIGO", 'C', 6, 0}, {"NOME", 'C', 20, 0}});
        {
            DbfTable w;
            w.open(scratch.path, "CORTE");
            for (int i = 1; i <= 5; ++i) {
                w.append();
                w.setText("CODIGO", std::to_string(i));
                w.setText("NOME", "NOME " + std::to_string(i));
                w.post();
            }
            // The CODIGO tag lets the test reach records through the index as well as in natural
            // order.
            w.createTag("CODIGO", "CODIGO");
        }
        DbfTable t;
        t.open(scratch.path, "CORTE");
        t.openTag("CODIGO");
        store::SqlConnection sql(scratch.path);
        // The connection is told about the tag, so its queries can go through the index too.
        sql.addTableTags("CORTE", {"CODIGO"});
        {
            store::SqlQuery warm(sql);  // the table opened and read before the cut
            warm.add("select count(*) from corte where codigo = '4'");
            warm.open();
        }
        const auto file = scratch.path / "CORTE.dbf";
        // The file is 98 + 5 * 27 + 1 = 234 bytes. Dropping the end mark and three records leaves
        // 234 - 1 - 81 = 152 = 98 + 2 * 27, so records 1 and 2 stay whole while the header still
        // counts 5.
        const std::uintmax_t headerAndTwo = std::filesystem::file_size(file) - 1 - 3 * 27;
        std::filesystem::resize_file(file, headerAndTwo);
        auto before = dbftest::snapshot(scratch.path);

        // Every read of a record past the cut must throw a StoreError whose text calls the table
        // damaged and says the read fell beyond the end of the file. A read that returns normally
        // fails the test.
        auto expectDamage = [](const char* what, const std::function<void()>& read) {
            SCOPED_TRACE(what);
            try {
                read();
                ADD_FAILURE() << "read without error";
            } catch (const store::StoreError& e) {  // SQL passes the damage on as its error
                EXPECT_NE(std::string(e.what()).find("CORTE danificada"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("além do fim do arquivo"), std::string::npos) << e.what();
            }
        };
        ASSERT_TRUE(t.go(2));  // records still in the file read as before
        EXPECT_EQ(t.text("NOME"), "NOME 2");
        // Records 3 to 5 are still inside the count the open table holds, so go() accepts their
        // numbers and must fail only when it reads them.
        expectDamage("go(3)", [&] { t.go(3); });
        expectDamage("go(5)", [&] { t.go(5); });
        expectDamage("walk in natural order", [&] {
            for (t.first(); !t.eof(); t.next()) {
            }
        });
        t.setOrder("CODIGO");
        // Key "4" leads to record 4, which lies past the cut, so the seek must fail when it reads
        // that record.
        expectDamage("seek in tag order", [&] { t.seek("4"); });
        expectDamage("walk in tag order", [&] {
            for (t.first(); !t.eof(); t.next()) {
            }
        });
        // Each query runs through a fresh SqlQuery on the connection that read CORTE before the
        // cut, so it still works from a count of 5.
        for (const char* query : {"select nome from corte where codigo = '4'", "select nome from corte order by codigo",
                                  "select count(*) from corte"}) {
            expectDamage(query, [&] {
                store::SqlQuery q(sql);
                q.add(query);
                q.open();
                q.rowCount();
            });
        }
        // Back in natural order, the append goes by the count alone. The post of record 6 must
        // fail before it writes.
        t.setOrder("");
        t.append();
        t.setText("CODIGO", "6");
        EXPECT_THROW(t.post(), store::DamagedFileError);
        EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    }
    // Restored only after both passes, so each pass runs with the setting it chose.
    store::setFileMappingEnabled(mappingWas);
}
#endif

}  // namespace
