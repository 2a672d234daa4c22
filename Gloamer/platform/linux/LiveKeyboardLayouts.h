#pragma once

#include "platform/KeyboardLayouts.h"

#include <QAbstractNativeEventFilter>

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace gloamer {

// The layouts of the core keyboard, read through XKB on Qt's own X connection. The key symbols are
// fetched once and again after each keymap change (setxkbmap, a new keyboard), which reaches Qt's
// connection as an XKB event. Without an X11 connection (offscreen, Wayland) every key is unknown.
class LiveKeyboardLayouts final : public KeyboardLayouts, public QAbstractNativeEventFilter {
public:
    LiveKeyboardLayouts();
    ~LiveKeyboardLayouts() override;
    LiveKeyboardLayouts(const LiveKeyboardLayouts&) = delete;
    LiveKeyboardLayouts& operator=(const LiveKeyboardLayouts&) = delete;

    std::vector<std::uint32_t> unshiftedKeysyms(std::uint32_t xKeycode) const override;
    std::uint32_t activeGroup() const override;
    std::string keyName(std::uint32_t xKeycode) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    _XkbDesc* keymap() const;
    void dropKeymap() const;

    Display* m_display = nullptr;
    int m_xkbEventBase = -1;
    mutable _XkbDesc* m_keymap = nullptr;
};

} // namespace gloamer
