// The import window as a clerk sees and drives it, offscreen: the Valores page paints its own
// background, the CST column shows codes, Enter presses buttons, a refused box keeps the focus
// with Tab, and closing never stops at a box's check.
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_view_qt.h"
#include "startup/ini_file.h"
#include "startup/tool_ini.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// Members are built in declaration order. The drive variable follows the company's drive for the
// fixture's lifetime, and the data module is built on the Qt port.
class ImportWindowLook : public ::testing::Test {
protected:
    fixture::Company c{fixture::Kind::Plain};
    fixture::DriveVariable drive{c.drive};
    ui::QtUiPort port;
    startup::TDM1 dm{port};
    std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};

    void SetUp() override {
        fixture::portugueseQtApp();
        c.writeSettings();
        // The program folder is c.drive, so the tool INI that the column-width test reads lives at
        // c.drive.
        startup::DataModuleCreate(dm, parameters, c.drive);  // the program folder: the INI stays here
    }
    // Switches the look back to Dark, because the background test leaves it on Light.
    void TearDown() override { ui::applyLook(ui::Look::Dark); }

    // Answers the next modal dialog with its default (OK / cancel) and keeps its text.
    static void answerNextModal(QString& text) {
        QTimer::singleShot(0, [&text] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                box->accept();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                text = dialog->windowTitle();
                dialog->reject();
            }
        });
    }
};

// The header holds a total of 2035.45. For each look and for a minimise/restore cycle, every third
// pixel below the Valores amounts must match the page's palette background.
TEST_F(ImportWindowLook, ValoresPagePaintsItsOwnBackgroundAfterProdutos) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    form.workTables.header().open();
    form.workTables.header()->append();
    form.workTables.header()->setNumber("VRTOTNOTA", 2035.45);
    form.workTables.header().post();
    form.workTables.header().close();
    for (ui::Look look : {ui::Look::Dark, ui::Look::Light}) {
        SCOPED_TRACE(look == ui::Look::Dark ? "dark" : "light");
        ui::applyLook(look);
        entry_import::ImportScreenView view(form, port);
        view.refreshTables();
        view.show();
        auto* pages = qobject_cast<QTabWidget*>(view.binder().widget(entry_import::TfrmImportacaoXML::kPageControl));
        ASSERT_NE(pages, nullptr);
        // Page index 2 is Valores; page 0 is shown first so Valores gets painted after Produtos.
        QWidget* valores = pages->widget(2);
        ASSERT_NE(valores, nullptr);
        for (bool minimised : {false, true}) {
            pages->setCurrentIndex(0);
            QApplication::processEvents();
            // The minimise/restore cycle checks that the page is painted again when the window is
            // restored.
            if (minimised) {
                view.showMinimized();
                QApplication::processEvents();
                view.showNormal();
            }
            pages->setCurrentIndex(2);
            QApplication::processEvents();
            const QImage shot = view.grab().toImage();
            const QColor background = valores->palette().color(valores->backgroundRole());
            // The stretch below the last amount and the column between captions and values.
            auto* layout = qobject_cast<QGridLayout*>(valores->layout());
            ASSERT_NE(layout, nullptr);
            // The layout's second-to-last row is taken as the last amount row; the area checked
            // starts 4 px below it and ends 4 px above the page's bottom.
            const QRect last = layout->cellRect(layout->rowCount() - 2, 0);
            QRect under(valores->mapTo(&view, QPoint(0, last.bottom() + 4)),
                        valores->mapTo(&view, QPoint(valores->width() - 1, valores->height() - 4)));
            // At least 20 px, so the pixel check is never run over an empty area.
            ASSERT_TRUE(under.isValid() && under.height() > 20) << under.height();
            int wrong = 0;
            for (int y = under.top(); y <= under.bottom(); y += 3)
                for (int x = under.left(); x <= under.right(); x += 3)
                    if (shot.pixelColor(x * shot.width() / view.width(), y * shot.height() / view.height()) !=
                        background)
                        ++wrong;
            EXPECT_EQ(wrong, 0) << "minimised " << minimised << ", background " << background.name().toStdString();
            auto* valorNf = qobject_cast<QLabel*>(layout->itemAtPosition(0, 1)->widget());
            ASSERT_NE(valorNf, nullptr);
            // 2035.45 is shown as currency with a dot for thousands and a comma for decimals.
            EXPECT_EQ(valorNf->text(), QStringLiteral("R$ 2.035,45"));
        }
    }
}

// Column 5 shows CST 0 as "00", 60 as "60", and a row with no CST as empty.
TEST_F(ImportWindowLook, CstColumnShowsTwoDigitsOrNothing) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    auto& items = form.workTables.items();
    items.open();
    items->append();
    items->setNumber("CST", 0);  // CST 00
    items.post();
    items->append();
    items->setNumber("CST", 60);
    items.post();
    // This row's CST is never set.
    items->append();  // a Simples Nacional item without CST
    items.post();
    items.close();
    entry_import::ImportScreenView view(form, port);
    view.refreshTables();
    ui::FilterGrid* grid = view.grid(entry_import::TfrmImportacaoXML::kItemGrid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CST"));
    EXPECT_EQ(grid->model()->index(0, 5).data().toString(), QStringLiteral("00"));
    EXPECT_EQ(grid->model()->index(1, 5).data().toString(), QStringLiteral("60"));
    EXPECT_EQ(grid->model()->index(2, 5).data().toString(), QString());
}

