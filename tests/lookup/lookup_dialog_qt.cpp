// The real lookup dialog, offscreen: F8 from a code box opens it, typing narrows the rows,
// Enter returns the key into the box, Esc returns nothing; the buffered and the whole-result
// grid; the keys of the dialog and its date boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "lookup/lookup_dialog_qt.h"
#include "lookup/lookup_functions.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/support/qt_app.h"

using lookup::LookupDialog;
using lookuptest::Company;

namespace {

// A port whose lookups are the real dialog.
struct DialogPort : lookuptest::FakePort {
    bool runLookup(ui::LookupSession& lookup) override {
        ++lookups;
        return lookup::runLookupDialog(dynamic_cast<lookup::TfrmPesquisaGeral&>(lookup));
    }
};

// Runs action on the lookup dialog once it is shown modally.
void whenDialogShows(std::function<void(LookupDialog&)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<LookupDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        }
    });
    timer->start();
}

// The smallest code box of a screen: F8 opens the state search and writes the key it returns.
class CodeBox : public QLineEdit {
public:
    CodeBox(ui::UiPort& port, store::SqlQuery& query) : port_(port), query_(query) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F8) {
            const std::string key = lookup::PesquisaEstado(port_, false, query_);
            if (!key.empty()) setText(QString::fromStdString(key));
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    ui::UiPort& port_;
    store::SqlQuery& query_;
};

class LookupDialogTest : public ::testing::Test {
protected:
    LookupDialogTest() { fixture::qtApp(); }
    Company company;
    store::SqlConnection connection{company.folder};
    store::SqlQuery query{connection};
    DialogPort port;
};

}  // namespace

TEST_F(LookupDialogTest, F8TypingAndEnterReturnTheKeyIntoTheBox) {
    CodeBox box(port, query);
    box.show();
    int rowsBefore = -1;
    int rowsAfter = -1;
    whenDialogShows([&](LookupDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pesquisa de Estados");
        EXPECT_EQ(dialog.size(), QSize(800, 500));
        rowsBefore = dialog.grid()->rowCount();
        // Typing in the grid goes to the filter of the focused column ("Estado"), without accents.
        QTest::keyClicks(dialog.grid()->view(), "parana");
        rowsAfter = dialog.grid()->rowCount();
        EXPECT_EQ(dialog.grid()->filterBox(2)->text(), "parana");
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Return);
    });
    QTest::keyClick(&box, Qt::Key_F8);
    EXPECT_EQ(rowsBefore, 2);
    EXPECT_EQ(rowsAfter, 1);
    EXPECT_EQ(box.text(), "002");

    // Esc after moving to a row: nothing comes back, the box keeps its text.
    whenDialogShows([](LookupDialog& dialog) {
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Down);
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Escape);
    });
    QTest::keyClick(&box, Qt::Key_F8);
    EXPECT_EQ(box.text(), "002");

    // Esc in the filter row closes the dialog too (the form sees the key first).
    whenDialogShows([](LookupDialog& dialog) {
        QTest::keyClicks(dialog.grid()->filterBox(1), "SP");
        QTest::keyClick(dialog.grid()->filterBox(1), Qt::Key_Escape);
    });
    QTest::keyClick(&box, Qt::Key_F8);
    EXPECT_EQ(box.text(), "002");

    // The confirm button takes the row the filter left current, not the one before it.
    box.clear();
    whenDialogShows([](LookupDialog& dialog) {
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Down);
        QTest::keyClicks(dialog.grid()->filterBox(1), "sp");
        QTest::mouseClick(dialog.btn1(), Qt::LeftButton);
    });
    QTest::keyClick(&box, Qt::Key_F8);
    EXPECT_EQ(box.text(), "001");
    EXPECT_EQ(port.lookups, 4);
}

TEST_F(LookupDialogTest, SupplierSearchFiltersWithoutAccentsAndKeypadMovesRows) {
    std::string caption;
    bool checked = false, enabled = true;
    int narrowed = -1, none = -1;
    whenDialogShows([&](LookupDialog& dialog) {
        caption = dialog.chkRecursoAvancado()->text().toStdString();
        checked = dialog.chkRecursoAvancado()->isChecked();
        enabled = dialog.chkRecursoAvancado()->isEnabled();
        EXPECT_EQ(dialog.grid()->currentColumn(), 2);  // "Cidade"
        EXPECT_EQ(dialog.grid()->filterBox(1)->placeholderText(), "Clique aqui para definir um Filtro");
        EXPECT_EQ(dialog.grid()->filterBox(0)->toolTip(), "Clique aqui para definir um Filtro");
        QTest::keyClicks(dialog.grid()->filterBox(1), "zzz");
        none = dialog.grid()->rowCount();
        dialog.grid()->filterBox(1)->clear();
        EXPECT_EQ(dialog.grid()->rowCount(), 3);
        // Keypad + and - move the focused row.
        dialog.grid()->view()->setFocus();
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(dialog.grid()->currentRow(), 1);
        QTest::keyClicks(dialog.grid()->filterBox(1), "acucar");
        narrowed = dialog.grid()->rowCount();
        QTest::keyClick(dialog.grid()->filterBox(1), Qt::Key_Return);
    });
    EXPECT_EQ(lookup::PesquisaFornecedor(port, false, query), "   10");
    EXPECT_EQ(caption, "Habilitar Filtros e  Recursos Avançados do \"Grid\"");
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(narrowed, 1);
}

