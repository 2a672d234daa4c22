#pragma once

#include "platform/ScreenCapture.h"

namespace gloamer {

// A capture the test finishes by hand.
class SimulatedScreenCapture final : public ScreenCapture {
public:
    void selectRegion(Done done) override
    {
        ++m_started;
        m_pending = std::move(done);
    }
    bool isSelecting() const { return static_cast<bool>(m_pending); }
    int started() const { return m_started; }
    void finish(std::optional<QImage> image)
    {
        if (auto done = std::exchange(m_pending, nullptr))
            done(std::move(image));
    }

private:
    Done m_pending;
    int m_started = 0;
};

} // namespace gloamer
