// The store under several writers at once, as on the ERP's file share: two of our processes and
// python3-dbf (a writer that is not ours, which keeps no CDX tags) append to and edit SOAKA, a
// table without tags, while our two processes also append, edit and delete in SOAKB, a table with
// four tags, and keep reading both. At the end no record is lost or doubled, every edit counted,
// every tag passes `dbftool check`, and no reader met a torn record (each record carries a check
// field written together with the fields it checks).
//
// Bounded: NOTADESK_SOAK_SECONDS (default 3) for a longer run on demand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbf_test_support.h"
#include "store/sql_connection.h"

namespace {

using store::DbfTable;
namespace fs = std::filesystem;

constexpr int kOurWorkers = 2;
const char* const kTags[4][2] = {{"BID", "ID"}, {"BNOME", "UPPER(NOME)"}, {"BCHAVE", "CHAVE"}, {"BDATA", "DTOS(DATA)"}};

double soakSeconds() {
    if (const char* env = std::getenv("NOTADESK_SOAK_SECONDS")) return std::max(0.5, std::atof(env));
    return 3.0;
}

// What the check field holds for a record of this identity after n edits.
std::string check(const std::string& id, long n) { return std::to_string(n) + "/" + id; }

void makeTables(const fs::path& folder) {
    dbftest::createTable(folder, "SOAKA", {{"ID", 'C', 12, 0}, {"N", 'N', 8, 0}, {"CHK", 'C', 20, 0}});
    dbftest::createTable(folder, "SOAKB",
                         {{"ID", 'C', 12, 0},
                          {"NOME", 'C', 20, 0},
                          {"CHAVE", 'C', 10, 0},
                          {"DATA", 'D', 8, 0},
                          {"N", 'N', 8, 0},
                          {"CHK", 'C', 20, 0}});
    DbfTable b;
    b.open(folder, "SOAKB");
    for (const auto& tag : kTags) b.createTag(tag[0], tag[1]);
}

// ---- one of our processes ----------------------------------------------------------------------
struct Worker {
    int id;
    fs::path folder;
    std::ofstream log;
    std::mt19937 rng;
    DbfTable a, b;
    store::SqlConnection sql;
    std::vector<std::string> liveB;  // our own live records of SOAKB
    int serial = 0;

    Worker(int worker, const fs::path& f)
        : id(worker), folder(f), log(f / ("worker" + std::to_string(worker) + ".log")), rng(worker * 7919u + 17u) {
        a.open(folder, "SOAKA");
        b.open(folder, "SOAKB");
        for (const auto& tag : kTags) b.openTag(tag[0]);
        b.setOrder("BID");
        sql.setFolder(folder);
        sql.addTableTags("SOAKB", {"BID"});
    }

    std::string nextId() { return "W" + std::to_string(id) + "-" + std::to_string(serial++); }

    // A record read must agree with its check field; anything else is a torn (or lost) write.
    void verify(const char* table, DbfTable& t) {
        const std::string ident = t.text("ID");
        const std::string chk = t.text("CHK");
        if (ident.empty() || chk != check(ident, static_cast<long>(t.integer("N"))))
            log << "TORN " << table << " " << t.recno() << " id=" << ident << " n=" << t.text("N") << " chk=" << chk
                << std::endl;
    }

