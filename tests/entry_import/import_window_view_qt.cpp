// The import screen's window on Qt, offscreen: what it shows after start-up, and Esc.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "entry_import/import_screen_view_qt.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// Drives the Qt import window offscreen against a plain company fixture. SetUp installs the
// Portuguese Qt application, writes the company settings and runs the data-module start-up with
// the same parameter list that each test then gives the form. Each test builds the form and calls
// FormCreate, then wraps the form in ImportScreenView, whose binder maps control names to widgets
// so the checks can read captions, focus, enabled state and grid cells. The form holds the state
// (texts and the closed flag) and the view shows it, so the Esc test presses keys on the view and
// reads the outcome from both.
class ImportWindowView : public ::testing::Test {
protected:
    fixture::Company c{fixture::Kind::Plain};
    // Built from c.drive, so it has to stay below c: members are initialised in declaration order.
    fixture::DriveVariable drive{c.drive};
    ui::QtUiPort port;
    // Constructed from port, which is why port is declared above it.
    startup::TDM1 dm{port};
    std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};

    // Runs before each test, so every test starts from freshly written settings and a new
    // start-up.
    void SetUp() override {
        fixture::portugueseQtApp();
        c.writeSettings();
        startup::DataModuleCreate(dm, parameters, c.drive);  // the program folder: the INI stays here
    }
};

TEST_F(ImportWindowView, ShowsCaptionFileButtonLabelAndPages) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Importação XML NFe - Entradas"));
    auto* xml = qobject_cast<QPushButton*>(view.binder().widget("btnXML"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->text(), QStringLiteral("Arquivo &XML"));
    // An offscreen window may never receive focus, so having no focus widget at all also passes.
    EXPECT_TRUE(xml->hasFocus() || QApplication::focusWidget() == nullptr);
    auto* label = qobject_cast<QLabel*>(view.binder().widget("cxLabel2"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Arquivo:"));
    auto* pages = qobject_cast<QTabWidget*>(view.binder().widget(entry_import::TfrmImportacaoXML::kPageControl));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Produtos"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Dados"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Valores"));
    EXPECT_EQ(pages->currentIndex(), 0);
    // No file has been read yet, so the import button starts disabled while the site button is
    // available.
    EXPECT_FALSE(view.binder().widget("btnImportar")->isEnabled());
    EXPECT_TRUE(view.binder().widget("btnImpSITE")->isEnabled());
}

TEST_F(ImportWindowView, EscAfterAFileAsksAndNoKeepsTheWindow) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    // Activating the view lets the key click and the modal question below attach to this window.
    QApplication::setActiveWindow(&view);
    // A path in the file label is the "after a file" state in which this test checks Esc.
    form.setText("cxLabel2", "Arquivo: /tmp/nota.xml");
    QString asked;
    // The question box runs its own event loop inside keyClick, so a zero-delay timer fires within
    // that loop, records the question text and presses No.
    QTimer::singleShot(0, [&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    QWidget* focus = view.binder().widget("btnXML");
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(asked, QStringLiteral("Deseja realmente cancelar importação?"));
    EXPECT_FALSE(form.closed());
    EXPECT_TRUE(view.isVisible());
    // The movement type box keeps its value after the cancel is refused.
    EXPECT_EQ(form.text("edtTipoMov"), "0010");
    // The close button abandons the import and closes the window.
    qobject_cast<QPushButton*>(view.binder().widget("btnFechar"))->click();
    EXPECT_TRUE(form.closed());
    EXPECT_FALSE(view.isVisible());
}

}  // namespace

namespace {

TEST_F(ImportWindowView, ItemGridShowsTheErpDescriptionOrBlank) {
    // One ERP item is written, so 000123 has a description and 000999 has none.
    fixture::writeTable(c.company(), "ITEM.DBF", {fixture::C("CODITEM", 14), fixture::C("DESCRICAO", 50)},
                        {{"000123", "QUEIJO MINAS"}});
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    // Two product rows are appended with setCodItem before each post, and the table is closed
    // before the view reads it.
    dm.ibdProduto.open();
    for (const char* code : {"000123", "000999"}) {
        dm.ibdProduto->append();
        form.workTables.setCodItem(code);
        dm.ibdProduto.post();
    }
    dm.ibdProduto.close();
    entry_import::ImportScreenView view(form, port);
    // Loads the work tables into the view's grids; the rows are only checked after this call.
    view.refreshTables();
    ui::FilterGrid* grid = view.grid(entry_import::TfrmImportacaoXML::kItemGrid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 2);
    // Column 3 is the ERP description column; the two assertions below depend on that index.
    ASSERT_EQ(grid->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Descrição Produto"));
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("QUEIJO MINAS"));
    // The code missing from ITEM.DBF shows an empty string, not an error.
    EXPECT_EQ(grid->model()->index(1, 3).data().toString(), QString());
}

}  // namespace
