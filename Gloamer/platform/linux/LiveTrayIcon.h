#pragma once

#include "platform/TrayIcon.h"

#include <QIcon>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace gloamer {

// The tray icon through QSystemTrayIcon (an XEmbed or StatusNotifier tray, whichever the desktop
// hosts). Left and right clicks both open the menu, as a menu-bar item does.
class LiveTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit LiveTrayIcon(QObject* parent = nullptr);
    ~LiveTrayIcon() override;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenuProvider(MenuProvider provider) override;
    void show() override;
    void hide() override;
    bool isShown() const override;
    bool isTrayAvailable() const override;

    // The underlying icon, made now if the event loop has not turned yet; and the menu.
    QSystemTrayIcon* systemTrayIcon();
    QMenu* menu() const { return m_menu.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildMenu();
    void showIcon();

    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    MenuProvider m_provider;
    // What was asked of the icon before it was made.
    QIcon m_image;
    QString m_toolTip;
    bool m_shown = false;
};

} // namespace gloamer
