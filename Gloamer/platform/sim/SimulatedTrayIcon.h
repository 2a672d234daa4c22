#pragma once

#include "platform/TrayIcon.h"

#include <QIcon>

namespace gloamer {

// A tray icon without a tray: it keeps what it was given and lets a test read and pick menu entries.
class SimulatedTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit SimulatedTrayIcon(QObject* parent = nullptr);

    void setIcon(const QIcon& icon) override { m_icon = icon; }
    void setToolTip(const QString& text) override { m_toolTip = text; }
    void setMenuProvider(MenuProvider provider) override { m_provider = std::move(provider); }
    void show() override { m_shown = true; }
    void hide() override { m_shown = false; }
    bool isShown() const override { return m_shown; }
    bool isTrayAvailable() const override { return m_trayAvailable; }

    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    const QIcon& icon() const { return m_icon; }
    const QString& toolTip() const { return m_toolTip; }

    // The menu as it would open now.
    std::vector<TrayMenuEntry> openMenu() const;
    // The titles of the menu as it would open now, a separator written as "-".
    QStringList menuTitles() const;
    // Opens the menu and picks the enabled entry with this title; false when there is none.
    bool choose(const QString& title);

private:
    QIcon m_icon;
    QString m_toolTip;
    MenuProvider m_provider;
    bool m_shown = false;
    bool m_trayAvailable = true;
};

} // namespace gloamer
