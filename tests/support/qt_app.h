#pragma once
// The one QApplication of a Qt test program, made on first use: offscreen unless
// QT_QPA_PLATFORM says otherwise, and never destroyed (tearing Qt down among the static
// destructors at exit is not safe).
#include <QApplication>

#include "ui/qt_ui_port_qt.h"

namespace fixture {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "notadesk_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

// The same with the Portuguese texts and locale the program's own windows get.
inline QApplication& portugueseQtApp() {
    QApplication& application = qtApp();
    ui::QtUiPort::installTranslations();
    return application;
}

}  // namespace fixture
