#pragma once

#include "platform/GlobalKeyMonitor.h"

namespace gloamer {

// Reports the paste presses a test makes, while started.
class SimulatedGlobalKeyMonitor final : public GlobalKeyMonitor {
    Q_OBJECT
public:
    using GlobalKeyMonitor::GlobalKeyMonitor;

    bool start() override
    {
        m_running = m_available;
        return m_running;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    void setAvailable(bool available) { m_available = available; }
    void pressPaste(const PasteKeyPress& press = {})
    {
        if (m_running)
            emit pastePressed(press);
    }

private:
    bool m_running = false;
    bool m_available = true;
};

} // namespace gloamer
