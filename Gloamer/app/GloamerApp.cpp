#include "app/GloamerApp.h"

#include "app/AppDelegate.h"
#include "app/TrayMenu.h"
#include "design/GloamerMark.h"
#include "platform/Appearance.h"
#include "platform/SingleInstance.h"
#include "platform/TrayIcon.h"

#include <QPointer>

namespace gloamer {

GloamerApp::GloamerApp(const AppEnvironment& environment, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , environment_(environment)
    , quit_(std::move(quit))
{
}

GloamerApp::~GloamerApp() = default;

void GloamerApp::start()
{
    delegate_ = std::make_unique<AppDelegate>(environment_);

    if (TrayIcon* tray = platform_.tray) {
        updateTrayIcon();
        if (platform_.appearance)
            connect(platform_.appearance, &Appearance::changed, this, [this] { updateTrayIcon(); });
        tray->setToolTip(QStringLiteral("Gloamer"));
        auto quit = quit_;
        QPointer<AppDelegate> delegate(delegate_.get());
        tray->setMenuProvider([quit, delegate] {
            return TrayMenu::entries(delegate && delegate->isLaunched() ? delegate.data() : nullptr, quit);
        });
        tray->show();
    }
    if (SingleInstance* instance = platform_.singleInstance) {
        AppDelegate* delegate = delegate_.get();
        connect(instance, &SingleInstance::reopenRequested, this,
                [delegate] { delegate->applicationShouldHandleReopen(); });
    }
    delegate_->launch();
}

void GloamerApp::updateTrayIcon()
{
    // Linux trays do not tint a template image, so the mark is drawn for the desktop's scheme.
    const ColorScheme scheme = platform_.appearance ? platform_.appearance->current().colorScheme : ColorScheme::dark;
    platform_.tray->setIcon(GloamerMark::trayIcon(scheme));
}

} // namespace gloamer
