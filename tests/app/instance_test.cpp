/*
 * Tests the single-instance handover and the choice of the folder that holds its socket. A first
 * TSingleInstance listens on a Unix socket in a private folder. A later one, run here in another
 * thread as a second process would run, connects and sends its arguments and working folder. The
 * first then emits CommandLineReceived, or HandOverDropped for an oversized message. Both ends
 * compare the peer's user id with their own, and HandOverOrListen guards the choice between
 * handing over and listening with a lock file. CheckPrivateFolder and FindInstanceFolder decide
 * which folder may hold the socket, or give the reason why none may.
 */
#include "TempFolder.h"
#include "app/InstanceFolder.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnos;

namespace {

using TStart = TSingleInstance::TStart;
using TArguments = std::vector<std::string>;

class SingleInstanceTest : public ::testing::Test {
protected:
    TTempFolder Folder; // a fresh folder of mode 0700
    QString Dir = QString::fromStdString(Folder.Path().string());
    uid_t Me = ::getuid();

    // Runs Start in another thread, as a second process would, while this thread serves.
    template <typename TResult>
    static TResult InOtherThread(const std::function<TResult()>& Start) {
        // The server accepts a connection only while this thread processes events, so waiting
        // plainly on the thread would block both sides. Instead the thread is polled with a zero
        // deadline while events run for up to 10 ms at a time. Result is captured by reference,
        // which is sound because it is read only after the thread has ended.
        TResult Result{};
        std::unique_ptr<QThread> Thread(QThread::create([&] { Result = Start(); }));
        Thread->start();
        while (!Thread->wait(QDeadlineTimer(0)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass delivers the events queued during the thread's last moments.
        QCoreApplication::processEvents();
        return Result;
    }
    // A later start of user User hands over.
    TStart HandOverWhileServing(const TArguments& Arguments, const std::string& Cwd, uid_t User,
                                QString* Error = nullptr) {
        // The captured references, Error among them, stay valid because InOtherThread returns only
        // after the thread has ended.
        return InOtherThread<TStart>([&] {
            TSingleInstance Second(Dir, User);
            const TStart Result = Second.HandOverIfRunning(Arguments, Cwd);
            if (Error)
                *Error = Second.ErrorString();
            return Result;
        });
    }
    TStart HandOverWhileServing(const TArguments& Arguments, const std::string& Cwd = "/") {
        return HandOverWhileServing(Arguments, Cwd, Me);
    }
    // The delivery is queued: it may already have arrived while serving.
    static bool Delivered(QSignalSpy& Spy) { return Spy.count() == 1 || Spy.wait(5000); }
};

TEST_F(SingleInstanceTest, NoInstanceRunning) {
    // With no socket in the folder, this start is the first one.
    EXPECT_EQ(TSingleInstance(Dir, Me).HandOverIfRunning({"prog"}, "/"), TStart::First);
}

TEST_F(SingleInstanceTest, SecondStartHandsOverItsArgumentsAsBytes) {
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen()) << First.ErrorString().toStdString();
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);

    // far beyond any 255-character limit, with blanks, minus signs, UTF-8 and bytes that are
    // no UTF-8 at all
    const TArguments Arguments{"/usr/bin/Varnostelica", "-P/dev/ttyUSB0",
                               "-F/home/j\xc3\xb6rg/avr-fw/" + std::string(400, 'x') + "\xff.hex",
                               "-Kmy key", "-Aepvc"};
    // The arguments go far beyond 255 characters, and the working folder holds a byte that is not
    // UTF-8; both must arrive unchanged.
    EXPECT_EQ(HandOverWhileServing(Arguments, "/home/j\xf6rg/work"), TStart::HandedOver);
    ASSERT_TRUE(Delivered(Spy));
    ASSERT_EQ(Spy.count(), 1);
    // The signal carries the argument list first and the working folder second.
    EXPECT_EQ(Spy.at(0).at(0).value<TArguments>(), Arguments);
    EXPECT_EQ(Spy.at(0).at(1).value<std::string>(), "/home/j\xf6rg/work");
}

TEST_F(SingleInstanceTest, TooLongHandOverIsToldToTheRunningInstance) {
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen());
    QSignalSpy Received(&First, &TSingleInstance::CommandLineReceived);
    QSignalSpy Dropped(&First, &TSingleInstance::HandOverDropped);

