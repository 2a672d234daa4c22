#pragma once

#include "app/AppEnvironment.h"

#include <QObject>

#include <functional>
#include <memory>

namespace gloamer {

class AppDelegate;

// The application itself: it creates the delegate (which loads the stores), puts the brand mark and
// its menu in the tray, routes reopen requests of later launches to the delegate and then lets the
// delegate finish launching. Main thread only.
class GloamerApp : public QObject {
    Q_OBJECT
public:
    // `quit` ends the application (the menu's "Quit Gloamer"); the objects of `environment` must
    // outlive the application.
    GloamerApp(const AppEnvironment& environment, std::function<void()> quit, QObject* parent = nullptr);
    ~GloamerApp() override;

    void start();
    AppDelegate& delegate() const { return *m_delegate; }

private:
    void updateTrayIcon();

    AppEnvironment m_environment;
    const Platform& m_platform = m_environment.platform;
    std::function<void()> m_quit;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace gloamer