TEST_F(LookupDialogTest, BufferedGridReadsAsItShowsAndAdvancedModeReadsAll) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 3000; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%5d", i);
        rows.push_back({code, "A", "CLIENTE " + std::to_string(i)});
    }
    fixture::writeTable(company.folder, "CLIENTES",
                          {{"CODIGO_CLI", 'C', 5}, {"STATUS_CLI", 'C', 1}, {"NOME_CLI", 'C', 40}, {"FANT_CLI", 'C', 40},
                           {"RET_ISS", 'C', 1}, {"CIDADE_CLI", 'C', 30}, {"ESTADO_CLI", 'C', 2},
                           {"BAIRRO_CLI", 'C', 30}, {"END_CLI", 'C', 40}, {"NRO_CLI", 'C', 6}, {"CEP_CLI", 'C', 9},
                           {"FONE_CLI", 'C', 15}, {"CPF_CLI", 'C', 11}, {"CGC_CLI", 'C', 14},
                           {"INSEST_CLI", 'C', 14}, {"EMAIL", 'C', 50}},
                          rows);
    lookup::TfrmPesquisaGeral model(port);
    model.PreparaPesquisa("PreparaPesquisaCliente", false, query);
    std::size_t shownBuffered = 0;
    int shownWhole = 0;
    QString firstAfterSort;
    QString sortedHeader;
    whenDialogShows([&](LookupDialog& dialog) {
        QApplication::processEvents();
        shownBuffered = model.rowsFetched();
        EXPECT_FALSE(dialog.chkRecursoAvancado()->isChecked());
        EXPECT_TRUE(dialog.chkRecursoAvancado()->isEnabled());
        // Sorting needs the whole result: a click on a title does nothing yet.
        QTest::mouseClick(dialog.grid()->header()->viewport(), Qt::LeftButton, {},
                          QPoint(dialog.grid()->header()->sectionViewportPosition(2) + 5, 5));
        EXPECT_FALSE(dialog.grid()->header()->isSortIndicatorShown());
        dialog.chkRecursoAvancado()->click();
        shownWhole = dialog.grid()->rowCount();
        // By name as text: "CLIENTE 999" ends the list, not "CLIENTE 3000".
        QTest::mouseClick(dialog.grid()->header()->viewport(), Qt::LeftButton, {},
                          QPoint(dialog.grid()->header()->sectionViewportPosition(2) + 5, 5));
        firstAfterSort = dialog.grid()->model()->index(shownWhole - 1, 2).data().toString();
        dialog.reject();
    });
    EXPECT_FALSE(lookup::MostraPesquisa(port, model).size());
    EXPECT_GT(shownBuffered, 0u);
    EXPECT_LT(shownBuffered, 3000u);
    EXPECT_EQ(shownWhole, 3000);
    EXPECT_EQ(firstAfterSort, "CLIENTE 999");
}

TEST_F(LookupDialogTest, DateBoxesTakeOnlyDigitsAndTheEndFollowsTheStart) {
    lookup::TfrmPesquisaGeral model(port);
    model.PreparaPesquisa("PreparaPesquisaSINFSERV", false, query, "CODCLI_NF = '    1'");
    const std::string start = model.dataInicial();
    whenDialogShows([&](LookupDialog& dialog) {
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog)) {  // focus moves only in the active window
            ADD_FAILURE() << "the dialog never became the active window";
            dialog.reject();
            return;
        }
        EXPECT_TRUE(dialog.edtdtIni()->isVisible());
        EXPECT_EQ(dialog.grid()->height(), 360);
        EXPECT_EQ(dialog.grid()->rowCount(), 1);
        const QString before = dialog.edtdtFim()->text();
        dialog.edtdtFim()->setFocus();
        dialog.edtdtFim()->setCursorPosition(2);
        QTest::keyClicks(dialog.edtdtFim(), "/a");
        EXPECT_EQ(dialog.edtdtFim()->text(), before);
        // Start far back and leave the end: the wider range reloads.
        dialog.edtdtIni()->setText(QString::fromStdString(
            store::Date::fromJulianDay(store::Date::today().julianDay() - 400).toDmy()));
        dialog.edtdtIni()->setFocus();
        dialog.edtdtFim()->setFocus();
        QApplication::processEvents();
        dialog.reject();
    });
    lookup::MostraPesquisa(port, model);
    // Leaving the start date set the end date to it.
    EXPECT_NE(model.dataInicial(), start);
    EXPECT_EQ(model.dataFinal(), model.dataInicial());
}

TEST_F(LookupDialogTest, CentredOnTheDesktopAndTheGridTakesTheFocusWhenActivatedAgain) {
    // The program opens the dialog over the calling window.
    struct CallerPort : DialogPort {
        QWidget* caller = nullptr;
        bool runLookup(ui::LookupSession& lookup) override {
            return lookup::runLookupDialog(dynamic_cast<lookup::TfrmPesquisaGeral&>(lookup), caller);
        }
    } callerPort;
    CodeBox box(callerPort, query);
    callerPort.caller = &box;
    box.setGeometry(10, 10, 120, 30);  // a caller in a corner of the screen
    box.show();
    QPoint centre, desktopCentre;
    bool gridFocusedAgain = false;
    whenDialogShows([&](LookupDialog& dialog) {
        centre = dialog.frameGeometry().center();
        desktopCentre = dialog.screen()->availableGeometry().center();
        // The clerk was in the filter row, went to another window and came back.
        dialog.grid()->filterBox(1)->setFocus();
        QApplication::processEvents();
        QEvent activated(QEvent::ActivationChange);
        QApplication::sendEvent(&dialog, &activated);
        QApplication::processEvents();
        gridFocusedAgain = dialog.grid()->view()->hasFocus() || dialog.focusWidget() == dialog.grid()->view();
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Escape);
    });
    QTest::keyClick(&box, Qt::Key_F8);
    // Within the frame's few pixels of the desktop's centre, far from the caller's.
    EXPECT_LE((centre - desktopCentre).manhattanLength(), 16) << centre.x() << "," << centre.y();
    EXPECT_TRUE(gridFocusedAgain);
}
