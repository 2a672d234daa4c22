#pragma once

#include "panel/ClipCardView.h"
#include "panel/PanelEnvironment.h"
#include "panel/PanelKeyRouter.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <list>

class QInputMethodEvent;
class QKeyEvent;
class QWheelEvent;

namespace gloamer {

class CardPaintCache;
class CardRow;
class ClipboardPanelSurfaceWidget;
class ClipboardViewModel;
class EmptyStateView;
class HeaderBar;
class ImagePreviewOverlay;

// The root view of the clipboard panel: on the panel surface (tinted by the panel-opacity setting),
// the header row above either the card row or, when there is nothing to show, the empty state.
// Built once by the clipboard module with its environment; it lives as long as the panel window.
class ClipboardView : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardView(const PanelEnvironment& environment, QWidget* parent = nullptr);
    ~ClipboardView() override;

    ClipboardViewModel& model() const { return *m_model; }
    HeaderBar* header() const { return m_header; }
    CardRow* row() const { return m_row; }
    EmptyStateView* emptyState() const { return m_emptyState; }
    ClipboardPanelSurfaceWidget* surface() const { return m_surface; }
    CardPaintCache* paintCache() const { return m_cache; }
    ImagePreviewOverlay* preview() const { return m_preview; }

    // What a card's gestures do.
    ClipCardView::Callbacks cardCallbacks(const ClipItem& item, bool isSuggestion);

    // The key monitor: from show to hide, every key press of the application is routed through the
    // panel's key table first; consumed presses go no further.
    void installKeyMonitor();
    void removeKeyMonitor();
    bool hasKeyMonitor() const { return m_keyMonitor; }
    // Routes one key press that `receiver` is about to get; true when the panel used it up.
    bool handleKey(const QKeyEvent& event, QWidget* receiver);
    // The press as the routing table reads it.
    PanelKeyPress keyPress(const QKeyEvent& event, bool inPanel) const;

    // The scroll monitor: scroll gestures over the panel tick detents; the events go on unchanged.
    void installScrollMonitor();
    void removeScrollMonitor();
    void handleScroll(const QWheelEvent& event, QWidget* receiver);

    // Puts the caret of the text field with the keyboard at the end of its text, nothing selected, in
    // `window` or else the active window when it is the panel. Done 20 ms and again 60 ms from now, after
    // the field has taken in text and focus changes still on their way.
    void collapseSearchSelectionToEnd(QWidget* window = nullptr);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateContent();
    // Puts the keyboard on the part the panel's focus names (the search field or the card row), or on
    // the view itself while that part cannot take it.
    void giveKeyboardToFocusedPart();
    // The alerts, menus and popovers open over the panel, cancelled: they go when the panel goes.
    void closeWindowsOverPanel();
    bool isPanelWindow(const QWidget* window) const;
    std::optional<PanelKeyState::SearchEditor> searchEditor(QWidget* window) const;
    static void collapseSelection(QWidget* window);
    // Hands what an input method composed on the cards to the search field, composition still open.
    void composeIntoSearch(QInputMethodEvent& event);

    PanelEnvironment m_env;
    ClipboardViewModel* m_model = nullptr;
    CardPaintCache* m_cache = nullptr;
    ClipboardPanelSurfaceWidget* m_surface = nullptr;
    HeaderBar* m_header = nullptr;
    CardRow* m_row = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    ImagePreviewOverlay* m_preview = nullptr;
    bool m_keyMonitor = false;
    bool m_scrollMonitor = false;
    // A wheel event ignored by a child reaches the filter again on its way to the parents.
    std::pair<const void*, quint64> m_lastWheel{nullptr, 0};
    std::list<ScheduledTask> m_caretSteps;
};

} // namespace gloamer
