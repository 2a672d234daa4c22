#pragma once

#include <functional>

#include "design/PanelWindow.h"

namespace gloamer {

// The Fill All window: a floating panel that takes the keyboard while its preview accepts keys and
// gives it up for the fill. Keys reach `keyHandler` first (the preview's keys); what it leaves goes on
// to the panel (Escape cancels). Losing focus is reported through `onFocusLost`.
class FillAllPanel : public PanelWindow {
    Q_OBJECT
public:
    explicit FillAllPanel(QWidget* parent = nullptr);

    bool acceptsKey() const { return m_acceptsKey; }
    // Whether the window may take focus; changing it while shown needs a hide and show to reach the
    // window manager, which the owner does.
    void setAcceptsKey(bool accepts);
    bool dismissesOnFocusLoss = true;

    std::function<bool(QKeyEvent*)> keyHandler; // true: consumed
    std::function<void()> onFocusLost;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_acceptsKey = true;
};

} // namespace gloamer
