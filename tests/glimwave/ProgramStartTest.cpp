#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#ifdef GLIMWAVE_PROGRAM

namespace {

// The real program starts on the offscreen platform, keeps running with its window, and ends
// normally when asked to terminate.
TEST(ProgramStart, RunsUntilTerminated) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(GLIMWAVE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    // Still running after a while: it did not fail at start.
    EXPECT_FALSE(program.waitForFinished(1000)) << program.readAllStandardError().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace

#endif
