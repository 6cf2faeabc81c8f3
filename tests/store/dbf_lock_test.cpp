// Sharing: record locks at the offsets the ERP's engine uses, exclusive opens, other processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "dbf_test_support.h"
#include "store/os_file.h"

namespace {

using store::DbfTable;
using store::OpenMode;

// Header of the two-field ESTOQUE table: 32 fixed bytes, one 32-byte descriptor per field, then
// 0x0D and 0x00, which makes 98 bytes.
constexpr unsigned kHeader = 34 + 32 * 2;
// Record bytes: the deletion flag, CODIGO of 6 and SALDO of 10, which makes 17.
constexpr unsigned kRecord = 1 + 6 + 10;

class SharedTable : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    std::filesystem::path file;
    void SetUp() override {
        dbftest::createTable(scratch.path, "ESTOQUE", {{"CODIGO", 'C', 6, 0}, {"SALDO", 'N', 10, 2}});
        DbfTable t;
        t.open(scratch.path, "ESTOQUE");
        for (int i = 1; i <= 4; ++i) {
            t.append();
            t.setText("CODIGO", "P" + std::to_string(i));
            t.post();
        }
        file = scratch.path / "ESTOQUE.dbf";
    }
    // Who holds [offset, offset+length) as seen from an unrelated open of the file.
    bool heldByOthers(std::uint64_t offset, std::uint64_t length = 1) {
        // A separate open makes a new open file description. An OFD query therefore reports locks
        // this same process holds through its DbfTable objects, which a classic POSIX lock query
        // would not show.
        int fd = ::open(file.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(length);
        ::fcntl(fd, F_OFD_GETLK, &fl);
        ::close(fd);
        // F_OFD_GETLK sets l_type to F_UNLCK when nothing conflicts with a write lock on the
        // range. Any other value means some other open holds a byte in it.
        return fl.l_type != F_UNLCK;
    }
};

TEST_F(SharedTable, ARecordHeldByAnotherOpenIsRefusedWithLockedError) {
    DbfTable a, b;
    a.open(scratch.path, "ESTOQUE");
    b.open(scratch.path, "estoque");
    ASSERT_TRUE(a.go(3));
    // edit takes record 3's lock and keeps it until post or cancel.
    a.edit();
    a.setNumber("SALDO", 10);
    ASSERT_TRUE(b.go(3));
    try {
        b.edit();
        FAIL() << "second edit allowed";
    } catch (const store::LockedError& e) {
        EXPECT_NE(std::string(e.what()).find("ESTOQUE"), std::string::npos) << e.what();
    }
    // Deleting needs the same record lock. A refused delete leaves the record undeleted.
    EXPECT_THROW(b.deleteRecord(), store::LockedError);
    EXPECT_FALSE(b.isDeleted());
    ASSERT_TRUE(b.go(2));
    b.edit();  // other records are free
    b.cancel();
    // The post writes the value and releases record 3, which b can then take.
    a.post();
    ASSERT_TRUE(b.go(3));
    b.edit();  // released by the post, and b sees a's value
    EXPECT_EQ(b.number("SALDO"), 10);
    b.cancel();

    // A table lock holds every record; appends still pass (they take the header byte).
    a.lockTable();
    // a is editing nothing, yet b is refused on record 1, because the table lock covers every
    // record's byte.
    ASSERT_TRUE(b.go(1));
    EXPECT_THROW(b.edit(), store::LockedError);
    a.unlockTable();
    b.edit();
    b.cancel();
}

TEST_F(SharedTable, LocksSitWhereTheErpLooksForThem) {
    DbfTable a;
    a.open(scratch.path, "ESTOQUE");
    ASSERT_TRUE(a.go(3));
    a.edit();
    // A record lock sits at 0x40000000 plus the record's file offset. Record 3 starts at 98 + 2 *
    // 17 = 132, so its byte is 0x40000084, and only that one byte is held.
    const std::uint64_t record3 = 0x40000000ull + kHeader + 2 * kRecord;
    EXPECT_TRUE(heldByOthers(record3));
    EXPECT_FALSE(heldByOthers(record3 - 1));
    EXPECT_FALSE(heldByOthers(record3 + 1));
    EXPECT_FALSE(heldByOthers(0x40000000ull));
    a.cancel();
    EXPECT_FALSE(heldByOthers(record3));
    a.lockTable();
    // The table lock covers 0x40000001 through 0x7FFFFFFD and leaves both 0x40000000 and
    // 0x7FFFFFFE free.
    EXPECT_TRUE(heldByOthers(0x40000001ull));
    EXPECT_TRUE(heldByOthers(0x7FFFFFFDull));
    EXPECT_FALSE(heldByOthers(0x7FFFFFFEull));
    EXPECT_FALSE(heldByOthers(0x40000000ull));
    a.unlockTable();
    a.close();

    // With the structural-index flag the other scheme applies: record r at 0x7FFFFFFE - r.
    // The structural index opens with the table and is kept like any open tag.
    {
        // Sets byte 28 of the header to 0x01 directly in the file, with no index file beside the
        // table yet.
        store::OsFile f;
        f.open(file, store::OsFile::Share::Shared);
        std::uint8_t flag = 0x01;
        f.writeAt(28, &flag, 1);
    }
    auto before = dbftest::snapshot(scratch.path);
    a.open(scratch.path, "ESTOQUE");
    ASSERT_TRUE(a.go(3));
    EXPECT_THROW(a.edit(), store::StoreError) << "no structural index to keep: writes refused";
    EXPECT_THROW(a.append(), store::StoreError);
    EXPECT_THROW(a.deleteRecord(), store::StoreError);
    // The refused edit, append and delete leave every file as it was.
    EXPECT_EQ(dbftest::snapshot(scratch.path), before);
    a.close();

    // Keys are the CODIGO values padded with blanks to the field's width of 6, paired with record
    // numbers 1 to 4.
    std::vector<store::KeyEntry> keys;
    for (std::uint32_t r = 1; r <= 4; ++r) keys.push_back({"P" + std::to_string(r) + "    ", r});
    store::CdxTag::build(scratch.path / "estoque.cdx", "CODIGO", "CODIGO", 6, ' ', keys);
    a.open(scratch.path, "ESTOQUE");
    // The index opens by itself with the table, and its tag is listed as ESTOQUE.
    EXPECT_EQ(a.openTagNames(), std::vector<std::string>{"ESTOQUE"});
    ASSERT_TRUE(a.go(3));
    a.edit();
    // Under this scheme record 3's lock byte is 0x7FFFFFFE - 3 = 0x7FFFFFFB, and the
    // 0x40000000-based byte goes unused.
    EXPECT_TRUE(heldByOthers(0x7FFFFFFEull - 3));
    EXPECT_FALSE(heldByOthers(record3));
    a.setText("CODIGO", "P9");
    a.post();
    a.setOrder("ESTOQUE");
    std::vector<std::uint32_t> order;
    for (a.first(); !a.eof(); a.next()) order.push_back(a.recno());
    // P9 now sorts after P4, so record 3 coming last in tag order shows that the post updated the
    // structural index.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 4, 3}));
}

TEST_F(SharedTable, ExclusiveOpenIsExclusive) {
    struct Case {
        OpenMode first, second;
        bool allowed;
    };
    // Only two shared opens may coexist. An exclusive open on either side makes the other open
    // fail with LockedError.
    const Case cases[] = {{OpenMode::Shared, OpenMode::Shared, true},
                          {OpenMode::Shared, OpenMode::Exclusive, false},
                          {OpenMode::Exclusive, OpenMode::Shared, false},
                          {OpenMode::Exclusive, OpenMode::Exclusive, false}};
    for (const auto& c : cases) {
        DbfTable a, b;
        a.open(scratch.path, "ESTOQUE", c.first);
        if (c.allowed)
            EXPECT_NO_THROW(b.open(scratch.path, "ESTOQUE", c.second));
        else
            EXPECT_THROW(b.open(scratch.path, "ESTOQUE", c.second), store::LockedError);
        a.close();
        b.close();
        // Once both are closed, the second open must succeed in its own mode, so closing releases
        // whatever the first open held.
        EXPECT_NO_THROW(b.open(scratch.path, "ESTOQUE", c.second));
    }
}

TEST_F(SharedTable, AnotherProcessHoldingARecordOrTheTable) {
    // Two pipes form a handshake. The child writes to toParent after taking each lock, then blocks
    // reading toChild until the parent has finished its checks.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child holds record 2 for edit, then the whole table through an exclusive open, pausing
    // after each step. Any exception gives exit status 1, and _exit ends the child without
    // returning into the test framework.
    if (pid == 0) {
        char c = 0;
        int rc = 0;
        try {
            DbfTable t;
            t.open(scratch.path, "ESTOQUE");
            t.go(2);
            t.edit();
            ::write(toParent[1], "1", 1);
            ::read(toChild[0], &c, 1);
            t.cancel();
            t.close();
            t.open(scratch.path, "ESTOQUE", OpenMode::Exclusive);
            ::write(toParent[1], "2", 1);
            ::read(toChild[0], &c, 1);
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    char c = 0;
    // The child's "1" means record 2 is now locked by another process.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    {
        DbfTable t;
        t.open(scratch.path, "ESTOQUE");
        ASSERT_TRUE(t.go(2));
        // Only the child's record is refused; record 1 is still free.
        EXPECT_THROW(t.edit(), store::LockedError);
        ASSERT_TRUE(t.go(1));
        EXPECT_NO_THROW(t.edit());
        t.cancel();
    }
    ::write(toChild[1], "g", 1);
    // The child's "2" means it now holds an exclusive open, so a shared open from this process
    // must be refused.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    DbfTable t;
    EXPECT_THROW(t.open(scratch.path, "ESTOQUE"), store::LockedError);
    ::write(toChild[1], "g", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child has exited, so its exclusive hold is gone and the open succeeds.
    EXPECT_NO_THROW(t.open(scratch.path, "ESTOQUE"));
}

}  // namespace
