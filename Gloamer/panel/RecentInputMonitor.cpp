#include "panel/RecentInputMonitor.h"

#include "platform/Scheduler.h"

#include <QApplication>
#include <QMouseEvent>

namespace gloamer {

RecentInputMonitor::RecentInputMonitor(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler)
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

RecentInputMonitor::~RecentInputMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool RecentInputMonitor::latestIsFromInsideApp() const
{
    return eventIsFromInsideApp(m_latest, m_scheduler.uptime());
}

bool RecentInputMonitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_latest = RecentInput{RecentInput::Kind::keyPress, m_scheduler.uptime(), true};
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        RecentInput::Kind kind = RecentInput::Kind::otherButton;
        if (mouse->button() == Qt::LeftButton)
            kind = event->type() == QEvent::MouseButtonRelease ? RecentInput::Kind::leftButtonRelease
                                                               : RecentInput::Kind::leftButtonPress;
        // Asked by position, not by the receiver: while a menu grabs the pointer every click goes to the
        // menu, also one far outside the application.
        const bool inside = QApplication::topLevelAt(mouse->globalPosition().toPoint()) != nullptr;
        m_latest = RecentInput{kind, m_scheduler.uptime(), inside};
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace gloamer
