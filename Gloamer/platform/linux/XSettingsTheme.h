#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

typedef struct _XDisplay Display;

namespace gloamer {

// Whether a theme's name marks it dark, as dark variants are named: "dark" as a word of the name
// ("Adwaita-dark", "Greybird-dark", "Arc-Dark", "Yaru dark"); "Arc-Darker" darkens only title bars.
bool themeNameIsDark(const QString& name);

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
    bool isDark() const { return themeNameIsDark(m_themeName); }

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
};

// The string setting `name` in an _XSETTINGS_SETTINGS property's bytes; nothing when the setting is
// missing, is no string, or the bytes are malformed (they come from another client).
std::optional<QString> xsettingsString(const QByteArray& property, const QByteArray& name);


} // namespace gloamer
