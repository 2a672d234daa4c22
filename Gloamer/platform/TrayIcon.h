#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QIcon;

namespace gloamer {

// One line of the tray menu. A separator carries nothing else.
struct TrayMenuEntry {
    QString title;
    QString shortcut; // shown beside the title ("Ctrl+Q"); empty for none
    bool enabled = true;
    bool separator = false;
    std::function<void()> action;

    static TrayMenuEntry item(QString title, std::function<void()> action, QString shortcut = {}, bool enabled = true);
    static TrayMenuEntry makeSeparator();
};

// The application's icon in the desktop's system tray and its pull-down menu, the only permanent
// surface. The menu is built afresh from the provider each time it opens, so it always shows the
// current state. Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    using MenuProvider = std::function<std::vector<TrayMenuEntry>()>;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenuProvider(MenuProvider provider) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    // Whether a tray host is running to show the icon at all.
    virtual bool isTrayAvailable() const = 0;
};

} // namespace gloamer
