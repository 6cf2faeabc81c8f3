// A folder of 500 NF-e files (10 items each, one shipper, one recipient) read into one CT-e on
// the large sample company (50,000 clients):
//   build/bin/sample-company DIR --large
//   build/bin/bench_cte_import DIR
// Each iteration is a fresh CT-e screen (work tables recreated) and one folder import; the
// counters tell the NF-es accepted and the progress reports made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_model.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path drive;
constexpr const char* kShipperCnpj = "08371654000133";  // the sample's same-state supplier, a client

// Counts the progress reports, never stops.
struct CountingPort : bench::SilentPort {
    CountingPort() : bench::SilentPort(true, false) {}
    bool progress(std::string_view, int, int) override {
        ++reports;
        return true;
    }
    int reports = 0;
};

fs::path writeFolder(const std::string& companyCnpj, int files, int items) {
    const fs::path folder = fs::temp_directory_path() / ("bench_cte_" + std::to_string(files) + "x" + std::to_string(items));
    if (fs::exists(folder / ("nfe_" + std::to_string(files) + ".xml"))) return folder;
    fs::create_directories(folder);
    for (int n = 1; n <= files; ++n) {
        nfe_fixture::Invoice inv;
        inv.issuer = nfe_fixture::replaced(inv.issuer, nfe_fixture::kIssuerCnpj, kShipperCnpj);
        nfe_fixture::replaceAll(inv.transp, "11222333000181", companyCnpj);  // the company carries the load
        // The Id stays the key the document makes: this shipper, number n, a right check digit.
        const std::string number = std::to_string(n);
        nfe_fixture::replaceAll(inv.ide, "<nNF>123</nNF>", "<nNF>" + number + "</nNF>");
        inv.items.clear();
        for (int i = 1; i <= items; ++i) {
            nfe_fixture::Item item;
            item.cProd = "P" + std::to_string(i);
            item.cfop = i % 3 == 0 ? "6102" : "5102";
            inv.items.push_back(item);
        }
        std::ofstream(folder / ("nfe_" + number + ".xml"), std::ios::binary) << inv.xml();
    }
    return folder;
}

void BM_FolderIntoOneCte(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    CountingPort port;
    startup::TDM1 dm(port);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOSCT", "BENCH"};
    startup::DataModuleCreate(dm, parameters, drive);
    const fs::path folder = writeFolder(dm.settings.vgbCGCEmp, files, 10);
    std::size_t accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freight_import::TfrmImportacaoNFeCTe form(dm, port);
        form.FormCreate();
        form.setText("edtDir", folder.string());
        state.ResumeTiming();
        freight_import::btnVisualizaDirClick(form);
        accepted = form.cdsXML.size();
    }
    state.counters["nfes"] = static_cast<double>(accepted);
    state.counters["progress"] = static_cast<double>(port.reports);
}
BENCHMARK(BM_FolderIntoOneCte)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "uso: bench_cte_import PASTA_DA_EMPRESA_DE_EXEMPLO (a pasta dada ao sample-company --large)\n";
        return 2;
    }
    drive = argv[1];
    ::setenv("NOTADESK_DRIVE", drive.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
