#pragma once

#include "platform/Compositor.h"

#include <QAbstractNativeEventFilter>

typedef struct _XDisplay Display;

namespace gloamer {

// The compositing manager of the default screen: the owner of its _NET_WM_CM_S<n> selection, followed
// through XFixes selection notices on Qt's own X connection, and input shapes through XFixes regions.
// Without an X11 connection (offscreen, Wayland) nothing composites and input shapes are ignored.
class LiveCompositor final : public Compositor, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit LiveCompositor(QObject* parent = nullptr);
    ~LiveCompositor() override;

    bool isCompositing() const override { return m_compositing; }
    void setInputShape(QWidget& window, const QRegion& region) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void setCompositing(bool compositing);

    Display* m_display = nullptr;
    unsigned long m_selection = 0;
    int m_xfixesEventBase = -1;
    bool m_compositing = false;
};

} // namespace gloamer
