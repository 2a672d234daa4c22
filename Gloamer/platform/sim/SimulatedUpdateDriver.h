#pragma once

#include "platform/UpdateDriver.h"

namespace gloamer {

// An update driver scripted by a test: its answers and settings are set by hand, and it announces a
// reminder or a downloaded update when told to.
class SimulatedUpdateDriver final : public UpdateDriver {
public:
    bool canCheckForUpdates() const override { return canCheck_; }
    bool automaticallyChecksForUpdates() const override { return checks_; }
    void setAutomaticallyChecksForUpdates(bool on) override { checks_ = on; }
    bool automaticallyDownloadsUpdates() const override { return downloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads_ = on; }
    void start() override { ++starts_; }
    void checkForUpdates() override { ++checks_requested_; }
    void setEvents(Events events) override { events_ = std::move(events); }

    void setCanCheckForUpdates(bool can) { canCheck_ = can; }
    int starts() const { return starts_; }
    int checksRequested() const { return checks_requested_; }

    void announceReminder(UpdateReminder reminder)
    {
        if (events_.onReminder)
            events_.onReminder(reminder);
    }
    void announceUpdateReady(std::function<void()> install)
    {
        if (events_.onUpdateReady)
            events_.onUpdateReady(std::move(install));
    }

private:
    Events events_;
    bool canCheck_ = true;
    bool checks_ = true;
    bool downloads_ = false;
    int starts_ = 0;
    int checks_requested_ = 0;
};

} // namespace gloamer
