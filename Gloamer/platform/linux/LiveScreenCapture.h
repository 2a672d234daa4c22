#pragma once

#include "platform/ScreenCapture.h"

#include <QPointer>

namespace gloamer {

class CaptureOverlay;

// Grabs the X screen under the pointer once the windows the caller hid are gone from it, and shows the
// frozen picture full screen for the user to drag a region over.
class LiveScreenCapture final : public ScreenCapture {
public:
    LiveScreenCapture();
    ~LiveScreenCapture() override;
    void selectRegion(Done done) override;

private:
    QPointer<CaptureOverlay> m_overlay;
};

} // namespace gloamer
