// One running programmer per user: the first start listens on a local socket named by the
// instance GUID (in the user's runtime folder, reachable only by the same user); a later start
// hands its whole argument list and working folder over and ends without a window. A socket left
// by a crashed instance is removed and taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace varnos {

class TSingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* InstanceGUID = "{9AA1F5A7-44CF-4F02-A5C4-39B06A65CC55}";

    // The socket path of Name: Name itself when absolute, else the user's runtime folder and Name.
    static QString ServerPath(const QString& Name = QString::fromLatin1(InstanceGUID));

    // Hands Arguments (program path first) and WorkingFolder to a running instance. True when an
    // instance runs (the caller then ends with exit code 0, whether or not the hand-over got
    // through); false when none runs and this start should become the first instance.
    static bool HandOverIfRunning(const QStringList& Arguments, const QString& WorkingFolder,
                                  const QString& Name = QString::fromLatin1(InstanceGUID));

    explicit TSingleInstance(const QString& Name = QString::fromLatin1(InstanceGUID),
                             QObject* Parent = nullptr);
    ~TSingleInstance() override;

    // Becomes the first instance: listens for hand-overs, taking over a stale socket. False when
    // another instance runs or listening failed (ErrorString() tells why).
    bool Listen();
    QString ErrorString() const { return FServer.errorString(); }
    const QString& Path() const { return FPath; }

    // The usual start: hand over and return true when another instance runs; otherwise listen
    // and return false. A lock file keeps two simultaneous starts from both listening.
    bool HandOverOrListen(const QStringList& Arguments, const QString& WorkingFolder);

signals:
    // A later start's command line, delivered after its sender has been answered.
    void CommandLineReceived(const QStringList& Arguments, const QString& WorkingFolder);

private:
    void AcceptConnections();

    QString FPath;
    QLocalServer FServer;
};

} // namespace varnos
