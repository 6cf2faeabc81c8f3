// The table store against its targets, on a 1,000,000-record table with four tags, and the same
// operations on SQLite's own tables (same rows, an index per tag) for ratios.
//
//   build/bin/bench_store --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// NOTADESK_BENCH_RECORDS overrides the record count (for a quick look); the data lives in a
// temporary folder removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "store/dbf_table.h"

namespace fs = std::filesystem;

namespace {

// Each tag's name and key expression; openWithTags, the fixture and Dbf_BuildFourTags all take the
// tags from here, and kSqliteIndexes mirrors them in the same order.
const char* kTags[4][2] = {{"CODIGO", "CODIGO"}, {"NOME", "UPPER(NOME)"}, {"CHAVE", "CHAVE"}, {"DATA", "DTOS(DATA)"}};

std::uint32_t recordCount() {
    // When set, the variable's value, read with atol, replaces the default of one million records.
    if (const char* env = std::getenv("NOTADESK_BENCH_RECORDS")) return static_cast<std::uint32_t>(std::atol(env));
    return 1000000;
}

// The second field of /proc/self/statm is the number of resident pages, converted to kilobytes
// with the page size: with 4096-byte pages each page counts 4 KB.
long currentRssKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// On Linux, ru_maxrss is the process's peak resident size in kilobytes.
long maxRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

struct Row {
    std::string codigo, nome, chave, data;  // data as YYYY-MM-DD
    double valor;
};

// Deterministic rows: codes in shuffled order, names from common Brazilian names, 44-digit
// access keys, values and dates spread over five years.
Row makeRow(std::uint32_t i, const std::vector<std::uint32_t>& codes, std::mt19937_64& rng) {
    // first has 16 entries and last has 14, matching the `% 16` and `% 14` below.
    static const char* first[] = {"Maria", "Jose", "Ana", "Joao", "Antonio", "Francisca", "Carlos", "Paulo",
                                  "Pedro", "Lucas", "Luiz", "Marcos", "Luis", "Gabriel", "Rafael", "Daniel"};
    static const char* last[] = {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves",
                                 "Pereira", "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho"};
    Row r;
    char buf[64];
    // Codes are zero-padded to ten digits: code 42 becomes "0000000042".
    std::snprintf(buf, sizeof buf, "%010u", codes[i]);
    r.codigo = buf;
    // The trailing number up to 99999 makes most names unique.
    r.nome = std::string(first[rng() % 16]) + " " + last[rng() % 14] + " " + last[rng() % 14] + " " +
             std::to_string(rng() % 100000);
    // The key is 44 random decimal digits.
    r.chave.resize(44);
    for (char& c : r.chave) c = static_cast<char>('0' + rng() % 10);
    // Values range from 0.00 to 99999.99.
    r.valor = static_cast<double>(rng() % 10000000) / 100.0;
    // day is 0..1824 and every year counts 365 days: day 400 gives 2021 with doy 35, the loop
    // subtracts January's 31 to leave 4 in month index 1, and the result is "2021-02-05".
    int day = static_cast<int>(rng() % (5 * 365));
    int y = 2020 + day / 365, doy = day % 365;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (doy >= mdays[m]) doy -= mdays[m++];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m + 1, doy + 1);
    r.data = buf;
    return r;
}

// SQLITE_DONE and SQLITE_ROW count as success too, so step results can pass through the same
// check.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// On failure, SQLite's message is freed and then thrown together with the SQL text.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(std::string(sql) + ": " + msg);
    }
}

// One SQLite index per DBF tag; upper(nome) mirrors UPPER(NOME), and the data column already holds
// ISO text that sorts like DTOS(DATA).
const char* kSqliteIndexes[4] = {
    "CREATE INDEX t_codigo ON t(codigo)", "CREATE INDEX t_nome ON t(upper(nome))",
    "CREATE INDEX t_chave ON t(chave)", "CREATE INDEX t_data ON t(data)"};

// Everything both sides work on, made once.
struct Fixture {
    fs::path folder;
    // Taken from recordCount, so the environment variable decides the size of both tables.
    std::uint32_t records = recordCount();
    std::vector<std::string> seekCodes;  // existing codes, in random order: seeks mostly land on cold leaves
    sqlite3* db = nullptr;
    // Counts the records Dbf_AppendSharedFourTags has added; it lives in the fixture, so codes
    // stay distinct across every run of that benchmark in the process.
    std::uint32_t appended = 0;
    // The fixed seed makes the shuffled codes, the rows and the seek order the same in every run;
    // codes, makeRow and the final shuffle all draw from this engine in that order.
    std::mt19937_64 rng{42};
    // A permutation of 1..records; makeRow reads codes[i] for row i.
    std::vector<std::uint32_t> codes;

