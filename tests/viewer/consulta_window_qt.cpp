// The viewer's window offscreen: caption, size, always on top, tool-bar area and status bar,
// the grid's columns and font, positioning on the code, the filter row, Enter writing the
// focused row and closing, Esc closing without writing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include "tests/support/qt_app.h"
#include "tests/support/recording_port.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/consulta_view_qt.h"

namespace {

namespace fs = std::filesystem;

// The model is created and FormCreate runs before the view is built on it. The model is then shown
// before the window, and pending events are processed so the initial layout and positioning finish
// before any check. The members are destroyed in reverse order, so the window goes before the
// model it refers to.
struct Window {
    viewertest::Drive d;
    fixture::RecordingPort recording;
    ui::QtUiPort port;
    fs::path out;
    std::unique_ptr<viewer::TfrmConsulta> model;
    std::unique_ptr<viewer::ConsultaWindow> window;

    explicit Window(viewer::ConsultaParametros p, bool withOutput = true) {
        fixture::qtApp();
        out = d.drive() / "retorno.txt";
        // When withOutput is false no output file is set, which lets a test reach the "no file
        // given" path.
        if (withOutput) p.sArquivo = out.string();
        p.pasta = d.firma001.string();
        model = std::make_unique<viewer::TfrmConsulta>(recording, p, std::string(viewer::kPastaPadrao), d.drive());
        model->FormCreate();
        window = std::make_unique<viewer::ConsultaWindow>(*model, port);
        model->show();
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
    // Key events are sent to the grid's inner view, which is the widget that receives keyboard
    // focus.
    QWidget* grid() const { return window->cxgConsulta()->view(); }
};

TEST(ConsultaWindow, LooksAsTheErpExpects) {
    Window w({"", "produto", "", "000020"});
    EXPECT_EQ(w.window->windowTitle(), QString("KV Consulta"));
    EXPECT_EQ(w.window->size(), QSize(984, 657));
    EXPECT_TRUE(w.window->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_NE(w.window->tbrFerramentas(), nullptr);
    EXPECT_TRUE(w.window->tbrFerramentas()->isVisible());
    EXPECT_TRUE(w.window->statusBar()->isVisible());
    auto* grid = w.window->cxgConsulta();
    ASSERT_EQ(grid->model()->columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < 4; ++c) titles << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, QStringList({"CODIGO", "DESCR", "PRECO", "DATA"}));
    EXPECT_EQ(grid->view()->font().pixelSize(), 15);
    // Opened on the code's row, with the row shown in the status bar.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(w.window->stbStatus()->text(), QString("Registro 2 de 3"));
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 1), Qt::DisplayRole).toString(), QString("PORCA SEXTAVADA"));
    EXPECT_TRUE(w.recording.boxes.empty());
}

TEST(ConsultaWindow, EnterWritesTheFocusedRowAndCloses) {
    Window w({"", "produto", "", "000020"});
    // Down moves the focus from row 2 to row 3. Enter then writes that row's code followed by CRLF
    // and closes both the model and the window.
    QTest::keyClick(w.grid(), Qt::Key_Down);
    EXPECT_EQ(w.window->stbStatus()->text(), QString("Registro 3 de 3"));
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(store::readWholeFile(w.out), "000030\r\n");
    EXPECT_TRUE(w.model->closed());
    EXPECT_FALSE(w.window->isVisible());
}

TEST(ConsultaWindow, TheFilterRowIgnoresCaseAndAccentsAndEnterTakesTheRowShown) {
    Window w({"", "NOMES", "", ""});
    QLineEdit* box = w.window->cxgConsulta()->filterBox(0);
    ASSERT_NE(box, nullptr);
    // The box filters column 0, and "joao" leaves one row even though the stored name differs in
    // case and accents. Enter in the filter box writes that visible row.
    QTest::keyClicks(box, "joao");
    EXPECT_EQ(w.window->cxgConsulta()->rowCount(), 1);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(store::readWholeFile(w.out), "JO\xC3O\r\n");
}

