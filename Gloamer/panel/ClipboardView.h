#pragma once

#include "panel/ClipCardView.h"
#include "panel/PanelEnvironment.h"

#include <QWidget>

namespace gloamer {

class CardPaintCache;
class CardRow;
class ClipboardPanelSurfaceWidget;
class ClipboardViewModel;
class EmptyStateView;
class HeaderBar;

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

    // What a card's gestures do.
    ClipCardView::Callbacks cardCallbacks(const ClipItem& item, bool isSuggestion);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateContent();

    PanelEnvironment m_env;
    ClipboardViewModel* m_model = nullptr;
    CardPaintCache* m_cache = nullptr;
    ClipboardPanelSurfaceWidget* m_surface = nullptr;
    HeaderBar* m_header = nullptr;
    CardRow* m_row = nullptr;
    EmptyStateView* m_emptyState = nullptr;
};

} // namespace gloamer
