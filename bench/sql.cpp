// The SQL engine over a 1,000,000-row DBF table against SQLite's own table holding the same
// rows (a database file with an index on the same column), in the same run.
//
//   build/bin/bench_sql [--benchmark_filter=...]
//
// The data (DBF + CDX and the SQLite file) is built once in $TMPDIR/notadesk-bench-sql and
// reused by later runs; delete the folder to rebuild it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/dbf_table.h"
#include "store/sql_connection.h"

namespace fs = std::filesystem;

namespace {

// Both tables hold this many rows, and codeOf, nameOf, cityOf, valueOf and dateOf are called with
// each index from 0 to kRows - 1 when the data is built.
constexpr int kRows = 1'000'000;
constexpr int kCities = 50;

// The code is i + 1, padded on the left with spaces to ten characters: i = 0 gives nine spaces and
// "1", and i = 999999 gives three spaces and "1000000".
std::string codeOf(int i) {  // right-aligned in 10, as the ERP keeps its codes
    std::string digits = std::to_string(i + 1);
    return std::string(10 - digits.size(), ' ') + digits;
}
// Multiplying by 7919 and reducing modulo kRows spreads the names so that they do not follow code
// order: i = 2 gives "CLIENTE NUMERO 15838".
std::string nameOf(int i) { return "CLIENTE NUMERO " + std::to_string((i * 7919) % kRows); }
// 31 and 50 share no factor, so over a million rows every city gets exactly 20,000 rows, and the
// kScan filter on 'CIDADE 7' matches 20,000 of them; i = 1 gives "CIDADE 31".
std::string cityOf(int i) { return "CIDADE " + std::to_string((i * 31) % kCities); }
// The result ranges from 0.00 to 999.99: i = 3 gives 111 / 100 = 1.11.
double valueOf(int i) { return double((i * 37) % 100000) / 100.0; }
// The month cycles over 12 and the day over 28, so every date exists in 2024: i = 13 gives
// "20240214" (month 1 + 1, day 1 + 13).
std::string dateOf(int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "2024%02d%02d", 1 + i % 12, 1 + i % 28);
    return buffer;
}

