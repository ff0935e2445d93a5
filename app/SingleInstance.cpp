/*
 * Keeps one programmer per user over a local socket in the user's private instance folder.
 * HandOverOrListen checks that folder, takes a lock file, and then either sends this start's
 * arguments and working folder to a running instance or listens as the first one. A hand-over is a
 * four-byte size followed by a QDataStream body of a marker, a count, the arguments and the
 * folder. The receiver buffers until all of it has arrived, answers with one byte, and only then
 * emits the job as a queued signal. Both ends check the peer's user id before sending or acting,
 * and buffers that may hold a key are zeroed after use.
 */
#include "app/SingleInstance.h"

#include "app/ArgumentMemory.h"
#include "app/InstanceFolder.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdlib>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnos {

namespace {

// Marks a valid body; UnpackHandOver rejects any body that does not start with it.
constexpr quint32 HandOverMagic = 0x564E4332; // "VNC2": raw bytes, not QString
// The one-byte answers Serve sends; the sender waits for a byte to arrive but never looks at which
// one it is.
constexpr char HandOverAck = 0x06;
constexpr char HandOverRefused = 0x15;
// None of these waits makes a start fail: a connect that times out counts as no instance running,
// and a write or answer that times out still counts as handed over.
constexpr int ConnectTimeoutMs = 1000;
constexpr int WriteTimeoutMs = 5000;
constexpr int AckTimeoutMs = 10000;

// Wraps a reason into the sentence ErrorString() gives for TStart::Failed.
QString CannotStart(const QString& Reason) {
    return QStringLiteral("Varnostelica cannot start: %1.").arg(Reason);
}

// Zeroes the bytes with explicit_bzero before clearing, so a key does not linger in this buffer's
// memory.
void Wipe(QByteArray& Bytes) {
    ::explicit_bzero(Bytes.data(), static_cast<std::size_t>(Bytes.size()));
    Bytes.clear();
}

// Four bytes in QDataStream's default big-endian order; Serve reads them back with a default
// stream, so both ends agree without setting a version.
QByteArray SizeHeader(quint32 Size) {
    QByteArray Head;
    QDataStream Out(&Head, QIODevice::WriteOnly);
    Out << Size;
    return Head;
}

QByteArray PackHandOver(const std::vector<std::string>& Arguments,
                        const std::string& WorkingFolder) {
    QByteArray Body;
    QDataStream Out(&Body, QIODevice::WriteOnly);
    // Both ends fix the same stream version, so the byte layout of the arguments is the same on
    // each side.
    Out.setVersion(QDataStream::Qt_6_4);
    Out << HandOverMagic << static_cast<quint32>(Arguments.size());
    for (const std::string& Argument : Arguments)
        Out << QByteArray::fromStdString(Argument);
    Out << QByteArray::fromStdString(WorkingFolder);
    return Body;
}

// Returns false on a wrong marker, an impossible count or a stream that runs short, and Arguments
// may already hold entries by then. For example, a 40-byte body accepts a count of at most 10; a
// larger count is refused before any argument is read.
bool UnpackHandOver(const QByteArray& Body, std::vector<std::string>& Arguments,
                    std::string& WorkingFolder) {
    QDataStream In(Body);
    In.setVersion(QDataStream::Qt_6_4);
    quint32 Magic = 0, Count = 0;
    In >> Magic >> Count;
    // each argument takes at least its 4-byte length
    if (Magic != HandOverMagic || Count > static_cast<quint32>(Body.size()) / 4)
        return false;
    QByteArray Text;
    // Status is checked before each read, so a body that runs short ends the loop and the final
    // status check turns the result false.
    for (quint32 I = 0; I < Count && In.status() == QDataStream::Ok; ++I) {
        In >> Text;
        Arguments.push_back(Text.toStdString());
        // Each argument's buffer is zeroed once copied, since an argument may be a key.
        Wipe(Text);
    }
    In >> Text;
    WorkingFolder = Text.toStdString();
    return In.status() == QDataStream::Ok;
}

} // namespace

