#include "platform/linux/LiveTrayIcon.h"

#include <QCursor>
#include <QKeyEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace gloamer {

LiveTrayIcon::LiveTrayIcon(QObject* parent) : TrayIcon(parent), m_menu(std::make_unique<QMenu>())
{
    // The provider reads the application's state, so the entries are made when the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &LiveTrayIcon::rebuildMenu);
    m_menu->installEventFilter(this);
    // Qt asks the session bus for a StatusNotifier host, with blocking calls, when the icon is made:
    // that waits until the event loop turns, the icon then shows what was asked of it meanwhile.
    QTimer::singleShot(0, this, [this] { systemTrayIcon(); });
}

LiveTrayIcon::~LiveTrayIcon()
{
    if (m_icon)
        m_icon->setContextMenu(nullptr);
}

QSystemTrayIcon* LiveTrayIcon::systemTrayIcon()
{
    if (m_icon)
        return m_icon;
    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    m_icon->setIcon(m_image);
    m_icon->setToolTip(m_toolTip);
    if (m_shown)
        showIcon();
    return m_icon;
}

// Some hosts never say that the menu opens: Enlightenment reads the entries when the icon appears, again
// only when told they changed, and draws its own menu from what it read (from an empty menu it gives
// up on the icon altogether). The entries are therefore made afresh, from the state as of now, before
// the icon is shown to the host.
void LiveTrayIcon::showIcon()
{
    rebuildMenu();
    m_icon->show();
}

void LiveTrayIcon::setIcon(const QIcon& icon)
{
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}
void LiveTrayIcon::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void LiveTrayIcon::setMenuProvider(MenuProvider provider)
{
    m_provider = std::move(provider);
    rebuildMenu();
}

void LiveTrayIcon::show()
{
    m_shown = true;
    if (m_icon)
        showIcon();
}
void LiveTrayIcon::hide()
{
    m_shown = false;
    if (m_icon)
        m_icon->hide();
}
bool LiveTrayIcon::isShown() const
{
    return m_icon ? m_icon->isVisible() : m_shown;
}
bool LiveTrayIcon::isTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// An open menu holds the keyboard, and QMenu acts only on mnemonics and arrows: the entries'
// shortcuts (Ctrl+Q) are matched here.
bool LiveTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : m_menu->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty()
                && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                m_menu->hide();
                action->trigger();
                return true;
            }
        }
    }
    return TrayIcon::eventFilter(watched, event);
}

void LiveTrayIcon::rebuildMenu()
{
    m_menu->clear();
    if (!m_provider)
        return;
    for (const TrayMenuEntry& entry : m_provider()) {
        if (entry.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(entry.shortcut));
            action->setShortcutVisibleInContextMenu(true);
        }
        // Run after the menu has closed, so an action that opens a window gets the focus.
        auto run = entry.action;
        connect(
            action, &QAction::triggered, this,
            [run] {
                if (run)
                    run();
            },
            Qt::QueuedConnection);
    }
}

} // namespace gloamer
