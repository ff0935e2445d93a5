#include "tests/ProcessSignals.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef GLIMWAVE_PROGRAM

namespace {

// True once the process catches SIGTERM, so that a termination request is not sent before the
// program can take it, however slowly a loaded machine starts it.
bool CatchesTermination(qint64 pid) {
    return ProcessSignalSetHas(static_cast<pid_t>(pid), "SigCgt:", SIGTERM);
}

// The real program starts on the offscreen platform, keeps running with its window, and ends
// normally when asked to terminate. It ignores SIGXFSZ, so a file-size limit is a write error it
// reports, not the end of the program.
TEST(ProgramStart, RunsUntilTerminated) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(GLIMWAVE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!CatchesTermination(program.processId()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ProcessSignalSetHas(static_cast<pid_t>(program.processId()), "SigIgn:", SIGXFSZ));
    // Still running after a while: it did not fail at start.
    EXPECT_FALSE(program.waitForFinished(1000)) << program.readAllStandardError().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace

#endif
