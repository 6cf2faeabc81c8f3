// What only Windows can show: the share modes of the opens, LockFileEx at the offsets the ERP
// looks at, two stations writing one table at once, and the program's own drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <set>

#include "startup/locations.h"
#include "store/cdx_tag.h"
#include "store/dbf_table.h"
#include "store/errors.h"
#include "store/os_file.h"
#include "store/whole_file.h"
#include "tests/store/dbf_test_support.h"
#include "tests/windows/station_process.h"

namespace {

namespace fs = std::filesystem;
using store::DbfTable;
using store::OpenMode;
using winstation::station;

constexpr unsigned kHeader = 34 + 32 * 2;
constexpr unsigned kRecord = 1 + 6 + 10;

// A handle on the file as the ERP opens a table for shared use, and its LockFileEx calls.
class ErpHandle {
public:
    explicit ErpHandle(const fs::path& file)
        : h_(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ErpHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    bool opened() const { return h_ != INVALID_HANDLE_VALUE; }
    bool lock(std::uint64_t offset, std::uint64_t length = 1) {
        OVERLAPPED ov = at(offset);
        return ::LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                            static_cast<DWORD>(length >> 32), &ov);
    }
    void unlock(std::uint64_t offset, std::uint64_t length = 1) {
        OVERLAPPED ov = at(offset);
        ::UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
    }

private:
    static OVERLAPPED at(std::uint64_t offset) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return ov;
    }
    HANDLE h_;
};

class WindowsTable : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    fs::path file;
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
    // Whether [offset, offset + length) is locked, as another handle sees it.
    bool heldByOthers(std::uint64_t offset, std::uint64_t length = 1) {
        ErpHandle other(file);
        EXPECT_TRUE(other.opened());
        if (!other.lock(offset, length)) return true;
        other.unlock(offset, length);
        return false;
    }
    std::wstring wide(const fs::path& p) { return p.wstring(); }
};

TEST_F(WindowsTable, LocksSitWhereTheErpLooksForThem) {
    DbfTable a;
    a.open(scratch.path, "ESTOQUE");
    ASSERT_TRUE(a.go(3));
    a.edit();
    const std::uint64_t record3 = 0x40000000ull + kHeader + 2 * kRecord;
    EXPECT_TRUE(heldByOthers(record3));
    EXPECT_FALSE(heldByOthers(record3 - 1));
    EXPECT_FALSE(heldByOthers(record3 + 1));
    EXPECT_FALSE(heldByOthers(0x40000000ull));
    a.cancel();
    EXPECT_FALSE(heldByOthers(record3));
    a.lockTable();
    EXPECT_TRUE(heldByOthers(0x40000001ull));
    EXPECT_TRUE(heldByOthers(0x7FFFFFFDull));
    EXPECT_FALSE(heldByOthers(0x7FFFFFFEull));
    EXPECT_FALSE(heldByOthers(0x40000000ull));
    a.unlockTable();

    // The other way round: what the ERP holds, we are refused.
    {
        ErpHandle erp(file);
        const std::uint64_t record2 = 0x40000000ull + kHeader + kRecord;
        ASSERT_TRUE(erp.lock(record2));
        ASSERT_TRUE(a.go(2));
        EXPECT_THROW(a.edit(), store::LockedError);
        ASSERT_TRUE(a.go(3));
        EXPECT_NO_THROW(a.edit());
        a.cancel();
        ASSERT_TRUE(erp.lock(0x40000000ull));  // the ERP is appending
        a.append();
        a.setText("CODIGO", "P5");
        EXPECT_THROW(a.post(), store::LockedError);
        EXPECT_EQ(a.physicalCount(), 4u);
    }
    a.close();

    // With the structural index the other scheme applies: record r at 0x7FFFFFFE - r.
    {
        store::OsFile f;
        f.open(file, store::OsFile::Share::Shared);
        std::uint8_t flag = 0x01;
        f.writeAt(28, &flag, 1);
    }
    std::vector<store::KeyEntry> keys;
    for (std::uint32_t r = 1; r <= 4; ++r) keys.push_back({"P" + std::to_string(r) + "    ", r});
    store::CdxTag::build(scratch.path / "estoque.cdx", "CODIGO", "CODIGO", 6, ' ', keys);
    a.open(scratch.path, "ESTOQUE");
    ASSERT_TRUE(a.go(3));
    a.edit();
    EXPECT_TRUE(heldByOthers(0x7FFFFFFEull - 3));
    EXPECT_FALSE(heldByOthers(record3));
    a.setText("CODIGO", "P9");
    a.post();
    EXPECT_FALSE(heldByOthers(0x7FFFFFFEull - 3));
}