// XDG_RUNTIME_DIR may be null when unset. When FindInstanceFolder finds no folder, FFolder stays
// empty, and HandOverOrListen then fails with the reason stored here.
TSingleInstance::TSingleInstance(QObject* Parent) : QObject(Parent), FUser(::getuid()) {
    std::string Error;
    const std::string Folder =
        FindInstanceFolder(std::getenv("XDG_RUNTIME_DIR"),
                           QFile::encodeName(QDir::tempPath()).toStdString(), FUser, Error);
    if (Folder.empty()) {
        FError = CannotStart(QString::fromStdString(Error));
        return;
    }
    FFolder = QFile::decodeName(QByteArray::fromStdString(Folder));
    FPath = FFolder + QLatin1Char('/') + QLatin1String(InstanceGUID);
    // UserAccessOption limits the socket file to this user; AcceptConnections also checks each
    // connecting process itself.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

// No folder search is done here, so an unsuitable folder shows up only in HandOverOrListen's
// CheckPrivateFolder.
TSingleInstance::TSingleInstance(const QString& Folder, uid_t User, QObject* Parent)
    : QObject(Parent), FFolder(Folder),
      FPath(Folder + QLatin1Char('/') + QLatin1String(InstanceGUID)), FUser(User) {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

TSingleInstance::~TSingleInstance() {
    FServer.close();
}

// Asks the kernel for the credentials of the connected process. A failed call or a short result
// gives nothing, and IsOwnPeer treats that as another user.
std::optional<uid_t> TSingleInstance::PeerUid(qintptr Descriptor) {
    ucred Credentials{};
    socklen_t Size = sizeof Credentials;
    if (::getsockopt(static_cast<int>(Descriptor), SOL_SOCKET, SO_PEERCRED, &Credentials, &Size) !=
            0 ||
        Size != sizeof Credentials)
        return std::nullopt;
    return Credentials.uid;
}

bool TSingleInstance::IsOwnPeer(qintptr Descriptor) const {
    const std::optional<uid_t> Uid = PeerUid(Descriptor);
    return Uid && *Uid == FUser;
}

TSingleInstance::TStart TSingleInstance::HandOverOrListen(const std::vector<std::string>& Arguments,
                                                          const std::string& WorkingFolder,
                                                          int TimeoutMs) {
    if (FFolder.isEmpty())
        return TStart::Failed; // the constructor found no private folder and said why
    const std::string Problem = CheckPrivateFolder(QFile::encodeName(FFolder).toStdString(), FUser);
    if (!Problem.empty()) {
        FError = CannotStart(QString::fromStdString(Problem));
        return TStart::Failed;
    }
    // Two starts at the same moment must not both find no instance and both listen.
    QLockFile Lock(FPath + QStringLiteral(".lock"));
    // Lock is released when it leaves scope at return, so it covers the whole look-then-listen
    // step. A start that waits here finds the listening socket once it gets the lock.
    if (!Lock.tryLock(TimeoutMs)) {
        // TimeoutMs is shown in seconds: the default 20000 reads as 20.
        FError = CannotStart(
            Lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("another start of the program has held the lock file %1 for %2 "
                                 "seconds; end that start, or remove the file when no such start "
                                 "runs")
                      .arg(Lock.fileName())
                      .arg(TimeoutMs / 1000.0)
                : QStringLiteral("the lock file %1 cannot be made").arg(Lock.fileName()));
        return TStart::Failed;
    }
    const TStart Result = HandOverIfRunning(Arguments, WorkingFolder);
    if (Result == TStart::First)
        Listen(); // without a socket the window still works, only alone
    return Result;
}

TSingleInstance::TStart
TSingleInstance::HandOverIfRunning(const std::vector<std::string>& Arguments,
                                   const std::string& WorkingFolder) {
    QLocalSocket Socket;
    Socket.connectToServer(FPath);
    // A socket that cannot be reached within the connect timeout counts as no running instance.
    if (!Socket.waitForConnected(ConnectTimeoutMs))
        return TStart::First;
    // The command line may hold a key: it goes only to a process of this user.
    if (!IsOwnPeer(Socket.socketDescriptor())) {
        Socket.abort();
        FError = CannotStart(
            QStringLiteral("the instance socket %1 is served by a process of another user")
                .arg(FPath));
        return TStart::Failed;
    }
    QByteArray Body = PackHandOver(Arguments, WorkingFolder);
    const auto Size = static_cast<quint32>(Body.size());
    // A 2,000,000-byte body exceeds 1,048,576, so only its four-byte size is sent; Serve refuses
    // it from the size alone and reports it.
    const bool TooLong = Size > MaxHandOverSize;
    // A command line that is too long is announced by its size alone, so the running
    // instance can say why nothing runs.
    QByteArray Block = SizeHeader(Size);
    if (!TooLong)
        Block += Body;
    Wipe(Body);
    Socket.write(Block);
    Wipe(Block);
    // Waiting for the one-byte answer keeps the connection open while the instance reads the
    // block. The answer is never read, and a timeout does not change the result.
    if (Socket.waitForBytesWritten(WriteTimeoutMs))
        Socket.waitForReadyRead(AckTimeoutMs);
    Socket.disconnectFromServer();
    if (!TooLong)
        return TStart::HandedOver;
    FError = QStringLiteral("Varnostelica: the command line is too long to hand over to the "
                            "running program (%1 bytes, at most %2); nothing was run.")
                 .arg(Size)
                 .arg(MaxHandOverSize);
    return TStart::TooLong;
}

bool TSingleInstance::Listen() {
    if (FServer.isListening())
        return true;
    // Listening would silently replace the socket of a running instance: look first. A socket
    // file that nobody answers on was left by a crash and is taken over.
    if (QFileInfo::exists(FPath)) {
        QLocalSocket Probe;
        Probe.connectToServer(FPath);
        if (Probe.waitForConnected(ConnectTimeoutMs)) {
            Probe.abort();
            FError = QStringLiteral("another instance listens on %1").arg(FPath);
            return false;
        }
        // Deleting the stale socket file is needed, because listen fails on a path that already
        // exists.
        QLocalServer::removeServer(FPath);
    }
    if (FServer.listen(FPath))
        return true;
    FError = FServer.errorString();
    return false;
}

// Takes every pending connection in one pass. The disconnected-to-deleteLater link is made first,
// so each accepted socket, served or not, is freed when it closes.
void TSingleInstance::AcceptConnections() {
    while (QLocalSocket* Socket = FServer.nextPendingConnection()) {
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        // Only a start of this user may run a job here.
        if (!IsOwnPeer(Socket->socketDescriptor())) {
            Socket->abort();
            Socket->deleteLater();
            continue;
        }
        // Serve runs on each readyRead, so a block that arrives in pieces is handled once its last
        // piece is in.
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Serve(Socket); });
    }
}

