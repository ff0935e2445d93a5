// One running programmer per user: the first start listens on a local socket named by the
// instance GUID; a later start hands the arguments its job needs and its working folder over and
// ends without a window. Socket and lock live only in a private folder of the user (see
// InstanceFolder.h), and each end checks that the process at the other end runs as the same user
// before it sends or acts. A socket left by a crashed instance is removed and taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace varnos {

class TSingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* InstanceGUID = "{9AA1F5A7-44CF-4F02-A5C4-39B06A65CC55}";
    // A hand-over (arguments and folder) is at most this many bytes; a larger one is refused and
    // the running instance says so in its protocol.
    static constexpr quint32 MaxHandOverSize = 1024 * 1024;
    // A start waits at most this long for another start that holds the lock.
    static constexpr int LockTimeoutMs = 20000;

    enum class TStart {
        First,      // no instance runs: this start is (or may become) the first one
        HandedOver, // a running instance took the command line; this start ends
        TooLong,    // the command line was too long; the running instance was told
        Failed      // this start cannot run: ErrorString() tells why
    };

    // The user's own instance folder, chosen by FindInstanceFolder; when there is none,
    // HandOverOrListen fails with the reason.
    explicit TSingleInstance(QObject* Parent = nullptr);
    // Socket and lock in Folder, for the processes of user User.
    TSingleInstance(const QString& Folder, uid_t User, QObject* Parent = nullptr);
    ~TSingleInstance() override;

    // The usual start: checks that the folder is private, takes the lock file (waiting at most
    // TimeoutMs for another start), hands over when an instance runs, and otherwise listens.
    TStart HandOverOrListen(const std::vector<std::string>& Arguments,
                            const std::string& WorkingFolder, int TimeoutMs = LockTimeoutMs);

    // Hands Arguments (program path first) and WorkingFolder to a running instance of the same
    // user. First when none runs.
    TStart HandOverIfRunning(const std::vector<std::string>& Arguments,
                             const std::string& WorkingFolder);

    // Becomes the first instance: listens for hand-overs, taking over a stale socket. False when
    // another instance runs or listening failed (ErrorString() tells why).
    bool Listen();

    QString ErrorString() const { return FError; }
    const QString& Path() const { return FPath; }

    // The user id of the process at the other end of a connected local socket.
    static std::optional<uid_t> PeerUid(qintptr Descriptor);

signals:
    // A later start's command line (raw bytes), delivered after its sender has been answered.
    void CommandLineReceived(const std::vector<std::string>& Arguments,
                             const std::string& WorkingFolder);
    // A later start's command line could not be taken; Message is the protocol's error line.
    void HandOverDropped(const std::string& Message);

private:
    void AcceptConnections();
    void Serve(class QLocalSocket* Socket);
    bool IsOwnPeer(qintptr Descriptor) const;

    QString FFolder;
    QString FPath;
    uid_t FUser;
    QString FError;
    QLocalServer FServer;
};

} // namespace varnos
