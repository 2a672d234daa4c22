#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace gloamer {

// What the application's two panels share: a frameless top-level window that takes keyboard focus,
// never shows in the taskbar by itself (the accessory mode takes care of that), shows on every desktop,
// hosts one content widget masked to 24-point continuous corners, and reports Escape to its owner
// through `onCancel`.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 24.0;

    ~PanelWindow() override;

    // Set by the owner; called on Escape (and, for the clipboard panel, when focus leaves the
    // application). Main thread.
    std::function<void()> onCancel;

    // Hosts `content` edge to edge (the panel takes ownership) and masks it to the rounded corners.
    void setContent(QWidget* content);
    // From the next `setContent` on, hosts the content in a scroll area: a window made smaller than its
    // content, to fit a small screen, then scrolls the content instead of squeezing it.
    void setScrollsContent(bool scrolls) { m_scrollsContent = scrolls; }
    QScrollArea* scroller() const { return m_scroller; }
    QWidget* content() const { return m_content; }
    // Hands the content to the caller (unparented and hidden; nothing when there is none) and leaves
    // the window empty: an owner that shows the panel again keeps its native window and gives it new
    // content.
    QWidget* takeContent();

    // Masks a widget to the panel's rounded shape and keeps the mask in step with its size. On a
    // top-level window the mask is the window's shape, so the corners are see-through on any X server,
    // with or without a compositor.
    static void applyPanelMask(QWidget& widget, double radius = cornerRadius);
    // Sets a widget's mask; on a top-level window also when only the scale of its screen changed, which
    // the X shape, in device pixels, has to follow.
    static void setShape(QWidget& widget, const QRegion& region);

    // A panel starts without a window shadow; its owner turns one on once it has given the panel its
    // content, before the panel is first shown (the window manager or compositor draws it).
    void setHasShadow(bool on);
    bool hasShadow() const { return !windowFlags().testFlag(Qt::NoDropShadowWindowHint); }

protected:
    PanelWindow(Qt::WindowFlags flags, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;

    void cancel();

private:
    QPointer<QWidget> m_content;
    bool m_scrollsContent = false;
    QScrollArea* m_scroller = nullptr; // a child of the window
};

} // namespace gloamer
