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

    ClipboardViewModel& model() const { return *model_; }
    HeaderBar* header() const { return header_; }
    CardRow* row() const { return row_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    ClipboardPanelSurfaceWidget* surface() const { return surface_; }
    CardPaintCache* paintCache() const { return cache_; }

    // What a card's gestures do.
    ClipCardView::Callbacks cardCallbacks(const ClipItem& item, bool isSuggestion);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateContent();

    PanelEnvironment env_;
    ClipboardViewModel* model_ = nullptr;
    CardPaintCache* cache_ = nullptr;
    ClipboardPanelSurfaceWidget* surface_ = nullptr;
    HeaderBar* header_ = nullptr;
    CardRow* row_ = nullptr;
    EmptyStateView* emptyState_ = nullptr;
};

} // namespace gloamer
