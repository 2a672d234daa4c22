#include "platform/linux/LiveTrayIcon.h"

#include <QCursor>
#include <QKeyEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace gloamer {

LiveTrayIcon::LiveTrayIcon(QObject* parent)
    : TrayIcon(parent), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this))
{
    m_icon->setContextMenu(m_menu.get());
    // The provider reads the application's state, so the entries are made when the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &LiveTrayIcon::rebuildMenu);
    m_menu->installEventFilter(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
}

LiveTrayIcon::~LiveTrayIcon()
{
    m_icon->setContextMenu(nullptr);
}

void LiveTrayIcon::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
}
void LiveTrayIcon::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void LiveTrayIcon::setMenuProvider(MenuProvider provider)
{
    m_provider = std::move(provider);
    rebuildMenu();
}

void LiveTrayIcon::show()
{
    m_icon->show();
}
void LiveTrayIcon::hide()
{
    m_icon->hide();
}
bool LiveTrayIcon::isShown() const
{
    return m_icon->isVisible();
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
