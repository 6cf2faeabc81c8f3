// The product search and the association's confirmation on the large sample company (200,000
// products):
//   build/bin/sample-company DIR --large
//   build/bin/bench_product_association DIR
// First rows: the search opened with its description filter preset (the query, every row read,
// the filter applied). Keystroke: one more letter typed in the filter row (narrowing) and one
// taken away (widening). Confirm: armazenacodsif over an association already there (SIFPROD
// written with its tag, the item row posted).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench/support/bench_support.h"
#include "entry_import/association_model.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/nfe_reader.h"
#include "entry_import/product_search_model.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "store/dbf_table.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path drive;

struct Company {
    Company() {
        startup::DataModuleCreate(dm, parameters, drive);
        form.FormCreate();
    }
    bench::SilentPort port{true, false};
    startup::TDM1 dm{port};
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "BENCH"};
    entry_import::TfrmImportacaoXML form{dm, port, parameters};
};

// A description of the sample's products, for the preset filter.
std::string someDescription(startup::TDM1& dm) {
    store::SqlQuery q(dm.DB());
    q.add("select descricao from item where status_itm <> 'I' limit 1 offset 5000");
    q.open();
    return q.eof() ? std::string("PARAFUSO") : q.text("descricao");
}

void BM_ProductSearchFirstRows(benchmark::State& state) {
    Company c;
    const std::string description = someDescription(c.dm);
    int rows = 0, total = 0;
    for (auto _ : state) {
        entry_import::TfrmPesqItem search(c.port, c.dm.DB());
        search.FormCreate();
        search.setFilter("DESCRICAO", description);
        rows = search.rowCount();
        total = search.totalRows();
    }
    state.counters["rows"] = rows;
    state.counters["products"] = total;
}
BENCHMARK(BM_ProductSearchFirstRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilterKeystroke(benchmark::State& state) {
    Company c;
    entry_import::TfrmPesqItem search(c.port, c.dm.DB());
    search.FormCreate();
    const bool narrowing = state.range(0) == 1;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search.setFilter("DESCRICAO", narrowing ? "a" : "ar");
        state.ResumeTiming();
        search.setFilter("DESCRICAO", narrowing ? "ar" : "a");
        rows = search.rowCount();
    }
    state.counters["rows"] = rows;
    state.SetLabel(narrowing ? "one letter more" : "one letter less");
}
BENCHMARK(BM_FilterKeystroke)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ConfirmAssociation(benchmark::State& state) {
    Company c;
    nfe_fixture::Invoice inv;
    inv.destCnpj = c.dm.settings.vgbCGCEmp;
    const fs::path file = fs::temp_directory_path() / "bench_association.xml";
    std::ofstream(file, std::ios::binary) << inv.xml();
    c.form.setText("cxLabel2", "Arquivo: " + file.string());
    entry_import::carregaxml(c.form);
    std::string product;
    {
        store::SqlQuery q(c.dm.DB());
        q.add("select coditem from item where status_itm <> 'I' limit 1");
        q.open();
        product = q.text("coditem");
    }
    startup::TableObject& items = c.form.workTables.items();
    items->first();
    entry_import::TfrmAssociaCod dialog(c.form);
    for (auto _ : state) {
        items->edit();
        dialog.setField("CODITEM", product);
        entry_import::armazenacodsif(dialog);
    }
}
BENCHMARK(BM_ConfirmAssociation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string folder = bench::companyFolderArgument(argc, argv, "bench_product_association");
    if (folder.empty()) return 2;
    drive = folder;
    ::setenv("NOTADESK_DRIVE", drive.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