// resize both pads and truncates, so the result is always exactly `width` characters.
std::string padRight(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Text longer than `width` keeps its leading characters; shorter text is right-aligned with
// spaces, which is how the numeric field is stored in the record below.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

// Builds both data sets in one fixed folder under the temp directory, so every run compares the
// same rows.
struct Data {
    fs::path folder;
    fs::path sqliteFile;

    Data() {
        folder = fs::temp_directory_path() / "notadesk-bench-sql";
        sqliteFile = folder / "native.sqlite";
        // The "done" marker is written only after both builds finish, so a build that threw part
        // way is removed and redone on the next run.
        if (fs::exists(folder / "done")) return;
        fs::remove_all(folder);
        fs::create_directories(folder);
        buildDbf();
        buildSqlite();
        std::ofstream(folder / "done") << "ok\n";
    }

    void buildDbf() {
        store::TableCreator creator;
        if (!creator.begin(2, 5) || !creator.addField("CODIGO", 'C', 10) || !creator.addField("NOME", 'C', 40) ||
            !creator.addField("CIDADE", 'C', 20) || !creator.addField("VALOR", 'N', 12, 2) ||
            !creator.addField("DATA", 'D', 8) || !creator.execute(folder, "BENCH"))
            throw std::runtime_error(creator.lastError());
        // The rows are written as record bytes in one pass (the table store's append is the
        // shared-use path, far slower than needed to set up a million rows).
        const fs::path file = folder / "BENCH.dbf";
        // The file the creator wrote is reopened to read the dBASE header: bytes 8–9 hold the
        // header length and bytes 10–11 the record length, both little-endian.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[12];
        io.read(reinterpret_cast<char*>(header), sizeof header);
        const std::uint32_t headerLength = header[8] | header[9] << 8;
        const std::uint32_t recordLength = header[10] | header[11] << 8;
        // The record is a one-byte deletion flag followed by the five fields (10 + 40 + 20 + 12 +
        // 8), 91 bytes in all; the check makes sure the creator's layout matches the bytes
        // concatenated below.
        if (recordLength != 1 + 10 + 40 + 20 + 12 + 8) throw std::runtime_error("unexpected record length");
        io.seekp(headerLength);
        std::string block;
        for (int i = 0; i < kRows; ++i) {
            char value[32];
            std::snprintf(value, sizeof value, "%.2f", valueOf(i));
            // A space in the deletion flag marks the record as live.
            block += ' ';
            block += codeOf(i);
            block += padRight(nameOf(i), 40);
            block += padRight(cityOf(i), 20);
            block += padLeft(value, 12);
            block += dateOf(i);
            // Writing once the block passes 1 MiB keeps memory bounded while the file is written
            // in large sequential chunks.
            if (block.size() > (1u << 20)) {
                io.write(block.data(), std::streamsize(block.size()));
                block.clear();
            }
        }
        // 0x1A is the dBASE end-of-file marker after the last record.
        block += '\x1A';
        io.write(block.data(), std::streamsize(block.size()));
        // The record count goes into header bytes 4–7, little-endian, after the rows are on disk,
        // so that the table opened below sees all of them.
        const std::uint32_t count = kRows;
        const unsigned char countBytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                             static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
        io.seekp(4);
        io.write(reinterpret_cast<const char*>(countBytes), 4);
        io.close();

        // The BCODIGO tag is built through the table store in exclusive mode, after the raw writes
        // are closed.
        store::DbfTable table;
        table.open(folder, "BENCH", store::OpenMode::Exclusive);
        table.createTag("BCODIGO", "CODIGO");
        table.close();
    }

    // All inserts run in one transaction; the index is built only after the commit, and analyze
    // gathers the statistics SQLite's planner uses.
    void buildSqlite() {
        sqlite3* db = nullptr;
        sqlite3_open(sqliteFile.string().c_str(), &db);
        sqlite3_exec(db,
                     "create table bench(codigo text, nome text, cidade text, valor real, data text);"
                     "begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into bench values(?,?,?,?,?)", -1, &insert, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string code = codeOf(i), name = nameOf(i), city = cityOf(i), date = dateOf(i);
            // The DBF holds YYYYMMDD and SQLite gets YYYY-MM-DD: "20240214" becomes "2024-02-14".
            const std::string iso = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
            // SQLITE_TRANSIENT makes SQLite copy the text, because these strings are destroyed at
            // the end of each loop pass.
            sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, city.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, valueOf(i));
            sqlite3_bind_text(insert, 5, iso.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit; create index bench_codigo on bench(codigo); analyze;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// The function-local static builds or finds the data on the first call only; main makes that call
// before any benchmark runs.
Data& data() {
    static Data d;
    return d;
}

// ---- through the SQL engine over the DBF table -------------------------------------------
struct Engine {
    // Each Engine opens a connection on the data folder and names the BCODIGO tag for the BENCH
    // table on it.
    store::SqlConnection connection{data().folder};
    Engine() { connection.addTableTags("BENCH", {"BCODIGO"}); }
};

// The query text is added once; each iteration binds :c when needed, opens the query, reads every
// row and closes it.
void dbfQuery(benchmark::State& state, const char* sql, bool withCode) {
    Engine engine;
    store::SqlQuery query(engine.connection);
    query.add(sql);
    int i = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        // Stepping the index by 7919 modulo kRows makes consecutive lookups ask for codes far
        // apart in the tag.
        if (withCode) query.setParam("c", codeOf((i++ * 7919) % kRows));
        query.open();
        for (; !query.eof(); query.next()) {
            // Each row's first column is read so that fetching it is part of the timed work.
            benchmark::DoNotOptimize(query.textAt(0));
            ++rows;
        }
        query.close();
    }
    // kAvgIterations divides the total by the number of iterations, so the counter shows rows per
    // query; each of the three queries yields one row.
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

// ---- SQLite's own table, same shape of work: prepare, bind, step every row, finalize ------
void nativeQuery(benchmark::State& state, const char* sql, bool withCode) {
    sqlite3* db = nullptr;
    // The file is opened read-only, so the benchmarks never change the shared data.
    sqlite3_open_v2(data().sqliteFile.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int i = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // Preparing and finalizing happen inside the loop, so they are timed on every iteration.
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (withCode) {
            const std::string code = codeOf((i++ * 7919) % kRows);
            // The named parameter :c is the first parameter, so it binds at index 1.
            sqlite3_bind_text(stmt, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The text is copied into a std::string, matching the DBF side, which also produces a
            // value per row.
            benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

// codigo carries BCODIGO on the DBF and bench_codigo in SQLite; kScan filters on cidade, which
// neither side indexes; kMax asks for the largest value of the indexed code.
constexpr const char* kEquality = "select nome from bench where codigo = :c";
constexpr const char* kScan = "select count(*) from bench where cidade = 'CIDADE 7'";
constexpr const char* kMax = "select max(codigo) from bench";

void BM_IndexedEquality_Dbf(benchmark::State& s) { dbfQuery(s, kEquality, true); }
void BM_IndexedEquality_Sqlite(benchmark::State& s) { nativeQuery(s, kEquality, true); }
void BM_ScanFilter_Dbf(benchmark::State& s) { dbfQuery(s, kScan, false); }
void BM_ScanFilter_Sqlite(benchmark::State& s) { nativeQuery(s, kScan, false); }
void BM_MaxTagged_Dbf(benchmark::State& s) { dbfQuery(s, kMax, false); }
void BM_MaxTagged_Sqlite(benchmark::State& s) { nativeQuery(s, kMax, false); }

BENCHMARK(BM_IndexedEquality_Dbf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedEquality_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanFilter_Dbf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFilter_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxTagged_Dbf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaxTagged_Sqlite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Building the data here, before Initialize, keeps the possibly long build out of every
    // timing.
    data();  // build (or find) the tables before anything is timed
    benchmark::Initialize(&argc, argv);
    // Arguments left over after Initialize are reported, and the program stops with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
