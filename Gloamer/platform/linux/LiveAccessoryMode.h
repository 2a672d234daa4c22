#pragma once

#include "platform/AccessoryMode.h"

#include <memory>

namespace gloamer {

// No taskbar or pager entry for any top-level window (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, set
// on each window just before it is mapped, since window managers drop the state of a hidden window),
// and no quit when the last window closes.
class LiveAccessoryMode : public AccessoryMode {
public:
    LiveAccessoryMode();
    ~LiveAccessoryMode() override;

    void enter() override;
    bool isAccessory() const override { return m_filter != nullptr; }

private:
    class ShowFilter;
    std::unique_ptr<ShowFilter> m_filter;
};

} // namespace gloamer
