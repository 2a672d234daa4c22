#pragma once

#include "platform/SingleInstance.h"

class QLocalServer;

namespace gloamer {

// One instance per user and X display, met at a local socket in the user's runtime directory (mode
// 0700). A later launch connects, sends "reopen" and exits; a socket left by a crashed instance is
// taken over.
class LiveSingleInstance : public SingleInstance {
    Q_OBJECT
public:
    explicit LiveSingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~LiveSingleInstance() override;

    InstanceClaim claim() override;

    const QString& socketPath() const { return m_socketPath; }
    // "<runtime dir>/gloamer-<display>.sock".
    static QString defaultSocketPath();

private:
    bool forwardToRunningInstance();
    bool listen();
    void acceptConnections();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace gloamer
