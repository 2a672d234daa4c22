#pragma once

#include "platform/Scheduler.h"

namespace gloamer {

class ApplicationDirectory;
class SettingsStore;

// Keeps the ignored list in step with the password managers installed: read from the desktop entries
// once the launch is through, and again whenever the applications folders change, so that a manager
// installed while the program runs (days on a desktop that is never logged out) is ignored from its
// first window. Main thread only.
class PasswordManagerWatch {
public:
    PasswordManagerWatch(const ApplicationDirectory& directory, SettingsStore& settings, Scheduler& scheduler);
    ~PasswordManagerWatch();
    PasswordManagerWatch(const PasswordManagerWatch&) = delete;
    PasswordManagerWatch& operator=(const PasswordManagerWatch&) = delete;

    // A package writes its files one by one: the folders are read once they have been still this long.
    static constexpr Scheduler::Duration settleTime{500};

private:
    void readEntries();

    const ApplicationDirectory& m_directory;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    ScheduledTask m_pending;
};

} // namespace gloamer
