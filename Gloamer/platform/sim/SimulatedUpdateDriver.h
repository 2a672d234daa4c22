#pragma once

#include "platform/UpdateDriver.h"

namespace gloamer {

// An update driver scripted by a test: its answers and settings are set by hand, and it announces a
// reminder or a downloaded update when told to.
class SimulatedUpdateDriver final : public UpdateDriver {
public:
    bool canCheckForUpdates() const override { return m_canCheck; }
    bool automaticallyChecksForUpdates() const override { return m_checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { m_checks = on; }
    bool automaticallyDownloadsUpdates() const override { return m_downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { m_downloads = on; }
    void start() override { ++m_starts; }
    void checkForUpdates() override { ++checks_requested_; }
    void setEvents(Events events) override { m_events = std::move(events); }

    void setCanCheckForUpdates(bool can) { m_canCheck = can; }
    int starts() const { return m_starts; }
    int checksRequested() const { return checks_requested_; }

    void announceReminder(UpdateReminder reminder)
    {
        if (m_events.onReminder)
            m_events.onReminder(reminder);
    }
    void announceUpdateReady(std::function<void()> install)
    {
        if (m_events.onUpdateReady)
            m_events.onUpdateReady(std::move(install));
    }

private:
    Events m_events;
    bool m_canCheck = true;
    bool m_checks = true;
    bool m_downloads = false;
    int m_starts = 0;
    int checks_requested_ = 0;
};

} // namespace gloamer
