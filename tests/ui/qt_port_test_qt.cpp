// The Qt half of the ui port, offscreen: Portuguese buttons, the theme's look, and a window
// bound to its model (typing rules, F8, Esc previewed by the window).
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "tests/support/qt_app.h"
#include "ui/form_binder_qt.h"
#include "ui/qt_ui_port_qt.h"

namespace {

TEST(QtUiPort, QuestionButtonsArePortugueseAndNoAnswersFalse) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    QStringList buttons;
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(QLatin1Char('&'));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KV Importação XML"));
        EXPECT_EQ(box->text(), QStringLiteral("Deseja realmente\ncancelar?"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(port.question("KV Importação XML", "Deseja realmente\r\ncancelar?"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
}

TEST(QtUiPort, MessageHasOneOkButton) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    QStringList buttons;
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::Ok)->click();
    });
    port.message(ui::MessageKind::Error, "KV Importação XML", "Falhou");
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST(QtUiPort, DefaultThemeIsADarkLook) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    port.applyTheme("Office2007Black");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    port.applyTheme("Office2007Blue");
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    port.applyTheme("NomeDesconhecido");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
}

TEST(QtUiPort, FilterOfTheErpDialogs) {
    EXPECT_EQ(ui::QtUiPort::qtFilter("Arquivos XML|*.xml"), QStringLiteral("Arquivos XML (*.xml)"));
}

class Screen : public ui::FormModel {
public:
    explicit Screen(ui::UiPort& port) : ui::FormModel(port, "TfrmTeste", "Teste") {
        auto& code = addControl("btnCodFor", ui::ControlKind::SearchEdit);
        code.rule = ui::InputRule::Digits;
        code.maxLength = 5;
        addControl("btnOk", ui::ControlKind::Button, "&Ok");
        onButtonClick("btnCodFor", [this] { searches++; });
        onClick("btnOk", [this] { clicks++; });
    }
    int searches = 0;
    int clicks = 0;
    int escapes = 0;

protected:
    void formKeyDown(ui::Key& key) override {
        if (key == ui::Key::Esc) escapes++, key = ui::Key::None;
    }
};

TEST(FormBinder, ForwardsTypingKeysAndClicksToTheModel) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    Screen model(port);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(&window);
    layout->addWidget(edit);
    layout->addWidget(button);
    ui::FormBinder binder(model, port, &window);
    binder.bind("btnCodFor", edit);
    binder.bind("btnOk", button);
    binder.sync();
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    QTest::keyClicks(edit, "12a34567");
    EXPECT_EQ(model.text("btnCodFor"), "12345");
    EXPECT_EQ(edit->text(), QStringLiteral("12345"));
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_EQ(model.searches, 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(model.escapes, 1);
    EXPECT_EQ(button->text(), QStringLiteral("&Ok"));
    button->click();
    EXPECT_EQ(model.clicks, 1);

    model.setEnabled("btnOk", false);
    EXPECT_FALSE(button->isEnabled());
    model.setText("btnCodFor", "777");
    EXPECT_EQ(edit->text(), QStringLiteral("777"));
}

}  // namespace

namespace {

// A window without a view of its own: Esc closes it.
class PlainWindow : public ui::FormModel {
public:
    explicit PlainWindow(ui::UiPort& port) : ui::FormModel(port, "TfrmSemVista", "Importação XML NF-e/CT-e") {
        addControl("edtTexto", ui::ControlKind::Edit);
        addControl("btnFechar", ui::ControlKind::Button, "&Fechar");
        onClick("btnFechar", [this] { close(); });
    }

protected:
    void formShow() override { setFocus("edtTexto"); }
    void formKeyDown(ui::Key& key) override {
        if (key == ui::Key::Esc) key = ui::Key::None, close();
    }
};

TEST(QtUiPort, ModalWindowWithoutAViewGetsAPlainOneAndEndsWithIt) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    PlainWindow window(port);
    QString caption;
    QTimer::singleShot(0, [&caption] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    port.showModal(window);
    EXPECT_EQ(caption, QStringLiteral("Importação XML NF-e/CT-e"));
    EXPECT_TRUE(window.closed());
}

}  // namespace