TEST_F(WindowsTable, ARecordHeldByAnotherProcessIsRefused) {
    const fs::path ready = scratch.path / "ready", release = scratch.path / "release";
    auto other = station({L"hold", wide(scratch.path), L"ESTOQUE", L"2", wide(ready), wide(release)});
    ASSERT_TRUE(winstation::waitFor(ready));
    DbfTable a;
    a.open(scratch.path, "ESTOQUE");
    ASSERT_TRUE(a.go(2));
    EXPECT_THROW(a.edit(), store::LockedError);
    EXPECT_TRUE(heldByOthers(0x40000000ull + kHeader + kRecord));
    ASSERT_TRUE(a.go(3));
    EXPECT_NO_THROW(a.edit()) << "only record 2 is held";
    a.cancel();
    winstation::touch(release);
    EXPECT_EQ(other->wait(), 0);
    ASSERT_TRUE(a.go(2));
    EXPECT_NO_THROW(a.edit()) << "the other station let go";
    a.setText("CODIGO", "P2X");
    a.post();
}

TEST_F(WindowsTable, AnExclusiveOpenRefusesEveryOtherOpen) {
    // Another process holds the table exclusively: no open of ours, nor the ERP's, gets in.
    {
        const fs::path ready = scratch.path / "ready", release = scratch.path / "release";
        auto other = station({L"exclusive", wide(scratch.path), L"ESTOQUE", wide(ready), wide(release)});
        ASSERT_TRUE(winstation::waitFor(ready));
        for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            DbfTable b;
            EXPECT_THROW(b.open(scratch.path, "ESTOQUE", mode), store::LockedError);
        }
        ErpHandle erp(file);
        EXPECT_FALSE(erp.opened());
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        winstation::touch(release);
        EXPECT_EQ(other->wait(), 0);
    }
    // And the other way round; a shared open lets another shared open in.
    struct Case {
        OpenMode ours;
        int otherExit;  // 0 opened, 3 refused
    };
    for (const Case& c : {Case{OpenMode::Exclusive, 3}, Case{OpenMode::Shared, 0}}) {
        DbfTable a;
        a.open(scratch.path, "ESTOQUE", c.ours);
        EXPECT_EQ(station({L"open", wide(scratch.path), L"ESTOQUE"})->wait(), c.otherExit);
        a.close();
        EXPECT_EQ(station({L"open", wide(scratch.path), L"ESTOQUE"})->wait(), 0);
    }
}

