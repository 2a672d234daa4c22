#include "platform/linux/LiveAppearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

namespace gloamer {

namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";

const QString kAppearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterfaceNs = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeA11yNs = QStringLiteral("org.gnome.desktop.a11y.interface");

// Read() of the first Settings version wraps the value in one variant more than the signal does.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool paletteIsDark()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // A dark desktop theme gives a window colour darker than its text colour.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace

LiveAppearance::LiveAppearance(QObject* parent) : Appearance(parent)
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
    connect(&m_xsettingsTheme, &XSettingsTheme::themeNameChanged, this, &LiveAppearance::recompute);
    // Reaching the session bus at all blocks on its connection: not before the event loop turns. Until
    // the portal answers, the palette decides anyway.
    QTimer::singleShot(0, this, &LiveAppearance::followPortal);
    recompute();
}

LiveAppearance::~LiveAppearance() = default;

void LiveAppearance::followPortal()
{
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot's argument types are looked up by name, so QDBusVariant must be known to the meta
        // type system before the first connection, or the signal is silently never delivered.
        qRegisterMetaType<QDBusVariant>();
        // No sender named: a hook on a well-known name makes Qt look its owner up with a blocking call.
        // Only the portal sends this signal on its path.
        bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        // Asked asynchronously so a slow or absent portal never holds up start-up; until it answers
        // the palette decides.
        readPortal();
    }
}

void LiveAppearance::readPortalAgain()
{
    if (QDBusConnection::sessionBus().isConnected())
        readPortal();
}

void LiveAppearance::readPortal()
{
    readFromPortal(kAppearanceNs, QStringLiteral("color-scheme"));
    readFromPortal(kAppearanceNs, QStringLiteral("contrast"));
    readFromPortal(kAppearanceNs, QStringLiteral("reduced-motion"));
    readFromPortal(kGnomeA11yNs, QStringLiteral("high-contrast"));
    readFromPortal(kGnomeInterfaceNs, QStringLiteral("enable-animations"));
}

void LiveAppearance::readFromPortal(const QString& nameSpace, const QString& key)
{
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    message << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            // An unknown key is an answer too: the portal runs, the desktop just has no such setting.
            if (reply.error().name() == QLatin1String("org.freedesktop.portal.Error.NotFound"))
                m_portalAvailable = true;
            return;
        }
        m_portalAvailable = true;
        applySetting(nameSpace, key, unwrap(reply.value().variant()));
    });
}

void LiveAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    applySetting(nameSpace, key, unwrap(value.variant()));
}

void LiveAppearance::applySetting(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (nameSpace == kAppearanceNs && key == QLatin1String("color-scheme")) {
        // 0 no preference, 1 prefer dark, 2 prefer light.
        const uint v = value.toUInt();
        m_portalScheme = v == 1 ? std::optional(ColorScheme::dark)
            : v == 2            ? std::optional(ColorScheme::light)
                                : std::nullopt;
    } else if (nameSpace == kAppearanceNs && key == QLatin1String("contrast")) {
        m_portalContrast = value.toUInt() == 1;
    } else if (nameSpace == kAppearanceNs && key == QLatin1String("reduced-motion")) {
        m_portalReducedMotion = value.toUInt() == 1;
    } else if (nameSpace == kGnomeA11yNs && key == QLatin1String("high-contrast")) {
        m_gnomeHighContrast = value.toBool();
    } else if (nameSpace == kGnomeInterfaceNs && key == QLatin1String("enable-animations")) {
        m_gnomeAnimations = value.toBool();
    } else {
        return;
    }
    recompute();
}

bool LiveAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recompute();
    return Appearance::eventFilter(watched, event);
}

void LiveAppearance::recompute()
{
    AppearanceState next;
    // A desktop theme named or drawn dark counts only towards dark: Plasma keeps a light theme name
    // ("Breeze") under its dark colour scheme and tells the palette instead.
    const bool desktopDark = m_xsettingsTheme.isDark() || paletteIsDark();
    next.colorScheme = m_portalScheme.value_or(desktopDark ? ColorScheme::dark : ColorScheme::light);
    // Xfce and MATE ask for more contrast only by the theme chosen, and tell no portal of it.
    next.increasedContrast
        = m_portalContrast.value_or(false) || m_gnomeHighContrast.value_or(false) || m_xsettingsTheme.isHighContrast();
    next.reduceMotion = m_portalReducedMotion.value_or(false) || !m_gnomeAnimations.value_or(true);
    // Linux desktops publish no reduce-transparency preference; it stays off.
    next.reduceTransparency = false;
    if (next == m_state)
        return;
    m_state = next;
    emit changed(m_state);
}

} // namespace gloamer
