// Reads through a shared mapping: what another open writes is seen at once, what we rewrite in
// place is seen by the other open, and a file cut short under the mapping is read as short
// (or reported as damage) instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "dbf_test_support.h"
#include "store/errors.h"
#include "store/os_file.h"

namespace {

using store::OsFile;

// A folder on a file system that is always mapped: tmpfs (/dev/shm) where the system has it,
// else the temporary folder (ext4 on our machines).
std::filesystem::path mappedScratchFolder() {
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    std::string pattern = (base / "mapeado-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

class MappedFile : public ::testing::Test {
protected:
    std::filesystem::path folder = mappedScratchFolder();
    std::filesystem::path file = folder / "dados.bin";
    int other = -1;  // an unrelated open of the same file, as another program would have

    void SetUp() override {
        dbftest::writeFile(file, std::string(64 * 1024, 'a'));
        other = ::open(file.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
    }
    void TearDown() override {
        ::close(other);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void openMapped(OsFile& f) {
        f.open(file, OsFile::Share::Shared);
        ASSERT_TRUE(f.mapped()) << folder << " is not on a file system we map";
    }
};

TEST_F(MappedFile, ChangesOfEitherOpenAreSeenByTheOtherAtOnce) {
    OsFile f;
    ASSERT_NO_FATAL_FAILURE(openMapped(f));
    char c = 0;
    ASSERT_EQ(f.readAt(100, &c, 1), 1u);
    EXPECT_EQ(c, 'a');

    ASSERT_EQ(::pwrite(other, "b", 1, 100), 1);
    ASSERT_EQ(f.readAt(100, &c, 1), 1u);
    EXPECT_EQ(c, 'b');

    f.rewriteAt(8, "1234", 4);
    char back[4] = {};
    ASSERT_EQ(::pread(other, back, 4, 8), 4);
    EXPECT_EQ(std::string(back, 4), "1234");

    // Bytes another program appends are read through the file, then from the mapping.
    ASSERT_EQ(::pwrite(other, "zz", 2, 64 * 1024), 2);
    char tail[2] = {};
    ASSERT_EQ(f.readAt(64 * 1024, tail, 2), 2u);
    ASSERT_EQ(f.readAt(64 * 1024, tail, 2), 2u);
    EXPECT_EQ(std::string(tail, 2), "zz");
}

TEST_F(MappedFile, AFileCutShortUnderTheMappingReadsShortInsteadOfEndingTheProcess) {
    OsFile f;
    ASSERT_NO_FATAL_FAILURE(openMapped(f));
    char buf[512];
    ASSERT_EQ(f.readAt(60000, buf, sizeof buf), sizeof buf);
    ASSERT_EQ(::ftruncate(other, 4096), 0);
    EXPECT_EQ(f.readAt(60000, buf, sizeof buf), 0u);
    EXPECT_EQ(f.readAt(0, buf, sizeof buf), sizeof buf);
    // A rewrite past the new end goes through the file (which grows again), without a fault.
    f.rewriteAt(8000, "x", 1);
    EXPECT_EQ(f.size(), 8001u);
}

TEST(MappedIndex, AnIndexCutShortUnderAnOpenTagIsReportedAsDamage) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "CLIENTE", {{"CODIGO", 'C', 8, 0}});
    {
        store::DbfTable t;
        t.open(scratch.path, "CLIENTE");
        for (int i = 0; i < 3000; ++i) {
            t.append();
            t.setText("CODIGO", std::to_string(100000 + i));
            t.post();
        }
        t.createTag("CLICOD", "CODIGO");
    }
    store::DbfTable t;
    t.open(scratch.path, "CLIENTE");
    t.openTag("CLICOD");
    t.setOrder("CLICOD");
    auto cdx = scratch.path / "CLICOD.cdx";
    if (!std::filesystem::exists(cdx)) cdx = scratch.path / "CLICOD.CDX";
    std::filesystem::resize_file(cdx, 2048);
    EXPECT_THROW(t.seek("101500"), store::DamagedFileError);
}

}  // namespace
