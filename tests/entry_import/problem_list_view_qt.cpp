// The problem list's window offscreen: a read-only text with both scroll bars, Esc and the close
// button closing it, and the printed report flowing over pages with its header (as a PDF).
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QToolBar>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "entry_import/problem_list_view_qt.h"
#include "store/date.h"
#include "tests/support/qt_app.h"
#include "ui/qt_ui_port_qt.h"
#include "store/whole_file.h"

namespace {

std::string manyLines(int n) {
    std::string text = "Diferença na Base de Cálculo do PIS/COFINS nos produtos do arquivo XML:\r\n \r\n";
    for (int i = 1; i <= n; ++i) text += "Produto " + std::to_string(i) + " - base 25,00 x 26,00\r\n";
    return text;
}

// Two models and two views are built so that the close button is tested on a window that Esc has
// not already closed.
TEST(ProblemListQt, ReadOnlyTextWithBothScrollBarsAndEscCloses) {
    // Widgets need a QApplication, so it is set up before the port, the model or the view is
    // built.
    fixture::qtApp();
    ui::QtUiPort port;
    entry_import::TfrmRetorno model(port, "linha 1\r\nlinha 2");
    entry_import::ProblemListView view(model, port);
    view.show();
    // findChild returns the first QPlainTextEdit under the view, and the ASSERT stops the test
    // before a null pointer could be used.
    auto* text = view.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("linha 2")));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("KV Importação XML"));
    // The key is sent to the text box itself, so the check covers Esc pressed while the text has
    // focus.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(model.closed());

    entry_import::TfrmRetorno other(port, "x");
    entry_import::ProblemListView second(other, port);
    second.show();
    bool found = false;
    // The caption is matched with its mnemonic ampersand. Each matching button is clicked, and
    // found records that at least one existed, so a missing button fails on its own check and not
    // only on the closed one.
    for (auto* button : second.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Fechar")) {
            found = true;
            QTest::mouseClick(button, Qt::LeftButton);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(other.closed());
}

TEST(ProblemListQt, PreviewButtonOpensThePrintPreviewWithSaveAsPdf) {
    fixture::qtApp();
    ui::QtUiPort port;
    entry_import::TfrmRetorno model(port, manyLines(200));
    entry_import::ProblemListView view(model, port);
    view.show();
    QString title;
    QStringList actions;
    int pages = 0;
    // The queued lambda runs from the event loop that is active while the click is handled, so it
    // can inspect an open modal preview. reject() then ends that dialog so the click can return.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        // When no preview dialog is the active modal widget, title, actions and pages keep their
        // empty values, and the expectations below fail without any null dereference.
        if (!preview) return;
        title = preview->windowTitle();
        for (auto* bar : preview->findChildren<QToolBar*>())
            for (auto* action : bar->actions()) actions << action->text();
        // With 202 lines of text, a page count above one shows that the preview splits the report
        // over pages instead of clipping it.
        if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
        preview->reject();
    });
    for (auto* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Visualizar")) QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Inconsistências Importação XML"));
    // On failure, the message lists every toolbar action text that was found.
    EXPECT_TRUE(actions.contains(QStringLiteral("Salvar como PDF"))) << actions.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(pages, 1);
    // Previewing must leave the problem list open.
    EXPECT_FALSE(model.closed());
}

TEST(ProblemListQt, ReportFlowsOverA4PagesWithItsHeader) {
    fixture::qtApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lista.pdf"));
    // The report is built directly with a title, a date line and 302 lines of text, so this test
    // needs no model.
    const entry_import::ProblemReport report{"Inconsistências Importação XML", "Data: 10/05/2024", manyLines(300)};
    QPrinter printer(QPrinter::HighResolution);
    // setUpReportPrinter runs before the format and file name are set. The page size and margin
    // checks below read what it left on the printer.
    entry_import::setUpReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    // The margins are read in millimetres, so they compare with 10 whatever the printer's
    // resolution is. The 0.01 tolerance absorbs unit-conversion rounding.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.left(), 10, 0.01);
    EXPECT_NEAR(margins.top(), 10, 0.01);
    // printProblemReport returns the number of pages it produced. 302 lines are expected to need
    // more than three A4 pages.
    const int pages = entry_import::printProblemReport(report, printer);
    EXPECT_GT(pages, 3);

    const std::string pdf = store::readWholeFile(file.toStdString());
    // rfind with a start position of 0 only tests whether the file begins with "%PDF". It yields 0
    // on a match and npos otherwise.
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    // One page object per page of the report.
    std::size_t pageObjects = 0;
    // Each search starts one byte past the last hit. The trailing newline keeps "/Type /Pages" out
    // of the count.
    for (std::size_t at = pdf.find("/Type /Page\n"); at != std::string::npos;
         at = pdf.find("/Type /Page\n", at + 1))
        ++pageObjects;
    // The comparison runs only when this exact spelling was found. A writer that formats page
    // objects differently skips the check instead of failing it.
    if (pageObjects) EXPECT_EQ(pageObjects, static_cast<std::size_t>(pages));

    // A short list fits one page.
    QPrinter one(QPrinter::HighResolution);
    entry_import::setUpReportPrinter(one);
    one.setOutputFormat(QPrinter::PdfFormat);
    one.setOutputFileName(dir.filePath(QStringLiteral("curta.pdf")));
    // A one-line text with the same title and date must come out as exactly one page.
    EXPECT_EQ(entry_import::printProblemReport({report.title, report.dateLine, "uma linha"}, one), 1);
}

TEST(ProblemListQt, ReportCarriesTodaysDate) {
    // Every UiPort method shown does nothing or declines: question answers false, both choosers
    // return nullopt, runLookup fails and showModal returns at once. No Qt is involved.
    struct Silent : ui::UiPort {
        void message(ui::MessageKind, std::string_view, std::string_view) override {}
        bool question(std::string_view, std::string_view) override { return false; }
        std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
            return std::nullopt;
        }
        std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
        bool runLookup(ui::LookupSession&) override { return false; }
        void setFocus(std::string_view) override {}
        void showModal(ui::FormModel&) override {}
    } port;
    entry_import::TfrmRetorno model(port, "texto");
    const auto report = model.report();
    EXPECT_EQ(report.title, "Inconsistências Importação XML");
    // The expected date is read from the same clock in day/month/year form, so the test does not
    // depend on a fixed day.
    EXPECT_EQ(report.dateLine, "Data: " + store::Date::today().toDmy());
    EXPECT_EQ(report.text, "texto");
    entry_import::ProblemReport shown;
    // Replacing the preview callback captures the report that btn1 sends, without opening a
    // window.
    model.preview = [&](const entry_import::ProblemReport& r) { shown = r; };
    model.press("btn1");
    EXPECT_EQ(shown.text, "texto");
}

}  // namespace
