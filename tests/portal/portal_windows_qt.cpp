// The portal forms' windows offscreen: the key box drops what is not a digit and enables
// "Importar" at 44 digits, Esc closes; the retrieval window shows the captcha picture its model
// names and the warning in red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "portal/importacao_site_model.h"
#include "portal/portal_views_qt.h"
#include "portal/recupera_xml_model.h"
#include "tests/portal/fake_browser.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"

namespace {

namespace fs = std::filesystem;

// The same 44-digit key, typed below in two parts: "3524" after a stray letter and dash, then
// kKey.substr(4), the other 40 digits.
const std::string kKey = "35240508371654000133550010000452101580303353";

// A GIF of one pixel.
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
                              0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                              0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

class PortalWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application exists before any view is registered or any widget is built.
        fixture::qtApp();
        portal::registerQtViews();
        fixture::useFakeBrowsers();  // after the views, which install the web engine's
        folder_ = fs::temp_directory_path() / ("notadesk_portal_qt_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "ImportacaoXML.ini") << "[PORTAL]\r\nENDERECO=http://127.0.0.1:9\r\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
    ui::QtUiPort port_;
};

// showModal runs the window modally, so the checks are queued with a zero-delay singleShot and run
// once the window is the active modal widget. The closing Escape is what lets showModal return,
// and checked shows the lambda really ran.
TEST_F(PortalWindows, KeyBoxTakesDigitsOnlyAndEscCloses) {
    portal::TfrmImportacaoSITE site(port_, folder_, {});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        auto* key = window->findChild<QLineEdit*>("edtTXML");
        auto* importar = window->findChild<QPushButton*>("btnImportar");
        ASSERT_TRUE(key && importar);
        key->setFocus();
        // The letter and the dash are dropped, leaving "3524", and Importar stays disabled. The
        // model's text and the widget hold the same digits.
        QTest::keyClicks(key, "35a-24");
        EXPECT_EQ(key->text(), "3524");
        EXPECT_FALSE(importar->isEnabled());
        QTest::keyClicks(key, QString::fromStdString(kKey.substr(4)));
        EXPECT_EQ(site.text("edtTXML"), kKey);
        EXPECT_TRUE(importar->isEnabled());
        checked = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    port_.showModal(site);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(site.closed());
}

// The picture is written as a binary file, and setting the model's Image1 to its path makes the
// window load it. waitFor polls because the label need not hold the pixmap right after setText.
TEST_F(PortalWindows, RetrievalShowsTheCaptchaPictureAndTheWarning) {
    portal::TfrmImportacaoSITE site(port_, folder_, {});
    portal::TfrmPrincipalRecuperaXML retrieval(port_, site, portal::PortalSettings::read(folder_));
    const fs::path picture = folder_ / "captcha.gif";
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        QLabel* shown = nullptr;
        // Scans every label for a non-null pixmap, keeping the last one found in shown; before
        // Image1 is set, none has one.
        const auto pictureShown = [&] {
            for (QLabel* label : window->findChildren<QLabel*>())
                if (!label->pixmap().isNull()) shown = label;
            return shown != nullptr;
        };
        EXPECT_FALSE(pictureShown());
        retrieval.setText("Image1", picture.string());
        EXPECT_TRUE(fixture::waitFor(pictureShown));
        auto* warning = window->findChild<QLabel*>("lblAviso");
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->isVisible());
        EXPECT_TRUE(warning->text().startsWith("AS INFORMAÇÕES GERADAS POR ESTE PROGRAMA"));
        // Red is checked through the label palette's WindowText role.
        EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(Qt::red));
        // What lies outside the visible area is not shown.
        EXPECT_FALSE(window->findChild<QWidget*>("Memo2")->isVisible());
        checked = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    port_.showModal(retrieval);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(retrieval.closed());
    // The retrieval form's browser is the last one created, and closing the window stops it.
    EXPECT_TRUE(fixture::lastFakeBrowser()->stopped);
}

TEST_F(PortalWindows, ProgressBarFollowsTheBrowsersLoadAndGoesAwayWhenItEnds) {
    portal::TfrmImportacaoSITE site(port_, folder_, {});
    portal::TfrmPrincipalRecuperaXML retrieval(port_, site, portal::PortalSettings::read(folder_));
    // Building the retrieval form creates its browser, so the last browser made is the one whose
    // progress is driven here.
    fixture::FakeBrowser* browser = fixture::lastFakeBrowser();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        auto* bar = window->findChild<QProgressBar*>();
        auto* status = window->findChild<QLabel*>("lblStatus");
        ASSERT_TRUE(bar && status);
        // Before any progress report, both the bar and the status label are hidden.
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(status->isVisible());
        const struct {
            int done, maximum;
            bool shown;
            // Each row is (done, maximum). The bar and "Conectando ao SEFAZ" show with value done
            // for 10, 55 and 100 out of 100. They hide for a negative done, for a done past
            // maximum and for a maximum of 0, and come back with the next in-range value.
            int value;
        } steps[] = {
            {10, 100, true, 10}, {55, 100, true, 55}, {100, 100, true, 100},
            {-1, 100, false, -1},  // the load broke off
            {30, 100, true, 30},  {101, 100, false, -1},  // past its end
            {70, 100, true, 70},  {0, 0, false, -1},      // nothing loading any more
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.done) + "/" + std::to_string(step.maximum));
            browser->onProgress(step.done, step.maximum);
            EXPECT_EQ(bar->isVisible(), step.shown);
            EXPECT_EQ(status->isVisible(), step.shown);
            if (step.shown) {
                EXPECT_EQ(bar->maximum(), step.maximum);
                EXPECT_EQ(bar->value(), step.value);
                EXPECT_EQ(status->text(), "Conectando ao SEFAZ");
            }
        }
        checked = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    port_.showModal(retrieval);
    EXPECT_TRUE(checked);
}

}  // namespace