    Fixture() {
        // mkdtemp replaces the XXXXXX in the string in place and creates the folder.
        std::string pattern = (fs::temp_directory_path() / "bench-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        folder = pattern;
        codes.resize(records);
        std::iota(codes.begin(), codes.end(), 1u);
        std::shuffle(codes.begin(), codes.end(), rng);

        store::TableCreator creator;
        creator.begin(2, 5);
        creator.addField("CODIGO", 'C', 10);
        creator.addField("NOME", 'C', 40);
        creator.addField("CHAVE", 'C', 44);
        creator.addField("VALOR", 'N', 12, 2);
        creator.addField("DATA", 'D', 8);
        // Cp850 is the code page given to the new table.
        if (!creator.execute(folder, "TABELA", store::CodePage::Cp850)) throw std::runtime_error(creator.lastError());

        if (sqlite3_open((folder / "tabela.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
        // No fsync on either side: the DBF store does not sync either.
        exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
        // The SQLite table has the same five columns, with the date kept as text.
        exec(db, "CREATE TABLE t(codigo TEXT, nome TEXT, chave TEXT, valor REAL, data TEXT)");
        sqlite3_stmt* ins = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
        // All the inserts fall in one transaction, which is committed after the DBF tags are
        // built.
        exec(db, "BEGIN");
        {
            // The DBF table exists only inside this block, so it is destroyed before the SQLite
            // side commits and builds its indexes.
            store::DbfTable table;
            table.open(folder, "TABELA", store::OpenMode::Exclusive);
            for (std::uint32_t i = 0; i < records; ++i) {
                Row r = makeRow(i, codes, rng);
                // Each row goes to both sides from the same Row, so the two tables hold identical
                // data.
                table.append();
                table.setText("CODIGO", r.codigo);
                table.setText("NOME", r.nome);
                table.setText("CHAVE", r.chave);
                table.setNumber("VALOR", r.valor);
                table.setDate("DATA", store::parseDate(r.data));
                table.post();
                sqlite3_bind_text(ins, 1, r.codigo.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 2, r.nome.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 3, r.chave.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(ins, 4, r.valor);
                sqlite3_bind_text(ins, 5, r.data.c_str(), -1, SQLITE_TRANSIENT);
                check(sqlite3_step(ins), db, "insert");
                sqlite3_reset(ins);
                // One row in ten is kept, 100,000 codes for a million rows.
                if (i % 10 == 0) seekCodes.push_back(r.codigo);  // spread over the whole tag
            }
            // The tags are built only after every record is loaded, one createTag call per tag.
            for (const auto& tag : kTags) table.createTag(tag[0], tag[1]);
        }
        sqlite3_finalize(ins);
        exec(db, "COMMIT");
        for (const char* sql : kSqliteIndexes) exec(db, sql);
        // The shuffle puts the kept codes in random order, so consecutive seeks land far apart in
        // the tag.
        std::shuffle(seekCodes.begin(), seekCodes.end(), rng);
    }

    // The fixture is a function-local static, so this runs at program exit; the error_code
    // overload of remove_all reports failure without throwing.
    ~Fixture() {
        sqlite3_close(db);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Sums the sizes of the files whose extension is .dbf in either case; the scans call it on
    // every iteration, so records appended by earlier benchmarks are counted too.
    std::uint64_t dbfBytes() const {
        std::uint64_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".dbf" || e.path().extension() == ".DBF") n += e.file_size();
        return n;
    }
};

// Built on the first call, in a benchmark's setup before its timed loop, and shared by every
// benchmark after it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Opening all four tags means appends through this table keep every tag up to date.
void openWithTags(store::DbfTable& table, store::OpenMode mode) {
    table.open(fixture().folder, "TABELA", mode);
    for (const auto& tag : kTags) table.openTag(tag[0]);
}

// ---- the table store --------------------------------------------------------------------

void Dbf_SeekByTag(benchmark::State& state) {
    Fixture& f = fixture();
    store::DbfTable table;
    openWithTags(table, store::OpenMode::Shared);
    // Seeks go through the CODIGO tag, which holds the zero-padded codes that seekCodes contains.
    table.setOrder("CODIGO");
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps around seekCodes, so long runs reuse the same codes in the same order.
        const std::string& code = f.seekCodes[i++ % f.seekCodes.size()];
        bool found = table.seek(code);
        if (!found) state.SkipWithError("key not found");
        benchmark::DoNotOptimize(table.rawRecord());
    }
}
BENCHMARK(Dbf_SeekByTag)->Unit(benchmark::kMicrosecond);

// Walking in key order, shared: per step the tag checks its change counter and the table reads
// the record the key points to.
void Dbf_WalkByTag100k(benchmark::State& state) {
    store::DbfTable table;
    openWithTags(table, store::OpenMode::Shared);
    // The walk follows the NOME tag, whose key is UPPER(NOME).
    table.setOrder("NOME");
    for (auto _ : state) {
        int steps = 0;
        // Each iteration stops after 100,000 steps or at the end of the table, whichever comes
        // first.
        for (table.first(); !table.eof() && steps < 100000; table.next()) ++steps;
        benchmark::DoNotOptimize(steps);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100000);
}
BENCHMARK(Dbf_WalkByTag100k)->Unit(benchmark::kMillisecond);

void Dbf_AppendSharedFourTags(benchmark::State& state) {
    Fixture& f = fixture();
    store::DbfTable table;
    openWithTags(table, store::OpenMode::Shared);
    // makeRow reads codes[0] from this one-element vector, but its code is replaced below; the
    // 4096 rows are made before timing and reused in turn.
    std::vector<std::uint32_t> extra = {0};
    std::mt19937_64 rng(7);
    std::vector<Row> rows;
    for (int i = 0; i < 4096; ++i) rows.push_back(makeRow(0, extra, rng));
    std::size_t i = 0;
    for (auto _ : state) {
        const Row& r = rows[i++ % rows.size()];
        char code[16];
        // The "A" prefix keeps appended codes apart from the numeric codes the fixture loaded: the
        // first is "A000000001".
        std::snprintf(code, sizeof code, "A%09u", ++f.appended);
        table.append();
        table.setText("CODIGO", code);
        table.setText("NOME", r.nome);
        table.setText("CHAVE", r.chave);
        table.setNumber("VALOR", r.valor);
        table.setDate("DATA", store::parseDate(r.data));
        table.post();
    }
}
BENCHMARK(Dbf_AppendSharedFourTags)->Unit(benchmark::kMicrosecond);

// Reports resident size and peak resident size from before the benchmark's loop and after it.
void reportMemory(benchmark::State& state, long rssBefore, long maxBefore) {
    state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
    state.counters["rss_after_kb"] = static_cast<double>(currentRssKb());
    state.counters["maxrss_before_kb"] = static_cast<double>(maxBefore);
    state.counters["maxrss_after_kb"] = static_cast<double>(maxRssKb());
}

// Every field of every record as the bytes the record holds.
void Dbf_ScanEveryFieldRaw(benchmark::State& state) {
    Fixture& f = fixture();
    // Memory is measured before the loop so reportMemory can show what the scans added.
    long rss = currentRssKb(), maxRss = maxRssKb();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // The table is opened anew each iteration and without tags, so the scan follows record
        // order.
        store::DbfTable table;
        table.open(f.folder, "TABELA", store::OpenMode::Shared);
        const int fields = static_cast<int>(table.fields().size());
        std::uint64_t sum = 0;
        for (table.first(); !table.eof(); table.next())
            for (int i = 0; i < fields; ++i) sum += table.raw(i).size();
        benchmark::DoNotOptimize(sum);
        // Counting the file size each iteration makes the reported rate bytes of DBF per second.
        bytes += f.dbfBytes();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    reportMemory(state, rss, maxRss);
}
BENCHMARK(Dbf_ScanEveryFieldRaw)->Unit(benchmark::kMillisecond);

// Every field of every record as a value: text (UTF-8), number, date.
void Dbf_ScanEveryFieldTyped(benchmark::State& state) {
    Fixture& f = fixture();
    long rss = currentRssKb(), maxRss = maxRssKb();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        store::DbfTable table;
        table.open(f.folder, "TABELA", store::OpenMode::Shared);
        std::uint64_t sum = 0;
        double total = 0;
        for (table.first(); !table.eof(); table.next()) {
            // Fields 0–2 are the text fields, 3 the number and 4 the date, in the order the
            // fixture created them; a missing date adds nothing.
            sum += table.text(0).size() + table.text(1).size() + table.text(2).size();
            total += table.number(3);
            auto d = table.date(4);
            sum += d ? static_cast<std::uint64_t>(d->day) : 0;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        bytes += f.dbfBytes();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    reportMemory(state, rss, maxRss);
}
BENCHMARK(Dbf_ScanEveryFieldTyped)->Unit(benchmark::kMillisecond);

// Rebuilds all four tags over the full table in exclusive mode; one iteration, since each build is
// a long pass.
void Dbf_BuildFourTags(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        store::DbfTable table;
        table.open(f.folder, "TABELA", store::OpenMode::Exclusive);
        for (const auto& tag : kTags) table.createTag(tag[0], tag[1]);
    }
}
BENCHMARK(Dbf_BuildFourTags)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- SQLite on the same rows ------------------------------------------------------------

void Sqlite_SeekByIndex(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* st = nullptr;
    // Prepared once; each iteration binds a code, steps once and resets.
    check(sqlite3_prepare_v2(f.db, "SELECT rowid, codigo, nome, chave, valor, data FROM t WHERE codigo = ?", -1, &st,
                             nullptr),
          f.db, "prepare");
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& code = f.seekCodes[i++ % f.seekCodes.size()];
        // SQLITE_STATIC is enough because the code string lives in the fixture for the whole
        // benchmark.
        sqlite3_bind_text(st, 1, code.c_str(), static_cast<int>(code.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("key not found");
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        // Reset lets the next iteration bind a new code to the same statement.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
BENCHMARK(Sqlite_SeekByIndex)->Unit(benchmark::kMicrosecond);

void Sqlite_AppendFourIndexes(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* st = nullptr;
    // No transaction is opened here, so each insert commits on its own, with synchronous off as
    // set in the fixture.
    check(sqlite3_prepare_v2(f.db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &st, nullptr), f.db, "prepare");
    std::vector<std::uint32_t> extra = {0};
    std::mt19937_64 rng(7);
    std::vector<Row> rows;
    for (int i = 0; i < 4096; ++i) rows.push_back(makeRow(0, extra, rng));
    std::size_t i = 0;
    std::uint32_t n = 0;
    for (auto _ : state) {
        const Row& r = rows[i++ % rows.size()];
        char code[16];
        // The "S" prefix keeps these codes apart from the fixture's and from the DBF appends; n
        // restarts at 1 each time the function runs.
        std::snprintf(code, sizeof code, "S%09u", ++n);
        // The code buffer is local, so it is copied; the rows vector outlives each step, so its
        // strings are bound without copying.
        sqlite3_bind_text(st, 1, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.nome.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.chave.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, r.valor);
        sqlite3_bind_text(st, 5, r.data.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
BENCHMARK(Sqlite_AppendFourIndexes)->Unit(benchmark::kMicrosecond);

void Sqlite_ScanEveryField(benchmark::State& state) {
    Fixture& f = fixture();
    long rss = currentRssKb(), maxRss = maxRssKb();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(f.db, "SELECT codigo, nome, chave, valor, data FROM t", -1, &st, nullptr), f.db,
              "prepare");
        std::uint64_t sum = 0;
        double total = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 3 is the real value and is read as a double; the text columns count their
            // lengths.
            sum += static_cast<std::uint64_t>(sqlite3_column_bytes(st, 0)) + sqlite3_column_bytes(st, 1) +
                   sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 4);
            // Reading each text's first character makes SQLite produce the text.
            sum += sqlite3_column_text(st, 0)[0] + sqlite3_column_text(st, 1)[0] + sqlite3_column_text(st, 2)[0] +
                   sqlite3_column_text(st, 4)[0];
            total += sqlite3_column_double(st, 3);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        bytes += f.dbfBytes();  // the same rows, counted as the DBF's bytes for a like-for-like rate
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    reportMemory(state, rss, maxRss);
}
BENCHMARK(Sqlite_ScanEveryField)->Unit(benchmark::kMillisecond);

void Sqlite_BuildFourIndexes(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // All four indexes are dropped and then rebuilt, so the timing covers only their
        // construction.
        exec(f.db, "DROP INDEX t_codigo; DROP INDEX t_nome; DROP INDEX t_chave; DROP INDEX t_data;");
        for (const char* sql : kSqliteIndexes) exec(f.db, sql);
    }
}
BENCHMARK(Sqlite_BuildFourIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The benchmark library's standard main; the fixture is built in the first benchmark that asks for
// it.
BENCHMARK_MAIN();
