// The GUI tests need one QApplication for the whole run; without a display they use the
// offscreen platform. Settings and the device table go to a temporary configuration folder, so
// nothing touches the user's own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir ConfigHome;
    if (!ConfigHome.isValid())
        return 2;
    setenv("XDG_CONFIG_HOME", ConfigHome.path().toLocal8Bit().constData(), 1);
    // The single-instance socket lives in the runtime folder, which only its user may enter.
    const QString Runtime = ConfigHome.filePath(QStringLiteral("run"));
    QDir().mkpath(Runtime);
    QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", Runtime.toLocal8Bit().constData(), 1);
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