    QString Error;
    // Together with prog, the argument is longer than MaxHandOverSize. The start gets TooLong and
    // an error text, and the running instance reports the drop instead of passing on a command
    // line.
    EXPECT_EQ(
        HandOverWhileServing({"prog", "-F" + std::string(TSingleInstance::MaxHandOverSize, 'x')},
                             "/", Me, &Error),
        TStart::TooLong);
    EXPECT_TRUE(Error.contains(QStringLiteral("too long"))) << Error.toStdString();
    ASSERT_TRUE(Delivered(Dropped));
    const auto Message = Dropped.at(0).at(0).value<std::string>();
    // The drop message must begin with "Error: ".
    EXPECT_EQ(Message.rfind("Error: ", 0), 0u) << Message;
    EXPECT_NE(Message.find("dropped"), std::string::npos) << Message;
    EXPECT_EQ(Received.count(), 0);
    // the instance still serves the next start
    EXPECT_EQ(HandOverWhileServing({"prog", "-Ac"}), TStart::HandedOver);
    EXPECT_TRUE(Delivered(Received));
}

TEST_F(SingleInstanceTest, PeerCredentialsAreTheConnectingUsers) {
    int Pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    // PeerUid reads the credentials of the other end of a connected Unix socket, which here is
    // this same process. A descriptor of -1 gives nullopt.
    EXPECT_EQ(TSingleInstance::PeerUid(Pair[0]), std::optional<uid_t>(Me));
    ::close(Pair[0]);
    ::close(Pair[1]);
    EXPECT_EQ(TSingleInstance::PeerUid(-1), std::nullopt);
}

TEST_F(SingleInstanceTest, InstanceActsOnlyOnAStartOfItsOwnUser) {
    // The running instance belongs to another user than the start that connects.
    TSingleInstance First(Dir, Me + 1);
    ASSERT_TRUE(First.Listen());
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    // The handover result is not checked; the test only checks that no command line reaches First.
    HandOverWhileServing({"prog", "-Ac"});
    // qWait gives a queued delivery 50 ms to show up before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(Spy.count(), 0);
}

TEST_F(SingleInstanceTest, StartSendsOnlyToAnInstanceOfItsOwnUser) {
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen());
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    QString Error;
    // Here the start claims Me + 1 while First runs as Me, so the start refuses to send, and the
    // -Ksecret argument never leaves it.
    EXPECT_EQ(HandOverWhileServing({"prog", "-Ksecret"}, "/", Me + 1, &Error), TStart::Failed);
    EXPECT_TRUE(Error.contains(QStringLiteral("another user"))) << Error.toStdString();
    QTest::qWait(50);
    EXPECT_EQ(Spy.count(), 0);
}

TEST_F(SingleInstanceTest, SocketIsReachableOnlyByTheUser) {
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen());
    struct stat St {};
    ASSERT_EQ(::stat(First.Path().toLocal8Bit().constData(), &St), 0);
    EXPECT_TRUE(S_ISSOCK(St.st_mode));
    // The socket file must have no group or other permission bits.
    EXPECT_EQ(St.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashIsTakenOver) {
    // a socket file that nobody listens on any more
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Path = TSingleInstance(Dir, Me).Path().toLocal8Bit();
    // Address is zero-filled, so the copied path stays NUL-terminated as long as it is shorter
    // than sun_path.
    std::memcpy(Address.sun_path, Path.constData(), static_cast<std::size_t>(Path.size()));
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ::close(Fd);

    // The refused connection counts as no instance, and Listen must then succeed on the same path.
    EXPECT_EQ(TSingleInstance(Dir, Me).HandOverIfRunning({"prog"}, "/"), TStart::First);
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen()) << First.ErrorString().toStdString();
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_EQ(HandOverWhileServing({"prog", "-Ac"}), TStart::HandedOver);
    EXPECT_TRUE(Delivered(Spy));
}

TEST_F(SingleInstanceTest, SecondListenerDoesNotTakeOverALiveInstance) {
    TSingleInstance First(Dir, Me);
    ASSERT_TRUE(First.Listen());
    // A second Listen while First is alive fails and leaves First reachable.
    EXPECT_FALSE(InOtherThread<bool>([&] { return TSingleInstance(Dir, Me).Listen(); }));
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_EQ(HandOverWhileServing({"prog"}), TStart::HandedOver);
    EXPECT_TRUE(Delivered(Spy));
}

