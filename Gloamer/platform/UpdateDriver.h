#pragma once

#include <functional>

namespace gloamer {

enum class UpdateReminder { none, available };

// The software-update machinery an updater drives: its scheduled checks, its settings and its own
// check-and-install interface. Main thread only. Gloamer's builds get their updates from the package
// manager, so only the simulated driver exists; the update logic around it is what the program keeps.
class UpdateDriver {
public:
    // Calls from the driver into the updater: the reminder to show, and a downloaded update ready to be
    // installed by the given operation (which installs at once and relaunches).
    struct Events {
        std::function<void(UpdateReminder)> onReminder;
        std::function<void(std::function<void()> install)> onUpdateReady;
    };

    virtual ~UpdateDriver() = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual void start() = 0;
    // A check the user asked for, with the driver's own progress and result interface.
    virtual void checkForUpdates() = 0;

    virtual void setEvents(Events events) = 0;
};

} // namespace gloamer
