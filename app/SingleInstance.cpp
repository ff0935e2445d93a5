#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace varnos {

namespace {

constexpr quint32 HandOverMagic = 0x564E4331; // "VNC1"
constexpr quint8 HandOverAck = 0x06;
// A command line, however long, stays far below this; a larger block is no hand-over of ours.
constexpr quint32 MaxHandOverSize = 1024 * 1024;
constexpr int ConnectTimeoutMs = 1000;
constexpr int WriteTimeoutMs = 5000;
constexpr int AckTimeoutMs = 10000;

QByteArray PackHandOver(const QStringList& Arguments, const QString& WorkingFolder) {
    QByteArray Body;
    QDataStream Out(&Body, QIODevice::WriteOnly);
    Out.setVersion(QDataStream::Qt_6_4);
    Out << HandOverMagic << Arguments << WorkingFolder;
    QByteArray Block;
    QDataStream Head(&Block, QIODevice::WriteOnly);
    Head.setVersion(QDataStream::Qt_6_4);
    Head << static_cast<quint32>(Body.size());
    return Block + Body;
}

bool UnpackHandOver(const QByteArray& Body, QStringList& Arguments, QString& WorkingFolder) {
    QDataStream In(Body);
    In.setVersion(QDataStream::Qt_6_4);
    quint32 Magic = 0;
    In >> Magic >> Arguments >> WorkingFolder;
    return Magic == HandOverMagic && In.status() == QDataStream::Ok;
}

} // namespace

QString TSingleInstance::ServerPath(const QString& Name) {
    if (QDir::isAbsolutePath(Name))
        return Name;
    QString Folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (Folder.isEmpty())
        Folder = QDir::tempPath();
    return Folder + QLatin1Char('/') + Name;
}

bool TSingleInstance::HandOverIfRunning(const QStringList& Arguments, const QString& WorkingFolder,
                                        const QString& Name) {
    QLocalSocket Socket;
    Socket.connectToServer(ServerPath(Name));
    if (!Socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // An instance runs: from here on this start ends, whether or not the hand-over gets through.
    Socket.write(PackHandOver(Arguments, WorkingFolder));
    if (Socket.waitForBytesWritten(WriteTimeoutMs))
        Socket.waitForReadyRead(AckTimeoutMs);
    Socket.disconnectFromServer();
    return true;
}

TSingleInstance::TSingleInstance(const QString& Name, QObject* Parent)
    : QObject(Parent), FPath(ServerPath(Name)) {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

TSingleInstance::~TSingleInstance() {
    FServer.close();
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
            return false;
        }
        QLocalServer::removeServer(FPath);
    }
    return FServer.listen(FPath);
}

bool TSingleInstance::HandOverOrListen(const QStringList& Arguments, const QString& WorkingFolder) {
    // Two starts at the same moment must not both find no instance and both listen.
    QLockFile Lock(FPath + QStringLiteral(".lock"));
    Lock.lock();
    if (HandOverIfRunning(Arguments, WorkingFolder, FPath))
        return true;
    Listen();
    return false;
}

void TSingleInstance::AcceptConnections() {
    while (QLocalSocket* Socket = FServer.nextPendingConnection()) {
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] {
            if (Socket->property("done").toBool())
                return;
            const QByteArray Data = Socket->peek(Socket->bytesAvailable());
            if (Data.size() < 4)
                return;
            quint32 Size = 0;
            {
                QDataStream Head(Data.left(4));
                Head.setVersion(QDataStream::Qt_6_4);
                Head >> Size;
            }
            if (Size > MaxHandOverSize) {
                Socket->abort();
                return;
            }
            if (static_cast<quint32>(Data.size()) < 4 + Size)
                return;
            Socket->read(4 + Size);
            Socket->setProperty("done", true);
            QStringList Arguments;
            QString WorkingFolder;
            const bool Ok = UnpackHandOver(Data.mid(4, Size), Arguments, WorkingFolder);
            Socket->write(QByteArray(1, static_cast<char>(HandOverAck)));
            Socket->flush();
            Socket->disconnectFromServer();
            if (!Ok)
                return;
            // The job runs after the sender has its answer, outside this socket's handler.
            QMetaObject::invokeMethod(
                this,
                [this, Arguments, WorkingFolder] {
                    emit CommandLineReceived(Arguments, WorkingFolder);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace varnos
