// Damaged tables give a clear error and nothing is written through them.
#include <gtest/gtest.h>

#include "dbf_test_support.h"
#include "store/os_file.h"
#include "store/sql_connection.h"

namespace {

using store::DbfTable;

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
    return dbftest::readFile(folder / "DANO.dbf");
}

void putLe(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(DbfDamage, OpeningADamagedTableFailsClearlyAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbftest::ScratchFolder scratch;
        std::string bytes = goodTable(scratch.path);
        c.damage(bytes);
        dbftest::writeFile(scratch.path / "DANO.dbf", bytes);
        auto before = dbftest::snapshot(scratch.path);
        for (auto mode : {store::OpenMode::Shared, store::OpenMode::Exclusive}) {
            DbfTable t;
            try {
                t.open(scratch.path, "dano", mode);
                ADD_FAILURE() << "opened";
            } catch (const store::DamagedFileError& e) {
                EXPECT_NE(std::string(e.what()).find("DANO"), std::string::npos) << e.what();
            }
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
    t.last();
    // Another program cuts the last record off; the count stays as it was.
    std::filesystem::resize_file(scratch.path / "DANO.dbf", bytes.size() - 10);
    auto before = dbftest::snapshot(scratch.path);
    t.append();
    t.setText("CODIGO", "NOVO");
    EXPECT_THROW(t.post(), store::DamagedFileError);
#ifndef NOTADESK_WITHOUT_SQL
    store::SqlConnection sql(scratch.path);
    for (const char* query : {"select count(*) n from dano", "select codigo from dano"}) {
        SCOPED_TRACE(query);
        store::SqlQuery q(sql);
        q.add(query);
        try {
            q.open();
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
        store::OsFile f;
        f.open(scratch.path / "DANO.dbf", store::OsFile::Share::Shared);
        f.writeAt(4, bytes.data() + 4, 4);
    }
    auto before = dbftest::snapshot(scratch.path);
    t.append();
    t.setText("CODIGO", "NOVO");
    EXPECT_THROW(t.post(), store::DamagedFileError);
    EXPECT_THROW(t.first(), store::DamagedFileError);
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
}

}  // namespace
