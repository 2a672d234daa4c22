#pragma once

#include "platform/LoginItemService.h"

#include <QStringList>

namespace gloamer {

// The login item as an XDG autostart entry "<config>/autostart/com.brackenloft.gloamer.desktop". The
// user's own entry wins over one in the system folders, as the desktops read them; an entry that is
// hidden or switched off for GNOME counts as absent. Desktops ask for no approval, so the status is
// never `requiresApproval` and there is no settings page to open.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    struct Places {
        QString configHome; // $XDG_CONFIG_HOME, default ~/.config
        QStringList configDirs; // $XDG_CONFIG_DIRS, default /etc/xdg
        QString program; // what the entry starts: $APPIMAGE when set, else this executable
    };

    explicit XdgAutostartLoginItem(Places places);
    // From the process environment and /proc/self/exe.
    static XdgAutostartLoginItem fromEnvironment();

    static constexpr const char* entryName = "com.brackenloft.gloamer.desktop";

    LoginItemStatus status() const override;
    std::expected<void, QString> registerItem() override;
    std::expected<void, QString> unregisterItem() override;
    void openLoginItemsSettings() override { }

    QString userEntryPath() const;

    // The Exec value that starts `program` with no arguments: quoted where the Desktop Entry rules ask,
    // then escaped as a string value.
    static QString execValue(const QString& program);
    // The program of an Exec value (its first argument), or nothing when the value is malformed.
    static std::optional<QString> execProgram(const QString& value);

private:
    Places m_places;
};

} // namespace gloamer