    void appendA() {
        const std::string ident = nextId();
        a.append();
        a.setText("ID", ident);
        a.setInteger("N", 0);
        a.setText("CHK", check(ident, 0));
        a.post();
        log << "A+ " << ident << std::endl;
    }
    void editA() {
        const std::uint32_t count = a.physicalCount();
        if (count == 0 || !a.go(1 + rng() % count)) return;
        a.edit();  // reads the record again under its lock
        verify("SOAKA", a);
        const std::string ident = a.text("ID");
        const long n = static_cast<long>(a.integer("N")) + 1;
        a.setInteger("N", n);
        a.setText("CHK", check(ident, n));
        a.post();
        log << "A* " << ident << std::endl;
    }
    void fillB(const std::string& ident, long n) {
        static const char* const names[] = {"maria", "JOSÉ", "Ana Paula", "joão", "AÇÚCAR", "zé"};
        b.setText("NOME", std::string(names[rng() % 6]) + " " + std::to_string(rng() % 1000));
        b.setText("CHAVE", std::to_string(1000000000u + rng() % 1000000000u));
        b.setText("DATA", std::to_string(1 + rng() % 28) + "/" + std::to_string(1 + rng() % 12) + "/2024");
        b.setInteger("N", n);
        b.setText("CHK", check(ident, n));
    }
    void appendB() {
        const std::string ident = nextId();
        b.append();
        b.setText("ID", ident);
        fillB(ident, 0);
        try {
            b.post();
        } catch (const store::LockedError&) {
            // A tag held past our wait after the record was counted leaves it deleted.
            log << "B~ " << ident << std::endl;
            throw;
        }
        liveB.push_back(ident);
        log << "B+ " << ident << std::endl;
    }
    // Our own record of SOAKB, found through its tag; false when it is not there (a fault).
    bool seekOwn(const std::string& ident) {
        if (b.seek(ident) && b.text("ID") == ident) return true;
        log << "LOST SOAKB " << ident << std::endl;
        return false;
    }
    void editB() {
        if (liveB.empty()) return;
        const std::string ident = liveB[rng() % liveB.size()];
        if (!seekOwn(ident)) return;
        b.edit();
        verify("SOAKB", b);
        fillB(ident, static_cast<long>(b.integer("N")) + 1);
        b.post();
        log << "B* " << ident << std::endl;
    }
    void deleteB() {
        if (liveB.empty()) return;
        const std::size_t at = rng() % liveB.size();
        const std::string ident = liveB[at];
        if (!seekOwn(ident)) return;
        b.deleteRecord();
        liveB.erase(liveB.begin() + static_cast<std::ptrdiff_t>(at));
        log << "B- " << ident << std::endl;
    }
    void readAll() {
        store::SqlQuery q(sql);
        q.add(rng() % 2 ? "select id, n, chk from soaka" : "select id, n, chk from soakb where id >= 'W'");
        q.open();
        for (; !q.eof(); q.next())
            if (q.text("chk") != check(q.text("id"), static_cast<long>(q.integer("n"))))
                log << "TORN SQL id=" << q.text("id") << " n=" << q.text("n") << " chk=" << q.text("chk") << std::endl;
        a.setOrder("");
        for (a.first(); !a.eof(); a.next()) verify("SOAKA", a);
        b.setOrder(kTags[rng() % 4][0]);
        for (b.first(); !b.eof(); b.next()) verify("SOAKB", b);
        b.setOrder("BID");
    }

    int run(std::chrono::steady_clock::time_point deadline) {
        int locked = 0, steps = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                switch (rng() % 10) {
                case 0: case 1: appendA(); break;
                case 2: case 3: editA(); break;
                case 4: case 5: appendB(); break;
                case 6: editB(); break;
                case 7: deleteB(); break;
                default: readAll(); break;
                }
                ++steps;
            } catch (const store::LockedError&) {
                ++locked;  // another writer held it longer than we wait: that step is not done
                if (a.editing()) a.cancel();
                if (b.editing()) b.cancel();
            } catch (const std::exception& e) {
                log << "ERROR " << e.what() << std::endl;
                return 1;
            }
        }
        log << "END " << steps << " steps, " << locked << " locked" << std::endl;
        return 0;
    }
};

pid_t startWorker(int worker, const fs::path& folder, std::chrono::steady_clock::time_point deadline) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    int status = 1;
    try {
        Worker w(worker, folder);
        status = w.run(deadline);
    } catch (...) {
    }
    std::_Exit(status);
}

struct Logs {
    std::map<std::string, int> appendedA, editsA, appendedB, editsB, deletedB, refusedB;
    std::vector<std::string> faults;  // TORN, LOST, ERROR lines
    std::map<std::string, int> endedBy;

    void read(const std::string& who, std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string verb, ident;
            words >> verb >> ident;
            if (verb == "A+") ++appendedA[ident];
            else if (verb == "A*") ++editsA[ident];
            else if (verb == "B+") ++appendedB[ident];
            else if (verb == "B*") ++editsB[ident];
            else if (verb == "B-") ++deletedB[ident];
            else if (verb == "B~") ++refusedB[ident];
            else if (verb == "END") ++endedBy[who];
            else faults.push_back(who + ": " + line);
        }
    }
};

