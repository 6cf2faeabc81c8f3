// The real import window, offscreen: choosing a file fills the item grid, F8 in the movement-type
// box opens its search, Esc asks the cancel question.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "entry_import/import_screen_model.h"
#include "entry_import/import_screen_view_qt.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"
#include "ui/qt_ui_port_qt.h"

namespace {

// A file chosen in the real open dialog fills the grid with two rows, and quantities show in comma
// format. The movement box is enabled with 0010. F8 then opens and cancels a search, and Esc's
// question is answered No.
TEST(ImportWindowQt, FileFillsTheGridF8SearchesEscAsks) {
    fixture::portugueseQtApp();
    fixture::Company company;
    company.build();
    nfe_fixture::Invoice invoice;
    invoice.items.resize(2);
    invoice.items[1].cProd = "B2";
    const auto file = company.writeFile("nota.xml", invoice.xml());
    ::setenv("NOTADESK_DRIVE", company.drive.c_str(), 1);

    ui::QtUiPort port;
    startup::TDM1 dm(port);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    startup::DataModuleCreate(dm, parameters, company.drive);
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();

    ui::FilterGrid* grid = view.grid(entry_import::TfrmImportacaoXML::kItemGrid);
    auto* xmlButton = qobject_cast<QPushButton*>(view.binder().widget("btnXML"));
    auto* movementBox = qobject_cast<QLineEdit*>(view.binder().widget("edtTipoMov"));
    ASSERT_TRUE(grid && xmlButton && movementBox);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_FALSE(movementBox->isEnabled());

    // Choose the file in the open-file dialog.
    bool sawFileDialog = false;
    // ASSERT_NE inside the lambda returns only from the lambda; sawFileDialog then stays false and
    // the check after the click fails.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        sawFileDialog = true;
        dialog->selectFile(QString::fromStdString(file.string()));
        // Accepts the dialog with the selected file, as the OK button would.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QTest::mouseClick(xmlButton, Qt::LeftButton);
    EXPECT_TRUE(sawFileDialog);
    // The grid is polled with waitFor instead of being checked once.
    EXPECT_TRUE(fixture::waitFor([&] { return grid->rowCount() == 2; })) << grid->rowCount();
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("A100"));
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("B2"));
    // Numbers the Brazilian way with the field's decimals, at the right of their column.
    const QModelIndex quantity = grid->model()->index(0, 10);
    ASSERT_EQ(grid->model()->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Quantidade"));
    // Quantity 10 is shown with the field's four decimals and a comma: "10,0000".
    EXPECT_EQ(quantity.data().toString(), QStringLiteral("10,0000"));
    EXPECT_EQ(quantity.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_TRUE(movementBox->isEnabled());
    EXPECT_EQ(movementBox->text(), QStringLiteral("0010"));

    // F8 in the movement-type box opens the search; cancelling it changes nothing: the code,
    // its description and its CFOP stay together.
    const std::string description = form.text("edtDescTM");
    const std::string cfop = form.text("edtCFOPTM");
    ASSERT_FALSE(description.empty());
    QString searchTitle;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        searchTitle = modal->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    });
    movementBox->setFocus();
    QTest::keyClick(movementBox, Qt::Key_F8);
    // A non-empty modal title is proof that a search window opened.
    EXPECT_FALSE(searchTitle.isEmpty());
    EXPECT_EQ(movementBox->text(), QStringLiteral("0010"));
    EXPECT_EQ(form.text("edtDescTM"), description);
    EXPECT_EQ(form.text("edtCFOPTM"), cfop);

    // Esc after a file asks; No keeps the window and the items.
    QString question;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        question = box->text();
        // Clicks No on the cancel question.
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(question, QStringLiteral("Deseja realmente cancelar importação?"));
    EXPECT_FALSE(form.closed());
    // After No, the grid still holds both items.
    EXPECT_EQ(grid->rowCount(), 2);
    ::unsetenv("NOTADESK_DRIVE");
}

}  // namespace
