#include "platform/linux/LiveAnnouncer.h"

#include <QAccessible>
#include <QWidget>

namespace gloamer {

void LiveAnnouncer::announce(const QString& text, Priority)
{
    // Every priority takes the same road: AT-SPI has no interrupting form a name change could ask for.
    QObject* speaker = m_speaker;
    if (!speaker)
        return;
    if (auto* widget = qobject_cast<QWidget*>(speaker)) {
        // Saying the same text twice must still be heard, and Qt only reports a name that changed.
        if (widget->accessibleName() == text)
            widget->setAccessibleName(QString());
        widget->setAccessibleName(text);
        return;
    }
    speaker->setObjectName(text);
    QAccessibleEvent event(speaker, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace gloamer