TEST(StoreSoak, OurProcessesAndAForeignWriterLoseNothingAndTagsStayRight) {
    dbftest::ScratchFolder scratch;
    makeTables(scratch.path);
    const double seconds = soakSeconds();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));

    std::vector<pid_t> ours;
    for (int w = 1; w <= kOurWorkers; ++w) ours.push_back(startWorker(w, scratch.path, deadline));
    const std::string script = std::string(NOTADESK_SOURCE_DIR) + "/tests/store/soak_foreign_writer.py";
    const auto foreign = dbftest::run("/usr/bin/python3 '" + script + "' '" + scratch.path.string() + "' " +
                                      std::to_string(seconds));
    for (pid_t pid : ours) {
        int status = 0;
        // Bounded: a worker still running long after the deadline is stuck, which is a fault.
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited > 600) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "worker " << pid << " did not stop";
                break;
            }
            usleep(100 * 1000);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid;
    }
    EXPECT_EQ(foreign.status, 0) << foreign.out;

    Logs logs;
    for (int w = 1; w <= kOurWorkers; ++w) {
        std::ifstream in(scratch.path / ("worker" + std::to_string(w) + ".log"));
        logs.read("worker" + std::to_string(w), in);
    }
    std::istringstream foreignOut(foreign.out);
    logs.read("python3-dbf", foreignOut);
    EXPECT_TRUE(logs.faults.empty()) << ::testing::PrintToString(logs.faults);
    EXPECT_EQ(logs.endedBy.size(), static_cast<std::size_t>(kOurWorkers + 1)) << "every writer ran to its end";
    int foreignAppends = 0;
    for (const auto& [ident, n] : logs.appendedA) foreignAppends += ident.rfind("P-", 0) == 0;
    EXPECT_GT(foreignAppends, 0) << "the foreign writer appended";

    // SOAKA: every record appended is there once, with every edit counted, and nothing else.
    DbfTable a;
    a.open(scratch.path, "SOAKA");
    std::map<std::string, int> seenA;
    for (a.first(); !a.eof(); a.next()) {
        const std::string ident = a.text("ID");
        ++seenA[ident];
        EXPECT_EQ(a.integer("N"), logs.editsA[ident]) << ident;
        EXPECT_EQ(a.text("CHK"), check(ident, static_cast<long>(a.integer("N")))) << ident;
    }
    EXPECT_EQ(seenA, logs.appendedA);
    EXPECT_EQ(a.physicalCount(), logs.appendedA.size());

    // SOAKB: the live records are the ones appended and not deleted, once each; the deleted ones
    // are there, deleted; every tag agrees with the table.
    DbfTable b;
    b.open(scratch.path, "SOAKB");
    std::map<std::string, int> liveB, expectedLive, deadB;
    for (std::uint32_t r = 1; r <= b.physicalCount(); ++r) {
        ASSERT_TRUE(b.go(r));
        const std::string ident = b.text("ID");
        (b.isDeleted() ? deadB : liveB)[ident]++;
        EXPECT_EQ(b.text("CHK"), check(ident, static_cast<long>(b.integer("N")))) << ident;
        if (!b.isDeleted()) {
            EXPECT_EQ(b.integer("N"), logs.editsB[ident]) << ident;
        }
    }
    for (const auto& [ident, n] : logs.appendedB)
        if (!logs.deletedB.count(ident)) expectedLive[ident] = n;
    EXPECT_EQ(liveB, expectedLive);
    // An append refused after its record was counted (a tag locked too long) leaves it deleted.
    for (const auto& [ident, n] : logs.refusedB) deadB.erase(ident);
    EXPECT_EQ(deadB, logs.deletedB);
    b.close();
    a.close();
    std::string tags;
    for (const auto& tag : kTags) tags += std::string(" ") + tag[0];
    const auto checked =
        dbftest::run(std::string(NOTADESK_BIN_DIR) + "/dbftool check '" + scratch.path.string() + "' SOAKB" + tags);
    EXPECT_EQ(checked.status, 0) << checked.out;
    // A reader we did not write sees the same records.
    const auto counted = dbftest::run(
        "/usr/bin/python3 -c \"import sys, dbf; t = dbf.Table(sys.argv[1]); t.open(); print(len(t))\" '" +
        (scratch.path / "SOAKA.dbf").string() + "'");
    EXPECT_EQ(counted.out, std::to_string(logs.appendedA.size()) + "\n");
    std::cout << "soak: " << seconds << " s, SOAKA " << logs.appendedA.size() << " records (" << foreignAppends
              << " by python3-dbf), SOAKB " << logs.appendedB.size() << " appended, " << logs.deletedB.size()
              << " deleted\n";
}

}  // namespace
