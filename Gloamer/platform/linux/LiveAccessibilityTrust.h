#pragma once

#include "platform/AccessibilityTrust.h"

#include <QDBusConnection>

#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace gloamer {

// Trust on Linux: org.a11y.Bus has an owner on the session bus (the accessibility bus launcher runs)
// and its org.a11y.Status IsEnabled or ScreenReaderEnabled is true. The answer follows the launcher's
// PropertiesChanged and the bus's NameOwnerChanged for org.a11y.Bus; every read is asynchronous.
//
// Nothing is sent before the event loop runs: opening the session bus connection waits for the bus,
// and a launch must not.
class LiveAccessibilityTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    // `connection` empty: the session bus.
    explicit LiveAccessibilityTrust(
        std::optional<QDBusConnection> connection = std::nullopt, QObject* parent = nullptr);

    using AccessibilityTrust::requestTrust;
    bool isTrusted() const override { return m_trusted; }
    bool hasAnswered() const override { return m_answered; }
    bool screenReaderEnabled() const override { return m_screenReaderEnabled; }
    void refresh() override;
    void requestTrust(RequestDone done) override;

private slots:
    void propertiesChanged(const QDBusMessage& message);

private:
    void start();
    void readStatusReply(QDBusPendingCallWatcher* call);
    void ownerChanged(const QString& newOwner);
    void update(bool busUp, bool isEnabled, bool screenReaderEnabled);
    void publish();
    void markAnswered();

    std::optional<QDBusConnection> m_connection;
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
    bool m_started = false;
    bool m_readPending = false;
    bool m_readAgain = false;
    bool m_busUp = false;
    bool m_isEnabled = false;
    bool m_screenReaderEnabled = false;
    bool m_trusted = false;
    bool m_answered = false;
};

} // namespace gloamer
