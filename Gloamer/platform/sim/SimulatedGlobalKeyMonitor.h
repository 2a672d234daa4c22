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
        running_ = available_;
        return running_;
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

    void setAvailable(bool available) { available_ = available; }
    void pressPaste(const PasteKeyPress& press = {})
    {
        if (running_)
            emit pastePressed(press);
    }

private:
    bool running_ = false;
    bool available_ = true;
};

}  // namespace gloamer
