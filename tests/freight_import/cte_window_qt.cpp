// The CT-e window offscreen: the page keys, Esc, the boxes' input rules, the grids showing the
// lists and the verdict line of the last NF-e read.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <cstdlib>

#include "entry_import/authenticity_check.h"
#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_view_qt.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/freight_import/cte_cases.h"
#include "tests/support/qt_app.h"

namespace {

using namespace cte_cases;

TEST(CteWindow, KeysRulesAndGrids) {
    fixture::qtApp();
    Company c;
    c.build();
    // Two dates whose text order is not their order: 01/12/2010 before 15/01/2010 as text.
    Invoice first = invoiceNumbered(1), second = invoiceNumbered(2);
    nfe_fixture::replaceAll(first.ide, "<dEmi>2010-04-15</dEmi>", "<dEmi>2010-12-01</dEmi>");
    nfe_fixture::replaceAll(second.ide, "<dEmi>2010-04-15</dEmi>", "<dEmi>2010-01-15</dEmi>");
    c.writeFile("lote/a.xml", first.xml());
    c.writeFile("lote/b.xml", second.xml());
    ::setenv("NOTADESK_DRIVE", c.drive.c_str(), 1);
    ui::QtUiPort port;
    startup::TDM1 dm(port);
    startup::DataModuleCreate(dm, {"\\QAP\\FIRMA001", "XDADOSCT", "JOAO"}, c.drive);
    freight_import::TfrmImportacaoNFeCTe form(dm, port);
    form.FormCreate();
    freight_import::CteScreenView view(form, port);
    port.pushWindow(&view, &form);
    form.show();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto* pages = view.findChild<QTabWidget*>(freight_import::TfrmImportacaoNFeCTe::kPageControl);
    ASSERT_NE(pages, nullptr);
    for (const auto& [key, page] : {std::pair{Qt::Key_F4, 1}, std::pair{Qt::Key_F5, 2}, std::pair{Qt::Key_F3, 0}}) {
        QTest::keyClick(&view, key);
        EXPECT_EQ(pages->currentIndex(), page);
    }

    // The code boxes wait for a file; the freight value drops "-".
    EXPECT_FALSE(view.findChild<QLineEdit*>("btnTipoMov")->isEnabled());
    auto* frete = view.findChild<QLineEdit*>("edtVlrFrete");
    frete->setFocus();
    QTest::keyClicks(frete, "-12,5");
    EXPECT_EQ(form.text("edtVlrFrete"), "12,5");

    // The folder import fills the grids.
    form.setText("edtDir", (c.drive / "lote").string());
    QTest::mouseClick(view.findChild<QPushButton*>("btnVisualizaDir"), Qt::LeftButton);
    auto* notas = view.findChild<QTableView*>(freight_import::TfrmImportacaoNFeCTe::kGridNotas);
    ASSERT_NE(notas, nullptr);
    auto cell = [notas](int row, int column) { return notas->model()->index(row, column).data().toString(); };
    ASSERT_EQ(notas->model()->rowCount(), 2);
    EXPECT_EQ(cell(1, 0), "000000002");
    EXPECT_EQ(notas->currentIndex().row(), 1) << "the NF-e read last is the current one";

    EXPECT_TRUE(view.findChild<QLineEdit*>("btnTipoMov")->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>("btnArquivoXML")->isEnabled()) << "two NF-es: single file off";
    // The last file's verdict under the CT-e group: amber, as the files carry no signature.
    auto* findings = view.findChild<QLabel*>(entry_import::kFindingsLine);
    ASSERT_NE(findings, nullptr);
    EXPECT_TRUE(findings->isVisible());
    EXPECT_TRUE(findings->text().startsWith(QString::fromUtf8("NF-e: A nota não tem assinatura digital")))
        << findings->text().toStdString();
    EXPECT_FALSE(view.findChild<QLabel*>(entry_import::kAuthenticLine)->isVisible());

    // A click on "Data Emissão" orders by date, in the model's rows too; the current row follows
    // its NF-e, and "&Excluir" deletes the NF-e shown there.
    pages->setCurrentIndex(1);
    QHeaderView* titles = notas->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(2) + titles->sectionSize(2) / 2, 5));
    EXPECT_EQ(cell(0, 2), "15/01/2010");
    EXPECT_EQ(cell(1, 2), "01/12/2010");
    EXPECT_EQ(form.gridRows(freight_import::TfrmImportacaoNFeCTe::kGridNotas).displayText(0, 2), "15/01/2010");
    notas->setCurrentIndex(notas->model()->index(1, 0));
    EXPECT_EQ(form.gridSourceRow(freight_import::TfrmImportacaoNFeCTe::kGridNotas), 0);
    QTest::mouseClick(view.findChild<QPushButton*>("btnExcluirXML"), Qt::LeftButton);
    ASSERT_EQ(form.cdsXML.size(), 1u);
    EXPECT_EQ(form.cdsXML[0].NUMERO_NF, "000000002");
    ASSERT_EQ(notas->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "000000002");

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(form.closed());
    port.popWindow(&view);
    ::unsetenv("NOTADESK_DRIVE");
}

}  // namespace