TEST_F(ImportWindowLook, ColumnsFitCaptionAndDataAndKeepTheClerksWidths) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    form.workTables.header().open();
    form.workTables.header()->append();
    form.workTables.header()->setText("CHAVE", "35100412345678000195550010000001231000001234");
    form.workTables.header().post();
    form.workTables.header().close();
    const auto dadosGrid = [](entry_import::ImportScreenView& view) {
        return view.grid(entry_import::TfrmImportacaoXML::kHeaderGrid)->view();
    };
    int keptWidth = 0;
    {
        entry_import::ImportScreenView view(form, port);
        view.refreshTables();
        QTableView* grid = dadosGrid(view);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->model()->rowCount(), 1);
        const QFontMetrics data(grid->font());
        const QFontMetrics caption(grid->horizontalHeader()->font());
        const auto title = [grid](int c) { return grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); };
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            EXPECT_GE(grid->columnWidth(c), caption.horizontalAdvance(title(c))) << title(c).toStdString();
        // Column 0 fits the whole 44-character key, not only its caption.
        EXPECT_GE(grid->columnWidth(0), data.horizontalAdvance(grid->model()->index(0, 0).data().toString()));  // the whole key
        // Adding 37 makes the kept width differ from any width fitted to the data.
        keptWidth = grid->columnWidth(6) + 37;
        grid->horizontalHeader()->resizeSection(6, keptWidth);  // the clerk widens "Razão Social/Nome"
    }
    const startup::IniFile ini(c.drive / startup::kToolIniFileName);
    EXPECT_EQ(ini.readString("COLUNAS_cxGrid2", "NOMEE"), std::to_string(keptWidth));
    // Only the column the clerk resized is stored; the CHAVE entry stays empty.
    EXPECT_EQ(ini.readString("COLUNAS_cxGrid2", "CHAVE"), "");  // untouched columns keep following their data
    entry_import::ImportScreenView again(form, port);
    again.refreshTables();
    // A new view takes the stored width for column 6.
    EXPECT_EQ(dadosGrid(again)->columnWidth(6), keptWidth);
}

TEST_F(ImportWindowLook, EnterPressesTheFocusedButton) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    // Makes the view the active window, so setFocus and the simulated keys reach its widgets.
    QApplication::setActiveWindow(&view);
    QWidget* xml = view.binder().widget("btnXML");
    xml->setFocus();
    QString opened;
    answerNextModal(opened);  // the open-file dialog, cancelled
    QTest::keyClick(xml, Qt::Key_Return);
    // Return on the focused btnXML acts as a click: the open dialog titled "Abrir" appears and
    // answerNextModal cancels it.
    EXPECT_EQ(opened, QStringLiteral("Abrir"));
}

TEST_F(ImportWindowLook, TabAfterTheSupplierMessageReturnsToTheSupplierBox) {
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    // Enables the boxes after the supplier, so that Tab has somewhere to go; the focus must still
    // come back after the message.
    for (const char* name : {"btnCodFor", "cxGroupBox1", "edtTipoMov", "btnRecalcular"}) form.setEnabled(name, true);
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    QApplication::setActiveWindow(&view);
    QWidget* supplier = view.binder().widget("btnCodFor");
    supplier->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(supplier->hasFocus());
    QString said;
    answerNextModal(said);
    QTest::keyClick(supplier, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(said, QStringLiteral("Favor informar o Fornecedor!"));
    EXPECT_EQ(view.focusWidget(), supplier)
        << (view.focusWidget() ? view.focusWidget()->objectName().toStdString() : "none");
    // Both the Qt focus and the model's focus name point back at the supplier box.
    EXPECT_EQ(form.focused(), "btnCodFor");
}

TEST_F(ImportWindowLook, FecharAndEscDoNotCheckTheSupplierBox) {
    // Both ways of closing must close the form without raising any message.
    for (bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Fechar");
        entry_import::TfrmImportacaoXML form(dm, port, parameters);
        form.FormCreate();
        form.setEnabled("btnCodFor", true);
        entry_import::ImportScreenView view(form, port);
        form.show();
        view.show();
        QApplication::setActiveWindow(&view);
        QWidget* supplier = view.binder().widget("btnCodFor");
        supplier->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(supplier->hasFocus());
        QString said;
        answerNextModal(said);
        if (byEsc) QTest::keyClick(supplier, Qt::Key_Escape);
        else QTest::mouseClick(view.binder().widget("btnFechar"), Qt::LeftButton);
        QApplication::processEvents();
        // An empty string means no modal dialog was raised by the supplier check or by a close
        // question.
        EXPECT_EQ(said, QString());
        EXPECT_TRUE(form.closed());
    }
}

}  // namespace
