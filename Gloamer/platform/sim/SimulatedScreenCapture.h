#pragma once

#include "platform/ScreenCapture.h"

namespace gloamer {

// A capture the test finishes by hand.
class SimulatedScreenCapture final : public ScreenCapture {
public:
    void selectRegion(Done done) override
    {
        ++started_;
        pending_ = std::move(done);
    }
    bool isSelecting() const { return static_cast<bool>(pending_); }
    int started() const { return started_; }
    void finish(std::optional<QImage> image)
    {
        if (auto done = std::exchange(pending_, nullptr))
            done(std::move(image));
    }

private:
    Done pending_;
    int started_ = 0;
};

} // namespace gloamer
