#include "TempFolder.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnos;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    QString Name = QString::fromStdString(Folder.File("instance.sock"));

    // Runs Start in another thread, as a second process would, while this thread serves.
    static bool InOtherThread(const std::function<bool()>& Start) {
        bool Result = false;
        std::unique_ptr<QThread> Thread(QThread::create([&] { Result = Start(); }));
        Thread->start();
        while (!Thread->wait(QDeadlineTimer(0)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Result;
    }
    bool HandOverWhileServing(const QStringList& Arguments, const QString& Cwd) {
        return InOtherThread(
            [&] { return TSingleInstance::HandOverIfRunning(Arguments, Cwd, Name); });
    }
    // The delivery is queued: it may already have arrived while serving.
    static bool Delivered(QSignalSpy& Spy) { return Spy.count() == 1 || Spy.wait(5000); }
};

TEST_F(SingleInstanceTest, NoInstanceRunning) {
    EXPECT_FALSE(TSingleInstance::HandOverIfRunning({"prog"}, "/", Name));
}

TEST_F(SingleInstanceTest, SecondStartHandsOverItsWholeCommandLine) {
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Listen()) << First.ErrorString().toStdString();
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);

    // far beyond any 255-character limit, with blanks, minus signs and non-ASCII text
    const QStringList Arguments{"/usr/bin/Varnostelica", "-P/dev/ttyUSB0",
                                "-F/home/jörg/avr-fw/" + QString(400, QLatin1Char('x')) + ".hex",
                                "-Kmy key", "-Aepvc"};
    EXPECT_TRUE(HandOverWhileServing(Arguments, "/home/jörg/work"));
    ASSERT_TRUE(Delivered(Spy));
    ASSERT_EQ(Spy.count(), 1);
    EXPECT_EQ(Spy.at(0).at(0).toStringList(), Arguments);
    EXPECT_EQ(Spy.at(0).at(1).toString(), "/home/jörg/work");
}

TEST_F(SingleInstanceTest, SocketIsReachableOnlyByTheUser) {
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Listen());
    struct stat St {};
    ASSERT_EQ(::stat(Name.toLocal8Bit().constData(), &St), 0);
    EXPECT_TRUE(S_ISSOCK(St.st_mode));
    EXPECT_EQ(St.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashIsTakenOver) {
    // a socket file that nobody listens on any more
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Path = Name.toLocal8Bit();
    std::memcpy(Address.sun_path, Path.constData(), static_cast<std::size_t>(Path.size()));
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ::close(Fd);

    EXPECT_FALSE(TSingleInstance::HandOverIfRunning({"prog"}, "/", Name));
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Listen()) << First.ErrorString().toStdString();
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_TRUE(HandOverWhileServing({"prog", "-Ac"}, "/"));
    EXPECT_TRUE(Delivered(Spy));
}

TEST_F(SingleInstanceTest, SecondListenerDoesNotTakeOverALiveInstance) {
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Listen());
    EXPECT_FALSE(InOtherThread([&] {
        TSingleInstance Second(Name);
        return Second.Listen();
    }));
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_TRUE(HandOverWhileServing({"prog"}, "/"));
    EXPECT_TRUE(Delivered(Spy));
}

TEST_F(SingleInstanceTest, HandOverOrListenBecomesFirstThenHandsOver) {
    TSingleInstance First(Name);
    EXPECT_FALSE(First.HandOverOrListen({"prog"}, "/"));
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_TRUE(InOtherThread([&] {
        TSingleInstance Second(Name);
        return Second.HandOverOrListen({"prog", "-Pp"}, "/w");
    }));
    ASSERT_TRUE(Delivered(Spy));
    EXPECT_EQ(Spy.at(0).at(0).toStringList(), (QStringList{"prog", "-Pp"}));
}

TEST_F(SingleInstanceTest, AfterTheFirstEndsTheNextStartIsFirstAgain) {
    {
        TSingleInstance First(Name);
        ASSERT_TRUE(First.Listen());
    }
    EXPECT_FALSE(TSingleInstance::HandOverIfRunning({"prog"}, "/", Name));
    TSingleInstance Next(Name);
    EXPECT_TRUE(Next.Listen());
}

TEST(SingleInstancePath, RelativeNameLiesInTheRuntimeFolder) {
    const QString Path = TSingleInstance::ServerPath();
    EXPECT_TRUE(Path.endsWith("/{9AA1F5A7-44CF-4F02-A5C4-39B06A65CC55}"));
    EXPECT_TRUE(QDir::isAbsolutePath(Path));
    EXPECT_EQ(TSingleInstance::ServerPath("/x/y"), "/x/y");
}

} // namespace
