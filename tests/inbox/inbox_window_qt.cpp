// The inbox on Qt, offscreen: F6 on the import screen opens it with its grid and filter row;
// "Ciência" sends the event for the chosen row, "Não realizada" refuses a short justification
// with its box, F5 asks the service, and "Importar" closes the inbox with the import screen
// reading the file.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_view_qt.h"
#include "inbox/inbox_open.h"
#include "inbox/inbox_view_qt.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/inbox/inbox_fakes.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"

namespace {

template <class W>
W* childOf(QWidget* window, const char* name) {
    return window ? window->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Answers every message box that opens (OK, or Yes to a question) and keeps its text.
class BoxCloser {
public:
    BoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                texts.push_back(box->text().toStdString());
                QAbstractButton* answer = box->button(QMessageBox::Yes);
                if (!answer) answer = box->button(QMessageBox::Ok);
                if (answer) answer->click();
            }
        });
        timer_.start();
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

TEST(InboxWindowQt, F6OpensTheInboxAndItsButtonsReachTheModel) {
    fixture::portugueseQtApp();
    entry_import::registerQtViews();
    inbox::registerQtViews();
    fixture::Company c;
    c.build();
    setenv("NOTADESK_DRIVE", c.drive.c_str(), 1);
    inbox_fakes::Authority authority;
    nfe_fixture::Invoice invoice;
    authority.addSummary(invoice.key(), "FERRAGENS", "25", invoice.xml());
    authority.addSummary(inbox_fakes::key(7), "OUTRO", "10");
    authority.aware.insert(invoice.key());
    inbox::registerServices([&](startup::TDM1&, ui::UiPort&) { return authority.services(); });
    entry_import::registerInboxOpener(inbox::openFromImportScreen);

    ui::QtUiPort port;
    startup::TDM1 dm(port);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    startup::DataModuleCreate(dm, parameters, "/");
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::ImportScreenView view(form, port);
    form.show();
    view.show();
    ASSERT_TRUE(childOf<QPushButton>(&view, "btnCaixaNFe")->isVisible());

    BoxCloser boxes;
    bool seen = false;
    int rows = -1, filterBoxes = -1;
    std::size_t eventsAfterShort = 99, requestsBeforeF5 = 0, requestsAfterF5 = 0;
    // The inbox asks the service as it opens and says what came: the script starts once the
    // inbox itself is the window in front, and closes it when it stops early.
    QWidget* inbox = nullptr;
    QTableView* grid = nullptr;
    // A click on a row, as the clerk chooses one.
    const auto click = [&](int row) {
        // A message box closed a moment ago had the activation.
        inbox->activateWindow();
        if (!QTest::qWaitForWindowActive(inbox)) return false;
        const QModelIndex index = grid->model()->index(row, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        return fixture::waitFor([&] { return grid->currentIndex().row() == row; });
    };
    const auto choose = click;
    const auto script = [&] {
        seen = true;
        inbox->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(inbox));
        grid = childOf<QTableView>(inbox, "cxGridCaixa");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(fixture::waitFor([&] { return grid->model()->rowCount() == 2; }));
        rows = grid->model()->rowCount();
        filterBoxes = static_cast<int>(inbox->findChildren<QLineEdit*>().size()) - 1;  // less the justification
        // Newest first: the other NF-e, then the invoice.
        ASSERT_TRUE(choose(0));
        QTest::mouseClick(childOf<QPushButton>(inbox, "btnCiencia"), Qt::LeftButton);
        ASSERT_TRUE(fixture::waitFor([&] { return authority.events.size() == 1; }));

        auto* justification = childOf<QLineEdit>(inbox, "edtJustificativa");
        justification->setFocus();
        QTest::keyClicks(justification, "curta");
        QTest::mouseClick(childOf<QPushButton>(inbox, "btnNaoRealizada"), Qt::LeftButton);
        fixture::processEventsFor(100);
        eventsAfterShort = authority.events.size();

        requestsBeforeF5 = authority.requests.size();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F5);
        fixture::processEventsFor(100);
        requestsAfterF5 = authority.requests.size();

        ASSERT_TRUE(choose(1));
        QTest::mouseClick(childOf<QPushButton>(inbox, "btnCiencia"), Qt::LeftButton);
        ASSERT_TRUE(fixture::waitFor([&] { return authority.events.size() == 2; }));
        ASSERT_TRUE(choose(1));
        QTest::mouseClick(childOf<QPushButton>(inbox, "btnImportar"), Qt::LeftButton);
    };
    QTimer starter;
    starter.setInterval(20);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        QWidget* front = QApplication::activeModalWidget();
        if (!front || front->windowTitle() != QString::fromUtf8(inbox::TfrmCaixaNFe::kCaption)) return;
        starter.stop();
        inbox = front;
        script();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialog && dialog->windowTitle() == QString::fromUtf8(inbox::TfrmCaixaNFe::kCaption))
            dialog->reject();
    });
    starter.start();
    view.activateWindow();
    QTest::keyClick(childOf<QPushButton>(&view, "btnXML"), Qt::Key_F6);

    EXPECT_TRUE(seen);
    EXPECT_EQ(rows, 2);
    EXPECT_GE(filterBoxes, static_cast<int>(inbox::TfrmCaixaNFe::columns().size()));
    ASSERT_GE(authority.events.size(), 1u);
    EXPECT_EQ(authority.events[0].eventType, 210210);
    EXPECT_EQ(authority.events[0].accessKey, inbox_fakes::key(7));
    EXPECT_EQ(eventsAfterShort, 1u);
    EXPECT_NE(std::find(boxes.texts.begin(), boxes.texts.end(), std::string(inbox::kMsgJustificativaCurta)),
              boxes.texts.end());
    EXPECT_GT(requestsAfterF5, requestsBeforeF5);
    // The inbox closed and the import screen read the whole XML.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form.arquivoEscolhido,
              (c.company() / "XMLENT" / "CaixaNFe" / (invoice.key() + ".xml")).string());
    entry_import::registerInboxOpener(nullptr);
    inbox::registerServices(nullptr);
    unsetenv("NOTADESK_DRIVE");
}

}  // namespace
