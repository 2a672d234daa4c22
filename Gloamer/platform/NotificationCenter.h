#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace gloamer {

// The application's notification names.
namespace AppNotification {
inline const QString storeSaveFailed = QStringLiteral("Gloamer.storeSaveFailed");
inline const QString panelWillShow = QStringLiteral("Gloamer.panelWillShow");
inline const QString panelWillHide = QStringLiteral("Gloamer.panelWillHide");
inline const QString panelDidHide = QStringLiteral("Gloamer.panelDidHide");
inline const QString settingsWillShow = QStringLiteral("Gloamer.settingsWillShow");
inline const QString settingsWillHide = QStringLiteral("Gloamer.settingsWillHide");
inline const QString dataStoresReloaded = QStringLiteral("Gloamer.dataStoresReloaded");
inline const QString accessibilityTrustChanged = QStringLiteral("Gloamer.accessibilityTrustChanged");
} // namespace AppNotification

struct Notification {
    QString name;
    QObject* sender = nullptr; // not owned; valid while the notification is delivered
    QVariantMap userInfo;
};

namespace detail {
struct ObservationState {
    std::atomic<bool> active{true};
};
} // namespace detail

// Keeps one observation alive; destroying or replacing it ends the observation.
class NotificationObservation {
public:
    NotificationObservation() = default;
    explicit NotificationObservation(std::shared_ptr<detail::ObservationState> state);
    ~NotificationObservation();
    NotificationObservation(NotificationObservation&& other) noexcept;
    NotificationObservation& operator=(NotificationObservation&& other) noexcept;
    NotificationObservation(const NotificationObservation&) = delete;
    NotificationObservation& operator=(const NotificationObservation&) = delete;

    void end();
    bool isActive() const;

private:
    std::shared_ptr<detail::ObservationState> m_state;
};

// Named application notifications, delivered synchronously on the posting thread, in the order the
// observations were made. Observing and posting are safe from any thread; a handler may post, observe
// or end observations (its own included) while it runs. main makes the application's one centre and
// hands it down (`Platform::notifications`); a test makes its own.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

    // Calls `handler` for every notification of that name (and, when `sender` is given, from that
    // sender only) until the returned observation is destroyed or `context` is destroyed, whichever
    // comes first. `context` may be null: then only the observation handle ends it.
    [[nodiscard]] NotificationObservation observe(
        const QString& name, QObject* context, Handler handler, const QObject* sender = nullptr);

    // Observations still live (for tests and leak checks).
    int observerCount(const QString& name) const;

private:
    struct Observer {
        QString name;
        bool hasContext = false;
        QPointer<QObject> context;
        const QObject* sender = nullptr;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<detail::ObservationState> state;
        bool isLive() const;
    };
    mutable QMutex m_lock;
    std::vector<Observer> m_observers;
};

} // namespace gloamer
