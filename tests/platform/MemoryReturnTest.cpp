#include "platform/MemoryReturn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

using namespace gloamer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::mutex returnsLock;
std::condition_variable returned;
std::optional<Clock::time_point> lastReturn;

// When the program handed its free memory back, if it did before `bound` ran out.
std::optional<Clock::time_point> nextReturn(Clock::duration bound)
{
    std::unique_lock lock(returnsLock);
    returned.wait_for(lock, bound, [] { return lastReturn.has_value(); });
    return std::exchange(lastReturn, std::nullopt);
}

} // namespace

// The program's own calls land here (the executable's definition comes first), and go on to the allocator.
extern "C" int malloc_trim(size_t pad)
{
    using Trim = int (*)(size_t);
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    const int result = next ? next(pad) : 0;
    {
        std::lock_guard lock(returnsLock);
        lastReturn = Clock::now();
    }
    returned.notify_all();
    return result;
}

// A reading thread held up on its way to a copy (waiting on an allocator arena) records no notice:
// the clipboard is not quiet, and a return then would hold it up further while copies come and go.
TEST(MemoryReturn, WaitsForTheReaderToBeBackInItsWaitAndQuietAfter)
{
    MemoryReturn::readerAway();
    MemoryReturn::soon();
    // No notice all that time, which the clipboard's quiet alone would take for the end of the copies.
    EXPECT_FALSE(nextReturn(MemoryReturn::quietFor * 5 / 2)) << "memory returned while the reader was away";

    const auto parked = Clock::now();
    MemoryReturn::readerParked();
    const auto done = nextReturn(MemoryReturn::quietFor * 10);
    ASSERT_TRUE(done) << "no return once the reader was back";
    EXPECT_GE(*done - parked, MemoryReturn::quietFor);
}