TEST_F(SingleInstanceTest, HandOverOrListenBecomesFirstThenHandsOver) {
    TSingleInstance First(Dir, Me);
    // HandOverOrListen returns First once it is listening, so the spy created afterwards still
    // sees the later handover.
    EXPECT_EQ(First.HandOverOrListen({"prog"}, "/"), TStart::First);
    QSignalSpy Spy(&First, &TSingleInstance::CommandLineReceived);
    EXPECT_EQ(InOtherThread<TStart>([&] {
                  return TSingleInstance(Dir, Me).HandOverOrListen({"prog", "-Pp"}, "/w");
              }),
              TStart::HandedOver);
    ASSERT_TRUE(Delivered(Spy));
    EXPECT_EQ(Spy.at(0).at(0).value<TArguments>(), (TArguments{"prog", "-Pp"}));
}

TEST_F(SingleInstanceTest, LockWaitEndsWithAReason) {
    QLockFile Held(Dir + QLatin1Char('/') + TSingleInstance::InstanceGUID + ".lock");
    // The lock file has the same name that HandOverOrListen uses. The third argument bounds the
    // wait, and the failure names the lock file and leaves no socket behind.
    ASSERT_TRUE(Held.tryLock(0));
    TSingleInstance Start(Dir, Me);
    EXPECT_EQ(Start.HandOverOrListen({"prog"}, "/", 100), TStart::Failed);
    EXPECT_TRUE(Start.ErrorString().startsWith(QStringLiteral("Varnostelica cannot start: ")));
    EXPECT_TRUE(Start.ErrorString().contains(Held.fileName())) << Start.ErrorString().toStdString();
    EXPECT_FALSE(std::filesystem::exists(Start.Path().toStdString()));
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsRefused) {
    // Mode 0750 gives the group read and search rights, so the folder is refused before any lock
    // file or socket file is made in it.
    std::filesystem::permissions(Folder.Path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec);
    TSingleInstance Start(Dir, Me);
    EXPECT_EQ(Start.HandOverOrListen({"prog"}, "/", 100), TStart::Failed);
    EXPECT_TRUE(Start.ErrorString().contains(Dir + " has mode 0750"))
        << Start.ErrorString().toStdString();
    EXPECT_FALSE(std::filesystem::exists(Start.Path().toStdString()));
    EXPECT_FALSE(std::filesystem::exists(Start.Path().toStdString() + ".lock"));
}

TEST_F(SingleInstanceTest, AfterTheFirstEndsTheNextStartIsFirstAgain) {
    {
        // Destroying First at the end of this scope frees the name, so the next start is first
        // again and may listen.
        TSingleInstance First(Dir, Me);
        ASSERT_TRUE(First.Listen());
    }
    EXPECT_EQ(TSingleInstance(Dir, Me).HandOverIfRunning({"prog"}, "/"), TStart::First);
    TSingleInstance Next(Dir, Me);
    EXPECT_TRUE(Next.Listen());
}

// ---------------------------------------------------------------------------------------------

class InstanceFolderTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    uid_t Me = ::getuid();

    std::string MakeFolder(const std::string& Name, std::filesystem::perms Mode) {
        const std::string Path = Folder.File(Name);
        std::filesystem::create_directory(Path);
        // The mode is set after creation so that the umask does not decide it.
        std::filesystem::permissions(Path, Mode);
        return Path;
    }
    static std::filesystem::perms ModeOf(const std::string& Path) {
        // symlink_status reports the link itself, not its target.
        return std::filesystem::symlink_status(Path).permissions();
    }
};

