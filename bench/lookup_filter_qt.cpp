// Typing into the filter row of the product search on the large sample company (200,000 rows,
// advanced mode, so every row is in the grid), offscreen:
//   build/bin/bench_lookup_filter_qt DIR/QAP/FIRMA001
// One iteration is one character typed or erased in the "Descrição" filter box, until the grid
// has repainted: "guarana" typed without its accent, then erased, over and over. first_key_ms is
// the very first character (the column's folded text is built then).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "bench/support/bench_support.h"
#include "lookup/lookup_dialog_qt.h"
#include "store/sql_connection.h"
#include "ui/qt_ui_port_qt.h"

namespace {

std::string companyFolder;

void BM_FilterKeystroke200k(benchmark::State& state) {
    bench::SilentPort port;
    store::SqlConnection connection(companyFolder);
    store::SqlQuery query(connection);
    lookup::TfrmPesquisaGeral model(port);
    model.PreparaPesquisa("PreparaPesquisaItem", false, query);
    ui::QtUiPort qtPort;
    lookup::LookupDialog dialog(model, qtPort);
    model.show();  // the advanced mode reads every row when the window shows
    dialog.show();
    QApplication::processEvents();
    QLineEdit* box = dialog.grid()->filterBox(2);  // "Descrição"
    auto type = [&](const char* text) {
        QElapsedTimer clock;
        clock.start();
        box->setText(QString::fromUtf8(text));
        dialog.grid()->view()->viewport()->repaint();
        QApplication::processEvents();
        return clock.nsecsElapsed() / 1e9;
    };
    const std::string word = "guarana";
    std::vector<std::string> steps;
    for (std::size_t n = 1; n <= word.size(); ++n) steps.push_back(word.substr(0, n));
    for (std::size_t n = word.size() - 1; n + 1 > 0; --n) steps.push_back(word.substr(0, n));
    const double first = type(steps[0].c_str());
    std::size_t step = 1;
    int fewest = model.rowCount();
    for (auto _ : state) {
        state.SetIterationTime(type(steps[step % steps.size()].c_str()));
        fewest = std::min(fewest, dialog.grid()->rowCount());
        ++step;
    }
    state.counters["first_key_ms"] = first * 1000;
    state.counters["grid_rows"] = model.rowCount();
    state.counters["fewest_shown"] = fewest;
}
BENCHMARK(BM_FilterKeystroke200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(42);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    companyFolder = bench::companyFolderArgument(argc, argv, "bench_lookup_filter_qt");
    if (companyFolder.empty()) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
