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

#include <cmath>

#include "tests/support/qt_app.h"
#include "ui/form_binder_qt.h"
#include "ui/qt_ui_port_qt.h"

namespace {

TEST(QtUiPort, QuestionButtonsArePortugueseAndNoAnswersFalse) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    QStringList buttons;
    // The question box blocks inside port.question, so a zero-delay timer queued first runs inside
    // that dialog's own event loop. It records the button texts with the mnemonic ampersands
    // removed, checks that the CRLF passed to question arrives as a single newline, and clicks No
    // so that question returns false.
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(QLatin1Char('&'));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KV Importação XML"));
        EXPECT_EQ(box->text(), QStringLiteral("Deseja realmente\ncancelar?"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(port.question("KV Importação XML", "Deseja realmente\r\ncancelar?"));
    // The button order inside a QMessageBox depends on the platform style, so both lists are
    // sorted before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
}

TEST(QtUiPort, MessageHasOneOkButton) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    QStringList buttons;
    // The same timer trick is used here: once the error box is open the lambda collects its
    // buttons and clicks Ok, which lets message return.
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
    // Lightness is on Qt's 0–255 scale, so below 100 counts as dark and above 150 as light. An
    // unknown theme name must give the same dark palette as the default theme.
    port.applyTheme("Office2007Black");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    port.applyTheme("Office2007Blue");
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    port.applyTheme("NomeDesconhecido");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
}

// WCAG contrast of a colour drawn (with its alpha) over a background.
double contrast(QColor over, const QColor& background) {
    // Alpha blending is done by hand, each channel being over*a + background*(1-a). For example,
    // white at alpha 0.5 over black is drawn as 0.5 in every channel.
    const double a = over.alphaF();
    const QColor drawn = QColor::fromRgbF(float(over.redF() * a + background.redF() * (1 - a)),
                                          float(over.greenF() * a + background.greenF() * (1 - a)),
                                          float(over.blueF() * a + background.blueF() * (1 - a)));
    auto luminance = [](const QColor& c) {
        // Linearises an sRGB channel. Values at or below 0.03928 are divided by 12.92, and larger
        // ones go through the 2.4 power curve.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double l1 = luminance(drawn), l2 = luminance(background);
    // The ratio runs from 1 to 21. White on black gives (1+0.05)/(0+0.05) = 21, and the test asks
    // for at least 3.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

TEST(QtUiPort, HintsInEmptyBoxesAreReadableInEveryLook) {
    fixture::portugueseQtApp();
    // The line edit is built only after the look is applied, so its palette reflects that look.
    // SCOPED_TRACE prints the enum value of the look that failed.
    for (ui::Look look : {ui::Look::Dark, ui::Look::Blue, ui::Look::Silver, ui::Look::Light}) {
        SCOPED_TRACE(static_cast<int>(look));
        ui::applyLook(look);
        QLineEdit box;  // the grids' filter row is made of these
        box.setPlaceholderText(QStringLiteral("Clique aqui para definir um Filtro"));
        const QPalette p = box.palette();
        EXPECT_GE(contrast(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 3.0)
            << p.color(QPalette::PlaceholderText).name(QColor::HexArgb).toStdString() << " on "
            << p.color(QPalette::Base).name().toStdString();
    }
    // Puts the default dark look back so that later tests in the same process do not inherit the
    // last look from the loop.
    ui::applyLook(ui::Look::Dark);
}

TEST(QtUiPort, FilterOfTheErpDialogs) {
    // The dialog filter's "description|pattern" pair becomes Qt's "description (pattern)" form.
    EXPECT_EQ(ui::QtUiPort::qtFilter("Arquivos XML|*.xml"), QStringLiteral("Arquivos XML (*.xml)"));
}

// A model with a five-digit search edit and one button. Each counter records how often the
// matching handler ran, so the test can see which Qt events reached the model.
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
    // Esc is counted and reset to None, which consumes it before any default handling.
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

    // In "12a34567" the Digits rule drops the 'a', and maxLength 5 stops after "12345". Both the
    // model and the QLineEdit hold that text, so typing passes through the model's rules.
    QTest::keyClicks(edit, "12a34567");
    EXPECT_EQ(model.text("btnCodFor"), "12345");
    EXPECT_EQ(edit->text(), QStringLiteral("12345"));
    // F8 on the search edit runs its button-click handler, the same one the edit's search button
    // would run.
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_EQ(model.searches, 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(model.escapes, 1);
    // The ampersand stays in the button text because Qt reads it as the mnemonic marker.
    EXPECT_EQ(button->text(), QStringLiteral("&Ok"));
    button->click();
    EXPECT_EQ(model.clicks, 1);

    // Changes made on the model after sync must reach the bound widgets without another sync call.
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
        // The key is consumed first and the window then closes itself, so Esc never reaches any
        // other handler.
        if (key == ui::Key::Esc) key = ui::Key::None, close();
    }
};

// The model has no view of its own, so showModal must build a plain window captioned with the
// model's caption and end its modal loop when the model closes.
TEST(QtUiPort, ModalWindowWithoutAViewGetsAPlainOneAndEndsWithIt) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    PlainWindow window(port);
    QString caption;
    QTimer::singleShot(0, [&caption] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle();
        // Esc goes to the focused widget, which formShow has set to the edit. If nothing has focus
        // it goes to the dialog itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    port.showModal(window);
    EXPECT_EQ(caption, QStringLiteral("Importação XML NF-e/CT-e"));
    EXPECT_TRUE(window.closed());
}

}  // namespace