// A table longer than the rows the grid reads at first: the status bar counts the whole result
// and follows the focused row, before and after a filter, which the query answers.
TEST(ConsultaWindow, TheStatusBarShowsTheFocusedRowAndTheRowsOfTheResult) {
    fixture::qtApp();
    viewertest::Drive drive;
    std::vector<std::vector<std::string>> rows;
    // Names with i % 100 == 7 get the accented text. That covers 7, 107, …, 1407, which gives the
    // 15 rows the filter later finds.
    for (int i = 1; i <= 1500; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%05d", i);
        rows.push_back({code, i % 100 == 7 ? "ÁGUA MINERAL" : "PRODUTO"});
    }
    fixture::writeTable(drive.firma001, "LONGA.DBF", {{"CODIGO", 'C', 5}, {"NOME", 'C', 20}}, rows);
    fixture::RecordingPort recording;
    ui::QtUiPort port;
    viewer::TfrmConsulta model(recording, {drive.firma001.string(), "LONGA", "", ""},
                               std::string(viewer::kPastaPadrao), drive.drive());
    model.FormCreate();
    viewer::ConsultaWindow window(model, port);
    model.show();
    window.show();
    QApplication::processEvents();
    auto* grid = window.cxgConsulta();
    // The grid loads rows as they are shown, yet the status bar counts the whole 1500-row result.
    EXPECT_LT(grid->rowCount(), 1500) << "the grid reads as it shows";
    EXPECT_EQ(window.stbStatus()->text(), QString("Registro 1 de 1500"));
    QTest::keyClick(grid->view(), Qt::Key_Down);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    EXPECT_EQ(window.stbStatus()->text(), QString("Registro 3 de 1500"));

    QTest::keyClicks(grid->filterBox(1), "agua");
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_EQ(window.stbStatus()->text(), QString("Registro 1 de 15"));
    EXPECT_NE(model.sql().find("where"), std::string::npos) << "the query itself filters";
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0), Qt::DisplayRole).toString(), QString("00007"));
    // Ctrl+End goes to the last of the 15 filtered rows. The model's itemIndex is 0-based, so it
    // holds 14.
    QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window.stbStatus()->text(), QString("Registro 15 de 15"));
    EXPECT_EQ(model.control(viewer::kGrade).itemIndex, 14);

    grid->filterBox(1)->clear();
    // Clearing the filter brings back the full count, and the focus returns to the first row.
    EXPECT_EQ(window.stbStatus()->text(), QString("Registro 1 de 1500"));
    EXPECT_TRUE(recording.boxes.empty());
}

TEST(ConsultaWindow, EscClosesWithoutWritingFromTheGridAndFromTheFilterRow) {
    // Esc is tried from the grid and from a filter box. Either way the window closes and no output
    // file is created.
    for (bool fromFilter : {false, true}) {
        Window w({"", "produto", "", ""});
        QWidget* target = fromFilter ? static_cast<QWidget*>(w.window->cxgConsulta()->filterBox(1)) : w.grid();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(w.model->closed()) << fromFilter;
        EXPECT_FALSE(w.window->isVisible()) << fromFilter;
        EXPECT_FALSE(fs::exists(w.out)) << fromFilter;
    }
}

TEST(ConsultaWindow, EnterWithoutAnOutputFileSaysSoAndStaysOpen) {
    // With no output file, Enter raises one message box and leaves the window open.
    Window w({"", "produto", "", ""}, false);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    ASSERT_EQ(w.recording.boxes.size(), 1u);
    EXPECT_EQ(w.recording.boxes[0].text, "Arquivo não informado");
    EXPECT_EQ(w.recording.boxes[0].title, "KV Consulta");
    EXPECT_FALSE(w.model->closed());
    EXPECT_TRUE(w.window->isVisible());
}

}  // namespace
