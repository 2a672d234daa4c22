#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace gloamer {

// Lets the user drag out a region of the screen under the pointer. The screen is frozen as it was when
// the capture started; Escape cancels. Asynchronous, main thread: `done` gets the region in device
// pixels, or nothing when the user cancelled or nothing could be grabbed. The caller hides its own
// windows first; the capture waits for them to leave the screen.
class ScreenCapture {
public:
    using Done = std::function<void(std::optional<QImage>)>;
    virtual ~ScreenCapture() = default;
    virtual void selectRegion(Done done) = 0;
};

} // namespace gloamer
