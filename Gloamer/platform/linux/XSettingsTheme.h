#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

typedef struct _XDisplay Display;

namespace gloamer {

// Whether a theme's name marks it dark, as dark variants are named: "dark" as a word of the name
// ("Adwaita-dark", "Greybird-dark", "Arc-Dark", "Yaru dark"); "Arc-Darker" darkens only title bars.
bool themeNameIsDark(const QString& name);

// Whether a theme's name marks it a high-contrast theme, as GTK's, Xfce's and MATE's are named
// ("HighContrast", "HighContrastInverse", MATE's "ContrastHigh"): on those desktops choosing one is the
// only way to ask for more contrast.
bool themeNameIsHighContrast(const QString& name);

// Whether the GTK theme of that name draws light text on a darker ground, from the window colours its
// gtk-3.0/gtk.css defines (theme_bg_color and theme_fg_color, or bg_color and fg_color, following its
// imports), for a dark theme named like any other (MATE's BlackMATE). The theme is looked up in each of
// `themeRoots` in turn; nothing when no theme there defines both colours.
std::optional<bool> themeColoursAreDark(const QString& name, const QStringList& themeRoots);
// Where GTK looks for themes: ~/.themes, then "themes" under each XDG data folder.
QStringList gtkThemeRoots();

// The desktop's GTK theme as its XSETTINGS manager (xfsettingsd, the GNOME settings daemon, xsettingsd)
// publishes it: the string "Net/ThemeName" in the _XSETTINGS_SETTINGS property of the owner of the
// _XSETTINGS_S<screen> selection. Xfce goes dark by choosing a dark theme there and tells no portal
// and no Qt palette of it. The owner and its property are followed on Qt's own X connection; without
// an X11 connection, or with no manager running, there is no theme name.
class XSettingsTheme final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit XSettingsTheme(QObject* parent = nullptr);
    ~XSettingsTheme() override;

    QString themeName() const { return m_themeName; }
    // Named dark, or drawn dark where the name says nothing.
    bool isDark() const { return m_dark; }
    bool isHighContrast() const { return themeNameIsHighContrast(m_themeName); }

signals:
    void themeNameChanged(const QString& name);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void followOwner();
    void readSettings();

    Display* m_display = nullptr;
    unsigned long m_selection = 0;
    unsigned long m_settingsAtom = 0;
    unsigned long m_owner = 0;
    int m_xfixesEventBase = -1;
    QString m_themeName;
    bool m_dark = false;
};

// The string setting `name` in an _XSETTINGS_SETTINGS property's bytes; nothing when the setting is
// missing, is no string, or the bytes are malformed (they come from another client).
std::optional<QString> xsettingsString(const QByteArray& property, const QByteArray& name);

} // namespace gloamer
