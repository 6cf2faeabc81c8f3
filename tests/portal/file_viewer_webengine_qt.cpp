// The small viewer of the portal download on the web engine: a file saved on this machine is
// shown as it is, and nothing in it runs (no scripts) or reaches out (no pictures fetched).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"

#ifdef NOTADESK_WITH_WEBENGINE
#include <QWebEnginePage>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "portal/webengine_browser_qt.h"

namespace {

namespace fs = std::filesystem;

TEST(FileViewer, ShowsTheFileWithoutRunningOrFetchingAnything) {
    // As the scenario runs set them: off screen, no GPU, and no sandbox a root build cannot give.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --no-first-run");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    fixture::qtApp();

    // A picture the file names would be fetched from here.
    httplib::Server server;
    std::atomic<int> fetched{0};
    server.Get("/.*", [&](const httplib::Request&, httplib::Response& res) {
        ++fetched;
        res.set_content("x", "image/gif");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    const fs::path folder = fs::temp_directory_path() / ("notadesk_viewer_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "35240508371654000133550010000452101580303353.html";
    std::ofstream(file) << "<html><head><title>nota</title></head><body><p>NF-e</p>"
                           "<script>document.title = 'executou';</script>"
                           "<img src=\"http://127.0.0.1:" << port << "/espia.gif\"></body></html>";

    {
        portal::WebEngineBrowser viewer;
        viewer.showFile(file);
        EXPECT_TRUE(fixture::waitFor([&] { return viewer.readyStateComplete(); }, 30000));
        fixture::processEventsFor(300);
        EXPECT_EQ(viewer.currentAddress(), QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString());
        EXPECT_EQ(viewer.page()->title(), QStringLiteral("nota"));
        EXPECT_EQ(fetched.load(), 0);
    }
    server.stop();
    serving.join();
    fs::remove_all(folder);
}

}  // namespace
#endif
