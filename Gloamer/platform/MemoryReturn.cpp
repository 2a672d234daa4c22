#include "platform/MemoryReturn.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gloamer::MemoryReturn {

namespace {

using Clock = std::chrono::steady_clock;

class Returner {
public:
    ~Returner()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void ask()
    {
        {
            std::lock_guard lock(m_lock);
            m_asked = true;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    void busy() { m_lastBusy.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    void away() { m_away.fetch_add(1, std::memory_order_acq_rel); }
    void parked()
    {
        busy();
        m_away.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    Clock::time_point lastBusy() const
    {
        return Clock::time_point(Clock::duration(m_lastBusy.load(std::memory_order_relaxed)));
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "memory-return");
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_asked; });
            if (m_stopping)
                return;
            // Checked again after each wait: the clipboard may have been busy meanwhile. A reader away
            // from its wait marks the clipboard busy once it is back.
            if (m_away.load(std::memory_order_acquire) > 0) {
                m_wake.wait_for(lock, quietFor, [this] { return m_stopping; });
                continue;
            }
            const auto quietFrom = lastBusy() + quietFor;
            if (Clock::now() < quietFrom) {
                m_wake.wait_until(lock, quietFrom, [this] { return m_stopping; });
                continue;
            }
            m_asked = false;
            lock.unlock();
            ::malloc_trim(0);
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_asked = false;
    bool m_stopping = false;
    std::atomic<Clock::rep> m_lastBusy{Clock::time_point{}.time_since_epoch().count()};
    std::atomic<int> m_away{0};
};

Returner& returner()
{
    static Returner instance;
    return instance;
}

} // namespace

void soon()
{
    returner().ask();
}

void clipboardBusy()
{
    returner().busy();
}

void readerAway()
{
    returner().away();
}

void readerParked()
{
    returner().parked();
}

} // namespace gloamer::MemoryReturn
