#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "fields/ValueRead.h"
#include "notch/NotchArrowRules.h"
#include "platform/FieldNode.h"
#include "platform/Scheduler.h"

namespace gloamer {

// Re-reads the watched field 0.3 s after the last keystroke and reports its trimmed text and whether
// it counts as empty. Arming (`arm`) only says which field to read; nothing is read until
// `scheduleRead`. Main thread.
class NotchTypingFilter : public QObject {
    Q_OBJECT
public:
    struct Driver {
        std::function<ValueReadWithFlag(const FieldNode&)> readValue;
        std::function<bool()> isSecureInputOn;
        std::function<ScheduledTask(Scheduler::Duration, std::function<void()>)> schedule;
        std::function<void(const QString&, FieldEmptiness)> apply;
        std::function<void(const QString&)> log;
    };

    static constexpr Scheduler::Duration settleDelay{300};

    explicit NotchTypingFilter(Driver driver, QObject* parent = nullptr);

    void arm(const FieldNode& node, std::optional<QString> placeholder, std::optional<QString> label);
    std::optional<FieldNode> node() const { return m_node; }
    bool isWaiting() const { return m_timer.isActive(); }

    void scheduleRead();
    void end();

private:
    void read();

    Driver m_driver;
    std::optional<FieldNode> m_node;
    std::optional<QString> m_placeholder;
    std::optional<QString> m_label;
    ScheduledTask m_timer;
};

} // namespace gloamer
