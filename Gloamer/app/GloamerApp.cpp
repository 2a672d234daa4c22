#include "app/GloamerApp.h"

#include "app/AppDelegate.h"
#include "app/TrayMenu.h"
#include "design/AppFont.h"
#include "design/GloamerMark.h"
#include "platform/Appearance.h"
#include "platform/SingleInstance.h"
#include "platform/TrayIcon.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QTimer>

namespace gloamer {

GloamerApp::GloamerApp(const AppEnvironment& environment, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_environment(environment), m_quit(std::move(quit))
{
}

GloamerApp::~GloamerApp() = default;

void GloamerApp::start()
{
    TrayIcon* tray = m_platform.tray;
    // The icon and the hot keys come up while the history still decodes on its own threads; it
    // shows once the event loop runs, after the launch.
    if (tray) {
        updateTrayIcon();
        tray->setToolTip(QStringLiteral("Gloamer"));
    }
    // The faces the panel's first frame draws with are loaded on the first turn of the event loop (a
    // face's file is read on its first text), while the history may still decode; otherwise the
    // first window does it.
    QTimer::singleShot(0, this, [this] {
        FontLibrary& fonts = m_environment.fonts;
        const QString sample = QStringLiteral("Gloamer 0123");
        for (FontWeight weight : {FontWeight::regular, FontWeight::medium, FontWeight::semibold})
            QFontMetricsF(fonts.ui(13, weight)).horizontalAdvance(sample);
        QFontMetricsF(fonts.mono(12, FontWeight::regular)).horizontalAdvance(sample);
    });
    m_delegate = std::make_unique<AppDelegate>(m_environment);

    if (tray) {
        if (m_platform.appearance)
            connect(m_platform.appearance, &Appearance::changed, this, [this] { updateTrayIcon(); });
        auto quit = m_quit;
        QPointer<AppDelegate> delegate(m_delegate.get());
        tray->setMenuProvider([quit, delegate] {
            return TrayMenu::entries(delegate && delegate->isLaunched() ? delegate.data() : nullptr, quit);
        });
        tray->show();
    }
    if (SingleInstance* instance = m_platform.singleInstance) {
        AppDelegate* delegate = m_delegate.get();
        connect(instance, &SingleInstance::reopenRequested, this,
            [delegate] { delegate->applicationShouldHandleReopen(); });
    }
    m_delegate->launch();
}

void GloamerApp::updateTrayIcon()
{
    // Linux trays do not tint a template image, so the mark is drawn for the desktop's scheme, ringed so
    // that it also shows on a panel of the other kind.
    const ColorScheme scheme = m_platform.appearance ? m_platform.appearance->current().colorScheme : ColorScheme::dark;
    m_platform.tray->setIcon(GloamerMark::trayIcon(scheme));
}

} // namespace gloamer
