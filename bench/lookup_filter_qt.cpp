// Typing into the filter row of the product search on the large sample company (200,000 rows,
// advanced mode, so every row is in the grid), offscreen:
//   build/bin/bench_lookup_filter_qt DIR/QAP/FIRMA001
// One iteration is one character typed or erased in the "Descrição" filter box, until the grid
// has repainted. first_key_ms is the very first character (the column's folded text is built then).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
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
    const double first = type("p");
    bool longer = true;
    int rows = 0;
    for (auto _ : state) {
        state.SetIterationTime(type(longer ? "pa" : "p"));
        rows = dialog.grid()->rowCount();
        longer = !longer;
    }
    state.counters["first_key_ms"] = first * 1000;
    state.counters["grid_rows"] = model.rowCount();
    state.counters["shown_rows"] = rows;
}
BENCHMARK(BM_FilterKeystroke200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