// The header is only peeked, so later readyRead calls see it again until the body is complete: a
// Size of 100 waits for 104 bytes. The done property makes data after the answer be ignored.
void TSingleInstance::Serve(QLocalSocket* Socket) {
    if (Socket->property("done").toBool() || Socket->bytesAvailable() < 4)
        return;
    quint32 Size = 0;
    {
        QDataStream Head(Socket->peek(4));
        Head >> Size;
    }
    // After the one byte is written, disconnecting leads to the disconnected signal, which deletes
    // the socket.
    const auto Answer = [Socket](char Byte) {
        Socket->setProperty("done", true);
        Socket->write(&Byte, 1);
        Socket->flush();
        Socket->disconnectFromServer();
    };
    // A too-long block is refused from its header alone, without waiting for a body the sender
    // never sends. The message is emitted queued, after this handler returns.
    if (Size > MaxHandOverSize) {
        Answer(HandOverRefused);
        const std::string Message = "Error: the command line of a later start was dropped: it is " +
                                    std::to_string(Size) +
                                    " bytes long, a hand-over carries at most " +
                                    std::to_string(MaxHandOverSize) + " bytes";
        QMetaObject::invokeMethod(
            this, [this, Message] { emit HandOverDropped(Message); }, Qt::QueuedConnection);
        return;
    }
    if (Socket->bytesAvailable() < 4 + static_cast<qint64>(Size))
        return;
    Socket->skip(4);
    QByteArray Body = Socket->read(Size);
    std::vector<std::string> Arguments;
    std::string WorkingFolder;
    const bool Ok = UnpackHandOver(Body, Arguments, WorkingFolder);
    Wipe(Body);
    // The sender is answered even when the body cannot be unpacked, so it never waits out its full
    // timeout; a bad body is then dropped without a message.
    Answer(HandOverAck);
    if (!Ok)
        return;
    // The job runs after the sender has its answer, outside this socket's handler; the copies
    // of the arguments (they may hold a key) are wiped once delivered.
    QMetaObject::invokeMethod(
        this,
        [this, Arguments = std::move(Arguments), WorkingFolder]() mutable {
            emit CommandLineReceived(Arguments, WorkingFolder);
            WipeTexts(Arguments);
        },
        Qt::QueuedConnection);
}

} // namespace varnos
