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
#include <cstdlib>
#include <vector>
#include <iostream>

#include "lookup/lookup_dialog_qt.h"
#include "store/sql_connection.h"

namespace {

std::string companyFolder;

struct SilentPort : ui::UiPort {
    void message(ui::MessageKind, std::string_view, std::string_view) override {}
    bool question(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession&) override { return false; }
    void setFocus(std::string_view) override {}
    void showModal(ui::FormModel&) override {}
};

void BM_FilterKeystroke200k(benchmark::State& state) {
    SilentPort port;
    store::SqlConnection connection(companyFolder);
    store::SqlQuery query(connection);
    lookup::TfrmPesquisaGeral model(port);
    model.PreparaPesquisaItem(false, query);
    lookup::LookupDialog dialog(model);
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
    if (argc > 1) companyFolder = argv[1];
    if (companyFolder.empty())
        if (const char* env = std::getenv("NOTADESK_BENCH_COMPANY")) companyFolder = env;
    if (companyFolder.empty()) {
        std::cerr << "uso: bench_lookup_filter_qt PASTA_DA_EMPRESA (gerada por sample-company PASTA --large)\n";
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
