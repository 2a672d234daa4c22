#pragma once

#include <QObject>
#include <QString>

namespace gloamer {

enum class InstanceClaim {
    primary, // this process is the one instance; reopen requests will arrive here
    forwarded, // another instance runs and was asked to reopen; this process should exit
    failed, // neither: the rendezvous could not be set up (see the debug log)
};

// One running instance per user session. A second launch does not start a second application: it
// hands a reopen request to the running one and exits. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SingleInstance() override = default;

    virtual InstanceClaim claim() = 0;

signals:
    // A later launch asked the running instance to come forward.
    void reopenRequested();
};

} // namespace gloamer