// Two stations append to one table with two tags, one through a mapping of the files and one
// through the files themselves: every record arrives once and the tags hold every key.
TEST(WindowsStations, TwoProcessesAppendingAtOnceLoseAndDoubleNothing) {
    dbftest::ScratchFolder scratch;
    dbftest::createTable(scratch.path, "MOVTO", {{"CODIGO", 'C', 8, 0}, {"NOME", 'C', 20, 0}});
    {
        DbfTable t;
        t.open(scratch.path, "MOVTO");
        t.createTag("MOVCOD", "CODIGO");
        t.createTag("MOVNOM", "UPPER(NOME)+CODIGO");
    }
    constexpr int kEach = 1500;
    const fs::path go = scratch.path / "go";
    const std::wstring folder = scratch.path.wstring(), each = std::to_wstring(kEach);
    auto a = station({L"append", folder, L"MOVTO", L"A", each, L"1", go.wstring()});
    auto b = station({L"append", folder, L"MOVTO", L"B", each, L"0", go.wstring()});
    winstation::touch(go);
    EXPECT_EQ(a->wait(), 0);
    EXPECT_EQ(b->wait(), 0);

    DbfTable t;
    t.open(scratch.path, "MOVTO");
    ASSERT_EQ(t.physicalCount(), 2u * kEach);
    std::set<std::string> codes;
    for (t.first(); !t.eof(); t.next()) codes.insert(t.text("CODIGO"));
    EXPECT_EQ(codes.size(), 2u * kEach);
    EXPECT_EQ(*codes.begin(), "A0000001");
    EXPECT_EQ(*codes.rbegin(), "B0001500");
    t.close();
    const std::string bytes = store::readWholeFile(scratch.path / "MOVTO.dbf");
    EXPECT_EQ(bytes.size(), 34 + 64 + 2u * kEach * 29 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    winstation::Process check(winstation::binFolder() / "dbftool.exe", {L"check", folder, L"MOVTO", L"MOVCOD", L"MOVNOM"});
    EXPECT_EQ(check.wait(), 0) << "dbftool check";
}

// \QAP\FIRMA001 is found on the drive the program runs from, whatever the current folder.
// The drive is one the test may write on (scripts/test-windows.sh maps a temporary folder).
TEST(WindowsLocations, CompanyFolderIsOnTheProgramsDrive) {
    const char* drive = std::getenv("NOTADESK_TEST_PROGRAM_DRIVE");
    ASSERT_TRUE(drive && *drive) << "NOTADESK_TEST_PROGRAM_DRIVE (a spare drive, e.g. Q:) is not set: "
                                    "run the tests through scripts/test-windows.sh";
    const fs::path root = fs::path(std::string(drive) + "\\");
    ASSERT_NE(root.root_name(), fs::current_path().root_name()) << "the drive must not be the current one";
    fs::create_directories(root / "QAP" / "FIRMA001");
    fs::create_directories(root / "Norvix" / "bin");
    const fs::path program = root / "Norvix" / "bin" / "windows_station.exe";
    fs::copy_file(winstation::binFolder() / "windows_station.exe", program, fs::copy_options::overwrite_existing);
    ::SetEnvironmentVariableW(L"NOTADESK_DRIVE", nullptr);
    dbftest::ScratchFolder scratch;
    const fs::path out = scratch.path / "located.txt";
    winstation::Process locate(program, {L"locate", L"\\qap\\firma001", out.wstring()});
    EXPECT_EQ(locate.wait(), 0);
    EXPECT_EQ(store::readWholeFile(out), std::string(drive) + "\\QAP\\FIRMA001");
    std::error_code ec;
    fs::remove_all(root / "QAP", ec);
    fs::remove_all(root / "Norvix", ec);
}

// Names go to the system in UTF-16: a folder in any script holds tables and tags like any other.
TEST(WindowsNames, TablesAndTagsInAFolderNamedInOtherScripts) {
    dbftest::ScratchFolder scratch;
    const fs::path folder = scratch.path / L"EMPRESA SÃO JOÃO \u682A\u5F0F\u4F1A\u793E";
    fs::create_directories(folder);
    dbftest::createTable(folder, "CLIENTES", {{"NOME", 'C', 20, 0}});
    {
        DbfTable t;
        t.open(folder, "clientes");
        for (const char* name : {"AÇÃO", "ÁGUA"}) {
            t.append();
            t.setText("NOME", name);
            t.post();
        }
        t.createTag("CLINOM", "NOME");
    }
    DbfTable t;
    t.open(folder, "CLIENTES");
    EXPECT_EQ(t.path(), folder / "CLIENTES.dbf");
    t.openTag("clinom");
    t.setOrder("CLINOM");
    t.first();
    EXPECT_EQ(t.text("NOME"), "AÇÃO");
    t.next();
    EXPECT_EQ(t.text("NOME"), "ÁGUA");
    EXPECT_TRUE(fs::exists(folder / L"CLINOM.cdx"));
}

// Files on a network drive are read and written through the file, never through a view (the
// script marks N: as a network drive in Wine's settings).
TEST(WindowsMapping, FilesOnANetworkDriveAreNotMapped) {
    const char* drive = std::getenv("NOTADESK_TEST_NETWORK_DRIVE");
    ASSERT_TRUE(drive && *drive) << "NOTADESK_TEST_NETWORK_DRIVE (a network drive, e.g. N:) is not set: "
                                    "run the tests through scripts/test-windows.sh";
    ASSERT_EQ(::GetDriveTypeA((std::string(drive) + "\\").c_str()), static_cast<UINT>(DRIVE_REMOTE));
    dbftest::ScratchFolder local;
    const fs::path remote = fs::path(std::string(drive) + "\\") / local.path.filename();
    fs::create_directories(remote);
    for (const fs::path& folder : {local.path, remote}) {
        SCOPED_TRACE(folder.string());
        dbftest::createTable(folder, "MOVTO", {{"CODIGO", 'C', 8, 0}});
        DbfTable t;
        t.open(folder, "MOVTO");
        t.append();
        t.setText("CODIGO", "X1");
        t.post();
        store::OsFile f;
        f.open(folder / "MOVTO.dbf", store::OsFile::Share::Shared);
        EXPECT_EQ(f.mapped(), folder == local.path);
        ASSERT_TRUE(t.go(1));
        EXPECT_EQ(t.text("CODIGO"), "X1");
    }
    std::error_code ec;
    fs::remove_all(remote, ec);
}

}  // namespace
