// The program's start as another user of the machine sees it: /proc/<pid>/cmdline must not show
// the one-time key while the toolkit is still starting; and what the start sets up before it.
#include "TempFolder.h"
#include "tests/ProcessSignals.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#if defined(VARNOS_APP_EXE)

namespace {

constexpr int kWatchdogMs = 30000;

// The toolkit's start is held where it waits for its display: the display is a local server that
// takes the connection and never answers, so the program stays inside the toolkit's start until
// it is killed.
TEST(ProgramStart, KeysAreGoneFromTheCommandLineBeforeTheToolkitStarts) {
    TTempFolder Folder;
    const auto Private = [&](const char* Name) {
        std::filesystem::create_directory(Folder.Path() / Name);
        std::filesystem::permissions(Folder.Path() / Name, std::filesystem::perms::owner_all);
        return QString::fromStdString(Folder.File(Name));
    };
    QTcpServer Display;
    ASSERT_TRUE(Display.listen(QHostAddress::LocalHost));
    ASSERT_GE(Display.serverPort(), 6000); // display N listens on port 6000 + N

    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DISPLAY"),
               QStringLiteral("127.0.0.1:%1").arg(Display.serverPort() - 6000));
    Env.insert(QStringLiteral("XAUTHORITY"), QString::fromStdString(Folder.File("no-xauthority")));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Private("run"));
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Private("config"));
    Env.insert(QStringLiteral("AVR_TOOLS_PATH"), Private("tools"));
    QProcess Program;
    Program.setProcessEnvironment(Env);
    Program.setProcessChannelMode(QProcess::MergedChannels);
    // a key as the value of its option, and one after a -K of its own
    Program.start(QStringLiteral(VARNOS_APP_EXE),
                  {QStringLiteral("-Kc0ffee00c0ffee00"), QStringLiteral("-Ap,-K"),
                   QStringLiteral("deadbeefdeadbeef"), QStringLiteral("-Pport")});
    ASSERT_TRUE(Program.waitForStarted(kWatchdogMs));
    const auto Kill = [&] {
        Program.kill();
        Program.waitForFinished(kWatchdogMs);
    };

    // A program that ends before it reaches its display fails the test at once.
    const QDeadlineTimer Watchdog(kWatchdogMs);
    bool Connected = false;
    while (!Connected && !Watchdog.hasExpired() && !Program.waitForFinished(0))
        Connected = Display.waitForNewConnection(50);
    if (!Connected) {
        Kill();
        FAIL() << "the program never reached its display: " << Program.readAll().toStdString();
    }
    const std::unique_ptr<QTcpSocket> Held(Display.nextPendingConnection());
    const std::string CommandLine =
        TTempFolder::Read("/proc/" + std::to_string(Program.processId()) + "/cmdline");
    // A file-size limit must be a write error it reports, not the end of the program.
    const bool IgnoresFileSizeSignal =
        ProcessSignalSetHas(static_cast<pid_t>(Program.processId()), "SigIgn:", SIGXFSZ);
    Kill();
    EXPECT_TRUE(IgnoresFileSizeSignal);

    const std::string Path = VARNOS_APP_EXE;
    const std::string Zeros16(16, '\0');
    EXPECT_EQ(CommandLine, Path + '\0' + "-K" + Zeros16 + '\0' + "-Ap,-K" + '\0' + Zeros16 + '\0' +
                               "-Pport" + '\0');
}

} // namespace

#endif
