// Reading an NF-e into the work tables and applying its movement type, and the import check of
// Impor&tar without the confirmation's network step, on the large sample company (200,000
// products, 100,000 associations, 1,000,000 posted entries in SINFENT2 without a tag):
//   build/bin/sample-company DIR --large
//   build/bin/bench_nfe_import DIR
// The first run adds 990 associations of the same-state supplier ("BENCH-nnnn" codes, each
// pointing at an existing product) to the sample's SIFPROD, so every item of the invoices read
// here is associated; later runs find them already there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "entry_import/import_check.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/movement_type_rules.h"
#include "entry_import/nfe_reader.h"
#include "nfe/nfe_document.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "store/dbf_table.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path drive;
constexpr const char* kSupplierCnpj = "08371654000133";  // the sample's same-state supplier
constexpr int kMaxItems = 990;

fs::path company() { return drive / "QAP" / "FIRMA001"; }

std::string benchCode(int i) {
    std::string n = std::to_string(i);
    return "BENCH-" + std::string(4 - n.size(), '0') + n;
}

void ensureAssociations() {
    store::DbfTable sifprod;
    sifprod.open(company(), "SIFPROD.DBF", store::OpenMode::Shared);
    if (sifprod.locate("CNPJ;CODPXML", {kSupplierCnpj, benchCode(1)})) return;
    store::DbfTable item;
    item.open(company(), "ITEM.DBF", store::OpenMode::Shared);
    sifprod.openTag("SICDFPRO");
    int i = 1;
    for (item.first(); !item.eof() && i <= kMaxItems; item.next(), ++i) {
        sifprod.append();
        sifprod.setText("CNPJ", kSupplierCnpj);
        sifprod.setText("CODPXML", benchCode(i));
        sifprod.setText("CODITEM", item.text("CODITEM"));
        sifprod.setText("TIPOMOV", "0010");
        sifprod.setText("CFOP", "");
        sifprod.post();
    }
}

fs::path invoiceFile(int items, const std::string& companyCnpj) {
    nfe_fixture::Invoice inv;
    inv.destCnpj = companyCnpj;
    inv.issuer = nfe_fixture::replaced(inv.issuer, nfe_fixture::kIssuerCnpj, kSupplierCnpj);
    inv.items.clear();
    for (int i = 1; i <= items; ++i) {
        nfe_fixture::Item item;
        item.cProd = benchCode(i);
        inv.items.push_back(item);
    }
    fs::path file = fs::temp_directory_path() / ("bench_nfe_" + std::to_string(items) + ".xml");
    std::ofstream(file, std::ios::binary) << inv.xml();
    return file;
}

// The import screen after start-up, with an invoice of `items` associated items chosen.
struct ImportScreen {
    explicit ImportScreen(int items) {
        form.FormCreate();
        const fs::path file = invoiceFile(items, dm.settings.vgbCGCEmp);
        form.setText("cxLabel2", "Arquivo: " + file.string());
    }
    static startup::TDM1& started(startup::TDM1& dm, const std::vector<std::string>& parameters) {
        startup::DataModuleCreate(dm, parameters, drive);
        return dm;
    }

    bench::SilentPort port{true, true};  // questions answered yes, messages shown
    startup::TDM1 dm{port};
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "BENCH"};
    entry_import::TfrmImportacaoXML form{started(dm, parameters), port, parameters};
};

void BM_ReadAndApplyMovementType(benchmark::State& state) {
    ImportScreen screen(static_cast<int>(state.range(0)));
    entry_import::TfrmImportacaoXML& form = screen.form;
    for (auto _ : state) {
        form.setText("edtTipoMov", "");
        entry_import::carregaxml(form);
        entry_import::edtTipoMovExit(form);
    }
    startup::TableObject& xitem = form.workTables.items();
    std::size_t rows = 0, associated = 0;
    for (xitem->first(); !xitem->eof(); xitem->next(), ++rows)
        if (!xitem->text("CODITEM").empty()) ++associated;
    state.counters["items"] = static_cast<double>(rows);
    state.counters["associated"] = static_cast<double>(associated);
}
BENCHMARK(BM_ReadAndApplyMovementType)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

// The parts: parsing the file alone, and the reader without the movement type.
void BM_ParseOnly(benchmark::State& state) {
    const fs::path file = invoiceFile(static_cast<int>(state.range(0)), "00000000000000");
    for (auto _ : state) benchmark::DoNotOptimize(nfe::readInvoiceFile(file).items.size());
}
BENCHMARK(BM_ParseOnly)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_ReadOnly(benchmark::State& state) {
    ImportScreen screen(static_cast<int>(state.range(0)));
    for (auto _ : state) entry_import::carregaxml(screen.form);
}
BENCHMARK(BM_ReadOnly)->Arg(990)->Unit(benchmark::kMillisecond);

// Impor&tar's checks on a read invoice: both duplicate searches over SINFENT2, the CFOP
// register, the associations' CFOPs and the rest, up to the confirmation.
void BM_ImportCheck(benchmark::State& state) {
    ImportScreen screen(static_cast<int>(state.range(0)));
    entry_import::TfrmImportacaoXML& form = screen.form;
    entry_import::carregaxml(form);
    entry_import::edtTipoMovExit(form);
    bool passed = false;
    for (auto _ : state) passed = entry_import::verificaImportacao(form);
    if (!passed) state.SkipWithError("the import check refused the invoice");
}
BENCHMARK(BM_ImportCheck)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "uso: bench_nfe_import PASTA_DA_EMPRESA_DE_EXEMPLO (a pasta dada ao sample-company --large)\n";
        return 2;
    }
    drive = argv[1];
    ::setenv("NOTADESK_DRIVE", drive.c_str(), 1);
    ensureAssociations();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
