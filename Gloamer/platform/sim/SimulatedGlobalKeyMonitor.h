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

    // A key that types, in another application, reported while started.
    void pressTypingKey()
    {
        if (m_running)
            emit typingPressed();
    }

    // A press in another application, reported while someone wants presses.
    void pressKey(const GlobalKeyPress& press)
    {
        if (m_pressesWanted)
            emit keyPressed(press);
    }
    void pressButton(int button)
    {
        if (m_pressesWanted)
            emit buttonPressed(button);
    }

protected:
    bool setPressesWanted(bool wanted) override
    {
        if (wanted && !m_available)
            return false;
        m_pressesWanted = wanted;
        return true;
    }

private:
    bool m_pressesWanted = false;
    bool m_running = false;
    bool m_available = true;
};

} // namespace gloamer
