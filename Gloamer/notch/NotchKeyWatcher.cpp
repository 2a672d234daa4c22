#include "notch/NotchKeyWatcher.h"

#include <QHash>
#include <QPointer>

#include <memory>

#include "platform/GlobalKeyMonitor.h"
#include "platform/HotKeyRegistrar.h"

namespace gloamer {

namespace {
constexpr std::uint16_t kEscape = 53;
constexpr std::uint16_t kLeft = 123;
constexpr std::uint16_t kRight = 124;
} // namespace

NotchKeyWatcher::Driver NotchKeyWatcher::monitorDriver(
    GlobalKeyMonitor& monitor, std::function<bool(const KeyPress&)> isOwnChord)
{
    struct Deliveries {
        QPointer<GlobalKeyMonitor> monitor;
        QHash<int, QMetaObject::Connection> connections;
        int next = 1;
    };
    auto deliveries = std::make_shared<Deliveries>();
    deliveries->monitor = &monitor;
    Driver driver;
    driver.install = [deliveries, isOwnChord](std::function<void(const KeyPress&)> handler) -> std::optional<int> {
        GlobalKeyMonitor* monitor = deliveries->monitor;
        if (!monitor || !monitor->retainPresses())
            return std::nullopt;
        const int token = deliveries->next++;
        deliveries->connections.insert(token,
            QObject::connect(
                monitor, &GlobalKeyMonitor::keyPressed, monitor, [handler, isOwnChord](const GlobalKeyPress& raw) {
                    const KeyPress press{raw.keyCode, raw.modifiers, raw.isRepeat};
                    if (isOwnChord && isOwnChord(press))
                        return;
                    handler(press);
                }));
        return token;
    };
    driver.remove = [deliveries](int token) {
        const auto connection = deliveries->connections.take(token);
        if (!connection)
            return;
        QObject::disconnect(connection);
        if (GlobalKeyMonitor* monitor = deliveries->monitor)
            monitor->releasePresses();
    };
    return driver;
}

NotchKeyWatcher::NotchKeyWatcher(Driver driver, Mode mode, QObject* parent)
    : QObject(parent), m_driver(std::move(driver)), m_mode(mode)
{
}

NotchKeyWatcher::~NotchKeyWatcher()
{
    stop();
}

void NotchKeyWatcher::start()
{
    if (m_token || !m_driver.install)
        return;
    QPointer<NotchKeyWatcher> self(this);
    m_token = m_driver.install([self](const KeyPress& press) {
        if (self)
            self->handle(press);
    });
}

void NotchKeyWatcher::stop()
{
    if (!m_token)
        return;
    const int token = *m_token;
    m_token.reset();
    if (m_driver.remove)
        m_driver.remove(token);
}

void NotchKeyWatcher::handle(const KeyPress& press)
{
    if (m_mode == Mode::typing) {
        if (press.keyCode != kEscape && onRelease)
            onRelease();
        return;
    }
    if (!m_token || press.isRepeat || press.keyCode == kEscape)
        return;
    // Any modifier turns an arrow into a chord that means something else in the field.
    const bool modified = (press.modifiers & CarbonModifier::all) != 0;
    if (!modified && (press.keyCode == kLeft || press.keyCode == kRight)) {
        if (onStep)
            onStep(press.keyCode == kLeft ? -1 : +1);
        return;
    }
    stop();
    if (onRelease)
        onRelease();
}

} // namespace gloamer
