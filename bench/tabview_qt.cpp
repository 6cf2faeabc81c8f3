// The table viewer on the large sample company, offscreen:
//   build/bin/bench_tabview_qt DIR/QAP/FIRMA001
// first_rows: from the start of the viewer (connection, query, window) until the window has
// painted its first rows, for the tables the ERP opens most (SINFENT2 holds 1,000,000 entries).
// filter: one text typed into one column's filter box of SINFENT2 until the grid shows a
// screenful of matching rows (or the table ran out) and the status bar its count. peak_rss_mb is the process's peak resident
// memory at the end of the benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "bench/support/bench_support.h"
#include "ui/qt_ui_port_qt.h"
#include "viewer/consulta_view_qt.h"

namespace {

std::string companyFolder;

struct Viewer {
    bench::SilentPort silent;
    ui::QtUiPort port;
    viewer::TfrmConsulta model;
    std::unique_ptr<viewer::ConsultaWindow> window;

    explicit Viewer(const std::string& table)
        : model(silent, viewer::ConsultaParametros{companyFolder, table, "", ""}, "", "/") {
        model.FormCreate();
        window = std::make_unique<viewer::ConsultaWindow>(model, port);
        model.show();
        window->show();
        window->cxgConsulta()->view()->viewport()->repaint();
        QApplication::processEvents();
    }
};

void BM_FirstRows(benchmark::State& state, const char* table) {
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Viewer v(table);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        rows = v.window->cxgConsulta()->rowCount();
    }
    state.counters["rows_shown"] = rows;
    state.counters["rss_mb"] = bench::statusMegabytes("VmRSS:");
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
}
BENCHMARK_CAPTURE(BM_FirstRows, SINFENT2_1M, "SINFENT2")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRows, ITEM, "ITEM")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRows, CLIENTES, "CLIENTES")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// text: what is typed into the filter box of column `column` (from 0) of SINFENT2.
void BM_Filter(benchmark::State& state, int column, const char* text) {
    int shown = 0;
    std::int64_t read = 0;
    for (auto _ : state) {
        Viewer v("SINFENT2");
        auto* grid = v.window->cxgConsulta();
        QElapsedTimer clock;
        clock.start();
        grid->filterBox(column)->setText(QString::fromUtf8(text));
        // The grid asks for more rows while it has fewer than a screenful; each ask reads on
        // for a moment only, handing back to the event loop in between.
        while (grid->rowCount() < 30 && grid->model()->canFetchMore({})) {
            grid->model()->fetchMore({});
            QApplication::processEvents();
        }
        grid->view()->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        shown = grid->rowCount();
        read = static_cast<std::int64_t>(v.model.adsq().rowsRead());
    }
    state.counters["rows_shown"] = shown;
    state.counters["rows_read"] = static_cast<double>(read);
    state.counters["rss_mb"] = bench::statusMegabytes("VmRSS:");
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
}
// NUMERO_NF containing "12345": the first match lies 12,345 rows in, the screenful ~100,000 in.
BENCHMARK_CAPTURE(BM_Filter, NUMERO_NF_12345, 1, "12345")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// COD_FOR_NF "4999": suppliers spread over the table, a screenful within the first rows read.
BENCHMARK_CAPTURE(BM_Filter, COD_FOR_NF_4999, 4, "4999")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// COD_FOR_NF "1": a common match; the first screenful comes at once, the status bar's count of
// the whole result needs a pass over the table.
BENCHMARK_CAPTURE(BM_Filter, COD_FOR_NF_1, 4, "1")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    companyFolder = bench::companyFolderArgument(argc, argv, "bench_tabview_qt");
    if (companyFolder.empty()) return 2;
    ui::applyLook(ui::Look::Dark);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
