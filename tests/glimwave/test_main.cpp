#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Widgets are created for real but never shown on a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A private runtime folder (the temporary folder is the user's own, mode 0700), so that Qt
    // neither warns about a missing one nor shares one with other users; the started program
    // inherits it.
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return 2;
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // List lines and times use the locale's separators; fix one for the expected texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
