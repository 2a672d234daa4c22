#pragma once

#include "design/PanelWindow.h"

namespace gloamer {

// The floating strip that hosts the clipboard history: frameless, above other windows, focusable.
// When keyboard focus leaves the application it asks its owner to hide it (`onCancel`), checked one
// turn of the event loop later so that focus moving to another of the application's windows (a
// popup, an alert) keeps it.
class ClipboardPanel : public PanelWindow {
    Q_OBJECT
public:
    explicit ClipboardPanel(QWidget* parent = nullptr);

    // True while this panel or any other window of the application holds keyboard focus.
    bool appHoldsKey() const;

    // After the tag picker closed: a click inside the application gives the panel focus back; a click
    // elsewhere asks the owner to hide it; nothing when a window of the application holds focus.
    void regainKeyAfterPickerClosed(bool closedFromInside);

protected:
    void changeEvent(QEvent* event) override;

private:
    void checkFocusLater();
    void checkOnScreenLater();
};

} // namespace gloamer
