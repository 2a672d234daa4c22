#pragma once

#include "panel/HeaderContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace gloamer {

// A small window beside a control of the panel, holding one content widget. It is a frameless tool
// window transient for the panel and grabs neither the pointer nor the keyboard (a popup would: a click
// on another program would then only close it, never reach that program, and the keyboard would stay
// here). It is activated when it opens and closes when it loses activation (a click elsewhere moved the
// keyboard), on Escape, or when its owner closes it; `closed` says which. Closed by Escape or its
// owner, it gives the keyboard back to its window.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Placement { above, below };
    enum class CloseReason { escape, lostActivation, owner };
    static constexpr double cornerRadius = 12;
    static constexpr double gap = 6;

    // `owner` is a widget of the window the popover belongs to. The popover takes `content`.
    Popover(QWidget* content, QWidget* owner, const HeaderContext& context);
    ~Popover() override;

    QWidget* content() const { return m_content; }
    bool isOpen() const { return m_open; }

    // Opens beside `anchor` (a rectangle in global coordinates), centred on it and kept on its screen,
    // and takes the keyboard.
    void present(const QRect& anchor, Placement placement);
    // Where it would open, for a content of its current size.
    QRect frameFor(const QRect& anchor, Placement placement) const;
    void dismiss(CloseReason reason);

    // How an opening popover takes the keyboard; set once by the application (its window presenter's),
    // which gives it as of the person's last input to the window it opens from, so that a click on
    // another program made before a slow popover came up keeps the keyboard there. Unset, the window
    // manager is asked.
    using KeyboardTaker = std::function<void(QWidget& popover, const QWidget& openedFrom)>;
    static void setKeyboardTaker(KeyboardTaker taker);

signals:
    void closed(Popover::CloseReason reason);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HeaderContext m_context;
    QPointer<QWidget> m_content;
    QRect m_anchor;
    Placement m_placement = Placement::above;
    bool m_open = false;
    bool m_wasActive = false;
};

} // namespace gloamer
