// Tags kept in step by a table through many changes: walking gives exactly the live records in
// key order, every page checks out, and dbftool (a separate program) agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

#include "store/dbf_table.h"
#include "store/text.h"

namespace fs = std::filesystem;

namespace {

// Makes a fresh directory under the system temp folder with mkdtemp, throwing if that fails, and
// removes the whole tree on destruction, ignoring errors so a failed cleanup never throws from a
// destructor.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cdxtable-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The test's own copy of one record, kept apart from the store so tag contents can be checked
// against it.
struct Values {
    std::string nome;
    int day = 0;  // days after 2020-01-01, -1 for an empty date
    bool deleted = false;
};

// Uses 28-day months and 12-month years so every day count gives a real date; e.g. day 400: d = 1
// + 400 % 28 = 9, m = 1 + 14 % 12 = 3, y = 2020 + 400 / 336 = 2021, giving "2021-03-09".
std::string dateText(int day) {
    if (day < 0) return "";
    int y = 2020, m = 1, d = 1 + day % 28;
    m += (day / 28) % 12;
    y += day / (28 * 12);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The key a tag must hold for a record, from the values the test wrote (not from the store).
std::string expectedKey(const std::string& tag, const Values& v) {
    // A NOME key is the upper-cased name padded with spaces to the field's 30 characters.
    if (tag == "NOME") {
        std::string k = store::upperCase(v.nome);
        k.resize(30, ' ');
        return k;
    }
    // A DATA key is the date as YYYYMMDD, e.g. "2021-03-09" becomes "20210309"; an empty date keys
    // as 8 spaces.
    std::string d = dateText(v.day);
    if (d.empty()) return std::string(8, ' ');
    return d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
}

// Only ten parts are used, so names repeat often and many records share a key, which puts the
// record number's tie-breaking under test.
std::string randomName(std::mt19937& rng) {
    static const char* parts[] = {"ana", "Bruno", "carla", "Diego", "Elisa", "fabio", "Gil", "Helena", "ivo", "Joana"};
    std::string s = std::string(parts[rng() % 10]) + " " + parts[rng() % 10];
    if (rng() % 4 == 0) s += " " + std::to_string(rng() % 1000);
    return s;
}

// A day of -1 stores an empty date through std::nullopt rather than a parsed date.
void setValues(store::DbfTable& t, const Values& v) {
    t.setText("NOME", v.nome);
    if (v.day < 0)
        t.setDate("DATA", std::nullopt);
    else
        t.setDate("DATA", store::parseDate(dateText(v.day)));
}

TEST(TagsThroughTable, FiftyThousandRecordsThenAppendsEditsAndDeletes) {
    TempDir dir;
    {
        store::TableCreator creator;
        ASSERT_TRUE(creator.begin(2, 3));
        ASSERT_TRUE(creator.addField("NOME", 'C', 30));
        ASSERT_TRUE(creator.addField("DATA", 'D', 8));
        ASSERT_TRUE(creator.addField("VALOR", 'N', 10, 2));
        ASSERT_TRUE(creator.execute(dir.path, "CLIENTES", store::CodePage::Cp850)) << creator.lastError();
    }
    std::mt19937 rng(2024);
    // Slot 0 stays unused so each index equals its record number, which starts at 1.
    std::vector<Values> model(1);  // model[recno]
    // About one record in twenty gets an empty date.
    auto randomValues = [&] { return Values{randomName(rng), rng() % 20 == 0 ? -1 : static_cast<int>(rng() % 2000)}; };

    {
        store::DbfTable t;
        t.open(dir.path, "CLIENTES", store::OpenMode::Exclusive);
        for (int i = 0; i < 50000; ++i) {
            Values v = randomValues();
            t.append();
            setValues(t, v);
            t.setNumber("VALOR", i % 1000);
            t.post();
            model.push_back(v);
        }
        // Both tags are created only after the 50000 records exist; every later change must then
        // keep them in step one record at a time.
        t.createTag("NOME", "UPPER(NOME)");
        t.createTag("DATA", "DTOS(DATA)");
    }

    store::DbfTable t;
    // Reopened by a different spelling of the file name, and a tag by a lower-case name, so lookup
    // must not depend on case or extension.
    t.open(dir.path, "clientes.dbf", store::OpenMode::Shared);
    t.openTag("nome");
    t.openTag("DATA");
    for (int i = 0; i < 10000; ++i) {
        Values v = randomValues();
        t.append();
        setValues(t, v);
        t.post();
        model.push_back(v);
    }
    // Draws from 1 to model.size() - 1 and retries until it hits a record not yet deleted.
    auto randomLive = [&] {
        for (;;) {
            std::uint32_t r = 1 + rng() % static_cast<std::uint32_t>(model.size() - 1);
            if (!model[r].deleted) return r;
        }
    };
    for (int i = 0; i < 5000; ++i) {
        std::uint32_t r = randomLive();
        ASSERT_TRUE(t.go(r));
        Values v = randomValues();
        t.edit();
        setValues(t, v);
        t.post();
        model[r] = v;
    }
    for (int i = 0; i < 5000; ++i) {
        std::uint32_t r = randomLive();
        ASSERT_TRUE(t.go(r));
        t.deleteRecord();
        model[r].deleted = true;
    }

    for (const std::string tag : {"NOME", "DATA"}) {
        SCOPED_TRACE(tag);
        // Every record keeps a key, deleted ones included; the table hides the deleted.
        std::vector<std::pair<std::string, std::uint32_t>> all, live;
        for (std::uint32_t r = 1; r < model.size(); ++r) {
            all.emplace_back(expectedKey(tag, model[r]), r);
            if (!model[r].deleted) live.emplace_back(expectedKey(tag, model[r]), r);
        }
        // Sorting the (key, record) pairs gives the tag's order, equal keys falling back to record
        // number.
        std::sort(all.begin(), all.end());
        std::sort(live.begin(), live.end());

        store::CdxTag* cdx = t.tag(tag);
        ASSERT_NE(cdx, nullptr);
        ASSERT_NO_THROW(cdx->verify());
        std::vector<std::pair<std::string, std::uint32_t>> inTag;
        for (const auto& e : cdx->entries()) inTag.emplace_back(e.key, e.recno);
        EXPECT_TRUE(inTag == all);

        t.setOrder(tag);
        std::vector<std::uint32_t> walked, backwards;
        for (t.first(); !t.eof(); t.next()) walked.push_back(t.recno());
        for (t.last(); !t.bof(); t.prior()) backwards.push_back(t.recno());
        std::reverse(backwards.begin(), backwards.end());
        std::vector<std::uint32_t> want;
        for (const auto& e : live) want.push_back(e.second);
        // 50000 built plus 10000 appended, less 5000 deleted, leaves 55000; edits change no count.
        EXPECT_EQ(walked.size(), 55000u);
        EXPECT_TRUE(walked == want);
        EXPECT_TRUE(backwards == want);
    }
    // Closed before the separate program reads the same files.
    t.close();

    // Double quotes: understood by the POSIX shell and by Windows' cmd alike.
    std::string command = std::string(NOTADESK_BIN_DIR) + "/dbftool check \"" + dir.path.string() + "\" CLIENTES NOME DATA";
    int status = std::system(command.c_str());
    // The tool must have exited normally, not by a signal, and with status 0.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

// Walking while another open of the table appends: the walker's cached leaf is dropped as soon
// as the change counter moves, so it sees the new key at its place.
TEST(TagsThroughTable, AWalkerSeesAnotherOpensAppend) {
    TempDir dir;
    {
        store::TableCreator creator;
        ASSERT_TRUE(creator.begin(2, 1));
        ASSERT_TRUE(creator.addField("CODIGO", 'C', 6));
        ASSERT_TRUE(creator.execute(dir.path, "ITEM", store::CodePage::Cp850));
        store::DbfTable t;
        t.open(dir.path, "ITEM", store::OpenMode::Exclusive);
        // Only even codes, 000000 to 003998, so an odd code such as 001001 has a gap to fall into.
        for (int i = 0; i < 2000; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", i * 2);
            t.append();
            t.setText("CODIGO", code);
            t.post();
        }
        t.createTag("ICOD", "CODIGO");
    }
    store::DbfTable walker, writer;
    // Two opens of one table with the default mode, one to walk and one to write.
    walker.open(dir.path, "ITEM");
    writer.open(dir.path, "ITEM");
    walker.openTag("ICOD");
    writer.openTag("ICOD");
    walker.setOrder("ICOD");
    // Positions the walker on 001000, the key just before where the writer's new key will go.
    ASSERT_TRUE(walker.seek("001000"));
    writer.append();
    writer.setText("CODIGO", "001001");
    writer.post();
    // The walker must find 001001 next, not jump over it to 001002.
    walker.next();
    EXPECT_EQ(walker.text("CODIGO"), "001001");
    walker.next();
    EXPECT_EQ(walker.text("CODIGO"), "001002");
}

}  // namespace
