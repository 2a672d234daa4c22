#pragma once

#include "platform/SingleInstance.h"

#include <QByteArray>

#include <map>
#include <memory>

class QSocketNotifier;

namespace gloamer {

// One instance per user and X display, met at a Unix domain socket in the user's runtime directory
// (mode 0700; the socket itself 0600). A later launch connects, sends "reopen" and exits; a socket left
// by a crashed instance, or one that another user listens at, is taken over. Launches take turns at
// that, under a lock on "<socket>.lock". A folder that someone else can write is not used at all. Plain
// sockets watched by the event loop: the rendezvous is the only networking the program does, and Qt's
// network module would bring a dozen libraries (Kerberos, proxy resolution) into every launch.
class LiveSingleInstance : public SingleInstance {
    Q_OBJECT
public:
    explicit LiveSingleInstance(QString socketPath, QObject* parent = nullptr);
    ~LiveSingleInstance() override;

    InstanceClaim claim() override;

    const QString& socketPath() const { return m_socketPath; }
    // "<runtime dir>/gloamer-<display>.sock"; without a runtime directory of this user's own, in
    // `privateFolder` instead, made (0700) when missing.
    static QString defaultSocketPath(const QString& privateFolder);

private:
    struct Client;

    // A connected socket, or -1 when nobody listens at the path.
    int connectToRunningInstance();
    void sendReopen(int socket);
    bool listen();
    void acceptConnections();
    void readFrom(int fd);
    void drop(int fd);

    QString m_socketPath;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    std::map<int, std::unique_ptr<Client>> m_clients;
};

} // namespace gloamer
