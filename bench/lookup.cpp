// The lookup searches on the large sample company:
//   build/bin/sample-company DIR --large
//   build/bin/bench_lookup DIR/QAP/FIRMA001
// The client search runs buffered: its time is the time to the first screenful of rows. The
// product search forces the advanced mode: every row is read before the dialog shows.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_support.h"
#include "lookup/pesquisa_geral.h"
#include "store/sql_connection.h"

namespace {

std::string companyFolder;

void BM_ClientSearchFirstScreen(benchmark::State& state) {
    bench::SilentPort port;
    store::SqlConnection connection(companyFolder);
    std::size_t rows = 0;
    for (auto _ : state) {
        store::SqlQuery query(connection);
        lookup::TfrmPesquisaGeral dialog(port);
        dialog.PreparaPesquisa("PreparaPesquisaCliente", false, query);
        rows = dialog.fetchMore(40);  // what an 800x500 grid shows
        benchmark::DoNotOptimize(dialog.cell(0, 2));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_MB"] = bench::statusMegabytes("VmRSS:");
    state.counters["peak_MB"] = bench::statusMegabytes("VmHWM:");
}
BENCHMARK(BM_ClientSearchFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProductSearchWholeResult(benchmark::State& state) {
    bench::SilentPort port;
    store::SqlConnection connection(companyFolder);
    int rows = 0;
    for (auto _ : state) {
        store::SqlQuery query(connection);
        lookup::TfrmPesquisaGeral dialog(port);
        dialog.PreparaPesquisa("PreparaPesquisaItem", false, query);
        if (!dialog.recursoAvancado()) state.SkipWithError("a busca de produtos deveria forçar o modo avançado");
        rows = dialog.rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["peak_MB"] = bench::statusMegabytes("VmHWM:");
}
BENCHMARK(BM_ProductSearchWholeResult)->Unit(benchmark::kMillisecond)->Iterations(2);

// The engine alone, to tell the lookup's share from the engine's: the product search's own
// query (0), every column of ITEM (1), one column (2).
void BM_ProductQueryAlone(benchmark::State& state) {
    store::SqlConnection connection(companyFolder);
    const int variant = static_cast<int>(state.range(0));
    const char* labels[] = {"busca de produtos", "SELECT * FROM ITEM", "SELECT coditem FROM ITEM"};
    std::size_t rows = 0;
    for (auto _ : state) {
        store::SqlQuery query(connection);
        if (variant == 0) {
            query.add(" SELECT trim(coditem)coditem,i.*  FROM ITEM i LEFT JOIN SIGRUPO ON CODIGO_GRU=GRUPO ");
            query.add(" ORDER BY CODITEM ");
        } else {
            query.add(variant == 1 ? " SELECT * FROM ITEM " : " SELECT coditem FROM ITEM ");
        }
        query.open();
        rows = query.rowCount();
    }
    state.SetLabel(labels[variant]);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ProductQueryAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    companyFolder = bench::companyFolderArgument(argc, argv, "bench_lookup");
    if (companyFolder.empty()) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
