// Loaded into the program under test (LD_PRELOAD): notes each time it hands the memory its allocator
// keeps free back to the system, from when to when (wall clock, seconds), in GLOAMER_TEST_TRIM_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" int malloc_trim(size_t pad)
{
    using Trim = int (*)(size_t);
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    timespec began{};
    clock_gettime(CLOCK_REALTIME, &began);
    const int result = next ? next(pad) : 0;
    timespec ended{};
    clock_gettime(CLOCK_REALTIME, &ended);
    if (const char* path = std::getenv("GLOAMER_TEST_TRIM_LOG")) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[96];
            const int length = std::snprintf(line, sizeof line, "%lld.%06ld %lld.%06ld\n", (long long)began.tv_sec,
                began.tv_nsec / 1000, (long long)ended.tv_sec, ended.tv_nsec / 1000);
            [[maybe_unused]] const auto written = write(fd, line, std::size_t(length));
            close(fd);
        }
    }
    return result;
}
