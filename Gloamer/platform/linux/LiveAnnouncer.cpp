#include "platform/linux/LiveAnnouncer.h"

#include <QCoreApplication>
#include <QWidget>

namespace gloamer {

namespace {

// How many notices stay answerable: a reader works through its events in order, seldom more than a
// few behind.
constexpr std::size_t kKeptNotices = 8;

// One announcement as a screen reader meets it: a notification of the application, named by the text.
// It sits in no window; it only shows, and Orca speaks a notification the moment it shows, wherever the
// keyboard is.
class NoticeAccessible final : public QAccessibleInterface {
public:
    explicit NoticeAccessible(QString text) : m_text(std::move(text)) { }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QString m_text;
};

} // namespace

LiveAnnouncer::~LiveAnnouncer()
{
    for (const QAccessible::Id id : m_notices)
        QAccessible::deleteAccessibleInterface(id);
}

void LiveAnnouncer::announce(const QString& text, Priority)
{
    // The speaker keeps the text where a reader's review finds it later.
    if (QObject* speaker = m_speaker) {
        if (auto* widget = qobject_cast<QWidget*>(speaker)) {
            // Saying the same text twice must still be heard, and Qt only reports a name that changed.
            if (widget->accessibleName() == text)
                widget->setAccessibleName(QString());
            widget->setAccessibleName(text);
        } else {
            speaker->setObjectName(text);
            QAccessibleEvent event(speaker, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    // A name change is spoken only for the element holding the keyboard, which the announcing element
    // seldom is (the island never is): the text is heard as a notification that shows. AT-SPI has no
    // priority for it, so every priority takes this road.
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    auto* notice = new NoticeAccessible(text);
    m_notices.push_back(QAccessible::registerAccessibleInterface(notice));
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    while (m_notices.size() > kKeptNotices) {
        QAccessible::deleteAccessibleInterface(m_notices.front());
        m_notices.pop_front();
    }
}

} // namespace gloamer
