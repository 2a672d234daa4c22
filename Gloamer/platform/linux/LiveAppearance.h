#pragma once

#include <QDBusVariant>
#include <QVariant>

#include <optional>

#include "platform/Appearance.h"
#include "platform/linux/XSettingsTheme.h"

namespace gloamer {

// Follows the desktop's appearance preferences through the XDG desktop portal's Settings interface
// (org.freedesktop.appearance "color-scheme" and "contrast", plus the GNOME keys the GNOME portal
// forwards for high contrast and animations). When the portal has no colour-scheme preference or is
// not running, a dark GTK theme published over XSETTINGS (as Xfce and MATE publish it; dark by name or
// by its own colours) or a dark application palette makes it dark, and a high-contrast one asks for
// increased contrast. Emits `changed` when any of them changes.
class LiveAppearance : public Appearance {
    Q_OBJECT
public:
    explicit LiveAppearance(QObject* parent = nullptr);
    ~LiveAppearance() override;

    AppearanceState current() const override { return m_state; }

    // Whether the portal answered at least one of our reads (false when it is not running).
    bool portalAvailable() const { return m_portalAvailable; }

public slots:
    // Reads the portal's settings again: it came, or took this program, after the first reads.
    void readPortalAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void followPortal();
    void readPortal();
    void readFromPortal(const QString& nameSpace, const QString& key);
    void applySetting(const QString& nameSpace, const QString& key, const QVariant& value);
    void recompute();

    // Portal values as last read; absent means "no answer" or "no preference".
    std::optional<ColorScheme> m_portalScheme;
    std::optional<bool> m_portalContrast;
    std::optional<bool> m_gnomeHighContrast;
    std::optional<bool> m_gnomeAnimations;
    std::optional<bool> m_portalReducedMotion;
    bool m_portalAvailable = false;
    XSettingsTheme m_xsettingsTheme;
    AppearanceState m_state;
};

} // namespace gloamer
