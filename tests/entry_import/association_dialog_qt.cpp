// The association dialog and the product search on Qt, offscreen, driven by keys: Enter on an
// item row opens the association, F8 in the product box opens the search with its description
// filter preset, typing in the filter row narrows the rows, Enter picks one, confirm stores it.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_view_qt.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// A null window gives null, so the ASSERT_NE that follows reports the missing widget instead of
// crashing.
template <class W>
W* childOf(QWidget* window, const char* name) {
    return window ? window->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Sets NOTADESK_DRIVE to the fixture's drive for the life of the object, covering the data
// module's creation below, and removes it when the test ends.
class DriveVariable {
public:
    explicit DriveVariable(const std::filesystem::path& drive) { setenv("NOTADESK_DRIVE", drive.c_str(), 1); }
    ~DriveVariable() { unsetenv("NOTADESK_DRIVE"); }
};

TEST(AssociationDialogQt, EnterF8FilterEnterAndConfirmStoreTheAssociation) {
    fixture::portugueseQtApp();
    entry_import::registerQtViews();
    fixture::Company c;
    // Codes are right-aligned in 12 characters. 501 and 503 are active screws whose descriptions
    // differ only in case, 504 is an inactive screw and 502 is the nut.
    c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO SEXTAVADO ACO"}, {"STATUS_ITM", "A"}},
                  {{"CODITEM", "           502"}, {"DESCRICAO", "PORCA SEXTAVADA"}, {"STATUS_ITM", "A"}},
                  {{"CODITEM", "           503"}, {"DESCRICAO", "Parafuso sextavado inox"}, {"STATUS_ITM", "A"}},
                  {{"CODITEM", "           504"}, {"DESCRICAO", "PARAFUSO SEXTAVADO VELHO"}, {"STATUS_ITM", "I"}}};
    c.build();
    const auto file = c.writeFile("nota.xml", nfe_fixture::Invoice{}.xml());
    DriveVariable drive(c.drive);
    ui::QtUiPort port;
    startup::TDM1 dm(port);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    startup::DataModuleCreate(dm, parameters, "/");
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    entry_import::carregaArquivoSite(form, file.string());
    view.refreshTables();

    int presetRows = -1, narrowedRows = -1;
    QString preset, picked;
    bool searchSeen = false, associationSeen = false;
    // The zero timer fires inside the modal association dialog's event loop, because the Enter at
    // the end of the test blocks until that dialog closes.
    QTimer::singleShot(0, [&] {
        QWidget* association = QApplication::activeModalWidget();
        ASSERT_NE(association, nullptr);
        associationSeen = association->windowTitle() == QStringLiteral("Associação produto do XML ao produto do Norvix");
        auto* code = childOf<QLineEdit>(association, "edtCodProduto");
        ASSERT_NE(code, nullptr);
        // Nested the same way: it fires inside the search dialog that F8 opens, while the keyClick
        // below is still blocked.
        QTimer::singleShot(0, [&] {
            QWidget* search = QApplication::activeModalWidget();
            ASSERT_NE(search, nullptr);
            searchSeen = search->windowTitle() == QStringLiteral("Pesquisa Produtos");
            auto* filter = childOf<QLineEdit>(search, "filtroDESCRICAO");
            auto* grid = childOf<QTableView>(search, "cxGrid1");
            ASSERT_NE(filter, nullptr);
            ASSERT_NE(grid, nullptr);
            preset = filter->text();
            presetRows = grid->model()->rowCount();  // both active screws, any case, not the inactive one
            filter->setFocus();
            // Selecting all and pressing Backspace clears the preset text before "porca" is typed.
            filter->selectAll();
            QTest::keyClick(filter, Qt::Key_Backspace);
            QTest::keyClicks(filter, "porca");
            // Only the nut's description contains "porca".
            narrowedRows = grid->model()->rowCount();
            grid->setFocus();
            // Enter picks the nut and closes the search, returning control to the line after the
            // F8 keyClick.
            QTest::keyClick(grid, Qt::Key_Return);
        });
        code->setFocus();
        QTest::keyClick(code, Qt::Key_F8);
        // Read after F8 returns, so the box holds the code the search filled in.
        picked = code->text();
        auto* confirm = childOf<QPushButton>(association, "eBitBtn24");
        ASSERT_NE(confirm, nullptr);
        confirm->click();
    });
    auto* grid = qobject_cast<QTableView*>(view.binder().widget(entry_import::TfrmImportacaoXML::kItemGrid));
    ASSERT_NE(grid, nullptr);
    // Item row 1 is selected before Enter so the association opens for that invoice item.
    form.row(1, entry_import::TfrmImportacaoXML::kItemGrid);
    grid->setFocus();
    // The call returns only after both dialogs have closed, so the checks below see the values the
    // timers stored.
    QTest::keyClick(grid, Qt::Key_Return);

    EXPECT_TRUE(associationSeen);
    EXPECT_TRUE(searchSeen);
    EXPECT_EQ(preset, QStringLiteral("PARAFUSO SEXTAVADO"));
    EXPECT_EQ(presetRows, 2);
    EXPECT_EQ(narrowedRows, 1);
    EXPECT_EQ(picked.trimmed(), QStringLiteral("502"));
    // Exactly one product row should now link the invoice's product code to item 502 with its
    // CFOP.
    const auto rows = c.rowsOf(c.company(), "SIFPROD.DBF", {"CODPXML", "CODITEM", "CFOP"});
    EXPECT_EQ(rows, std::vector<std::string>{"CODPXML=A100|CODITEM=           502|CFOP=1102"});
    form.btnFecharClick();
}

}  // namespace