TEST_F(InstanceFolderTest, OnlyAFolderOfTheUsersOwnWithMode0700IsPrivate) {
    using std::filesystem::perms;
    const std::string Private = MakeFolder("private", perms::owner_all);
    std::filesystem::create_directory_symlink(Private, Folder.File("link"));
    TTempFolder::Write(Folder.File("file"), "x");
    struct TCase {
        std::string Path;
        uid_t Uid;
        const char* Reason; // nullptr: private
    };
    // Only the private folder with the caller's own uid gives an empty reason. Another owner, the
    // modes 0701, 1777 and 0500, a link to a private folder, a plain file and a missing path each
    // give their own reason.
    const TCase Cases[] = {
        {Private, Me, nullptr},
        {Private, Me + 1, "belongs to another user"},
        {MakeFolder("open", perms::owner_all | perms::others_exec), Me, "has mode 0701, not 0700"},
        {MakeFolder("shared", perms::all | perms::sticky_bit), Me, "has mode 1777"},
        {MakeFolder("readonly", perms::owner_read | perms::owner_exec), Me, "has mode 0500"},
        {Folder.File("link"), Me, "is a symbolic link"},
        {Folder.File("file"), Me, "is not a folder"},
        {Folder.File("missing"), Me, "cannot be used"},
    };
    for (const TCase& Case : Cases) {
        const std::string Reason = CheckPrivateFolder(Case.Path, Case.Uid);
        if (!Case.Reason)
            EXPECT_EQ(Reason, "") << Case.Path;
        else
            EXPECT_NE(Reason.find(Case.Reason), std::string::npos) << Case.Path << ": " << Reason;
    }
}

TEST_F(InstanceFolderTest, RuntimeFolderIsUsedOnlyWhenPrivate) {
    using std::filesystem::perms;
    const std::string Runtime = MakeFolder("run", perms::owner_all);
    const std::string Base = MakeFolder("tmp", perms::all | perms::sticky_bit);
    const std::string Own = Base + "/varnostelica-" + std::to_string(Me);
    std::string Error;
    // A private runtime folder is returned as it is, and nothing is made in Base.
    EXPECT_EQ(FindInstanceFolder(Runtime.c_str(), Base, Me, Error), Runtime);
    EXPECT_FALSE(std::filesystem::exists(Own));

    // a relative one, though private from here: the program and a later start may stand in
    // other folders and would not meet
    const std::string Relative = std::filesystem::relative(Runtime).string();
    ASSERT_NE(Relative.front(), '/');
    ASSERT_EQ(CheckPrivateFolder(Relative, Me), "");
    // The relative runtime folder is passed over without an error, and the folder in Base is used
    // instead.
    EXPECT_EQ(FindInstanceFolder(Relative.c_str(), Base, Me, Error), Own);
    EXPECT_EQ(Error, "");

    // an open runtime folder, or none: a private folder is made in the temporary folder
    std::filesystem::permissions(Runtime, perms::owner_all | perms::group_all);
    // An open runtime folder, a null one and an empty one all fall back to Base/varnostelica-<uid>
    // with mode 0700. The trailing slash on Base leaves that path unchanged, and the later rounds
    // find the folder that the first round made.
    for (const char* RuntimeDir : {Runtime.c_str(), static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(FindInstanceFolder(RuntimeDir, Base + "/", Me, Error), Own);
        EXPECT_EQ(Error, "");
        EXPECT_EQ(ModeOf(Own), perms::owner_all);
    }
}

TEST_F(InstanceFolderTest, PlantedFolderIsRefused) {
    using std::filesystem::perms;
    const std::string Base = MakeFolder("tmp", perms::all | perms::sticky_bit);
    const std::string Own = Base + "/varnostelica-" + std::to_string(Me);
    std::string Error;

    std::filesystem::create_directory(Own);
    std::filesystem::permissions(Own, perms::all);
    // A folder already at the own name with mode 0777 gives an empty result and a reason that
    // names it.
    EXPECT_EQ(FindInstanceFolder(nullptr, Base, Me, Error), "");
    EXPECT_NE(Error.find(Own + " has mode 0777"), std::string::npos) << Error;
    EXPECT_EQ(ModeOf(Own), perms::all); // refused, not repaired

    std::filesystem::remove(Own);
    std::filesystem::create_directory_symlink(MakeFolder("elsewhere", perms::owner_all), Own);
    // A symbolic link at the name is refused even though its target is private.
    EXPECT_EQ(FindInstanceFolder(nullptr, Base, Me, Error), "");
    EXPECT_NE(Error.find("symbolic link"), std::string::npos) << Error;

    // the folder of a user the caller is not (made here by this user)
    const std::string Foreign = Base + "/varnostelica-" + std::to_string(Me + 1);
    std::filesystem::create_directory(Foreign);
    std::filesystem::permissions(Foreign, perms::owner_all);
    // The folder is owned by this user but named for Me + 1, so asking as Me + 1 finds an owner
    // that is not the caller.
    EXPECT_EQ(FindInstanceFolder(nullptr, Base, Me + 1, Error), "");
    EXPECT_NE(Error.find("belongs to another user"), std::string::npos) << Error;
}

} // namespace
