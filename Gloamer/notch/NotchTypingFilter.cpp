#include "notch/NotchTypingFilter.h"

#include <QPointer>

namespace gloamer {

NotchTypingFilter::NotchTypingFilter(Driver driver, QObject* parent) : QObject(parent), m_driver(std::move(driver)) { }

void NotchTypingFilter::arm(const FieldNode& node, std::optional<QString> placeholder, std::optional<QString> label)
{
    m_node = node;
    m_placeholder = std::move(placeholder);
    m_label = std::move(label);
}

void NotchTypingFilter::scheduleRead()
{
    m_timer.cancel();
    QPointer<NotchTypingFilter> self(this);
    m_timer = m_driver.schedule(settleDelay, [self] {
        if (self)
            self->read();
    });
}

void NotchTypingFilter::end()
{
    m_timer.cancel();
    m_node.reset();
    m_placeholder.reset();
    m_label.reset();
}

void NotchTypingFilter::read()
{
    m_timer = ScheduledTask();
    if (!m_node)
        return;
    auto log = [this](const QString& line) {
        if (m_driver.log)
            m_driver.log(line);
    };
    if (m_driver.isSecureInputOn && m_driver.isSecureInputOn()) {
        log(QStringLiteral("typing read skipped: secure input"));
        return;
    }
    const ValueReadWithFlag result = m_driver.readValue(*m_node);
    if (result.read.isFailed()) {
        log(QStringLiteral("typing read failed"));
        return;
    }
    const QString trimmed = result.read.text->trimmed();
    const FieldEmptiness emptiness
        = result.noValue ? FieldEmptiness::unknown : NotchArrowRules::emptiness(result.read, m_placeholder, m_label);
    log(QStringLiteral("typing read len=%1").arg(trimmed.size()));
    if (m_driver.apply)
        m_driver.apply(trimmed, emptiness);
}

} // namespace gloamer
