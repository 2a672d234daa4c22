#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace gloamer::test {

// Runs `body` with file permissions enforced, so tests of unreadable files and locked folders also
// mean something when the tests run as root (as they do in CI containers). Root ignores permissions
// through two capabilities; Linux keeps capabilities per thread, so `body` runs on a thread of its own
// that drops them from its effective set, and the rest of the process keeps them. Answers false when
// permissions still cannot be enforced (then the caller should skip).
inline bool runWithoutFileOverride(const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return true;
    }
    bool dropped = false;
    std::thread worker([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        body();
    });
    worker.join();
    return dropped;
}

} // namespace gloamer::test
