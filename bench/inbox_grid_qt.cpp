// The inbox window opening on 10,000 kept documents (the company's table read, the posted keys
// looked up, the grid built and painted once), offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_inbox_grid_qt
// The inbox is filed once before the runs; each iteration opens a fresh window on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <cstdlib>
#include <filesystem>

#include "bench/support/bench_support.h"
#include "inbox/inbox_screen_model.h"
#include "inbox/inbox_view_qt.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Kept {
    // A plain fixture company whose inbox is filled with count summaries when the struct is built.
    fixture::Company company{fixture::Kind::Plain};
    Kept(int count) {
        company.writeSettings();
        inbox::InboxStore store(company.company(), company.company() / inbox::InboxStore::kFolder);
        store.load();
        std::vector<nfe::DistDocument> documents;
        for (int n = 1; n <= count; ++n) {
            nfe::DistDocument d;
            d.nsu = inbox::nsuText(static_cast<unsigned long long>(n));
            d.kind = nfe::DistDocKind::Summary;
            const std::string number = std::to_string(n);
            // A 25-character prefix, n padded to 9 digits and a 10-character tail make a
            // 44-character key; 9 digits hold every n up to the 10,000 used here.
            d.accessKey = "3524051234567800019555001" + std::string(9 - number.size(), '0') + number + "1000001230";
            d.issuerCnpj = "12345678000195";
            d.issuerName = "FORNECEDOR " + number;
            d.issuedAt = "2024-05-10";
            // A distinct total per row, such as "3.25" for n = 3.
            d.totalValue = std::to_string(n) + ".25";
            d.situation = 1;
            documents.push_back(std::move(d));
        }
        // Filed in one call, with the last NSU as the answer's final one.
        store.file(documents, documents.back().nsu);
    }
};

void BM_InboxWindowOpens(benchmark::State& state) {
    // Static, so the inbox is filed only on the first call even when the framework calls the
    // benchmark again; the size comes from that first call's argument.
    static Kept inbox(static_cast<int>(state.range(0)));
    ::setenv("NOTADESK_DRIVE", inbox.company.drive.c_str(), 1);
    // The data module gets a silent port, and the window gets the Qt port that really shows
    // things.
    bench::SilentPort silent;
    ui::QtUiPort port;
    startup::TDM1 dm(silent);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "CAIXANFE", "BENCH"};
    startup::DataModuleCreate(dm, parameters, inbox.company.drive);
    int rows = 0, kept = 0;
    for (auto _ : state) {
        // A fresh model and view on every iteration, so each one pays the full opening: the table
        // read, the key lookups, the grid build and the paint.
        inbox::TfrmCaixaNFe model(dm, port, inbox::InboxServices{}, inbox::inboxFolder(dm));
        model.FormCreate();
        inbox::CaixaNFeView view(model, port);
        view.show();
        // Lets the shown window process its pending events, so the paint falls inside the timed
        // iteration.
        QApplication::processEvents();
        rows = view.grid()->rowCount();
        kept = static_cast<int>(model.caixa.entries().size());
    }
    state.counters["linhas"] = rows;
    state.counters["guardados"] = kept;
}
BENCHMARK(BM_InboxWindowOpens)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform is read when QApplication is built, so it must be set before that. An existing
    // value is left alone.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
