#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace gloamer {

// Whether the program may drive other applications (synthetic keys, reading fields). On Linux: the
// session's accessibility bus is up and its org.a11y.Status IsEnabled or ScreenReaderEnabled is true.
//
// The answer is kept, not asked for: isTrusted() never waits on another process, so a paste can read
// it. The kept answer follows the desktop's change notices; refresh() re-reads it in the background
// for callers that want to be sure (an onboarding window polls it). Every change of the answer is
// announced once through trustChanged.
class AccessibilityTrust : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The last answer known; false until the first one has arrived.
    virtual bool isTrusted() const = 0;
    // Whether the first answer has arrived; `answered` is emitted once when it does.
    virtual bool hasAnswered() const = 0;

    // Re-reads the answer in the background; trustChanged follows when it differs.
    virtual void refresh() = 0;

    // Asks for trust (on Linux: sets IsEnabled). Returns at once; the change notice (trustChanged)
    // reports the new answer. `done`, when given, says later whether the desktop took the request.
    using RequestDone = std::function<void(bool accepted)>;
    virtual void requestTrust(RequestDone done) = 0;
    void requestTrust() { requestTrust(RequestDone()); }

    // Whether a screen reader runs, as last known (ScreenReaderEnabled on Linux).
    virtual bool screenReaderEnabled() const { return false; }

signals:
    void trustChanged(bool trusted);
    void answered();
};

} // namespace gloamer
