#pragma once

#include "panel/ClipCardView.h"
#include "panel/ClipboardViewModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace gloamer {

// The horizontally scrolling row of clip cards, with the suggestion card and a divider in front.
// Only the cards in view, plus `overscan` cards on each side, have widgets; widgets leaving that range
// are kept and handed to the cards entering it. The row hit-tests the cards' rounded squares and hands
// them the pointer. It takes the keyboard while the view's focus is the grid, scrolls a newly
// selected clip to its centre, and lets a vertical wheel scroll it sideways.
class InlineCardEditor;

class CardRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 228;
    static constexpr double padding = 14;
    static constexpr double spacing = 12;
    static constexpr double dividerHeight = 124.08;
    static constexpr int overscan = 2;

    using CallbacksFor = std::function<ClipCardView::Callbacks(const ClipItem& item, bool isSuggestion)>;

    CardRow(ClipboardViewModel& model, const CardContext& context, QWidget* parent = nullptr);
    ~CardRow() override;

    void setCallbacksFor(CallbacksFor callbacksFor);

    double scrollOffset() const { return m_offset; }
    void setScrollOffset(double offset);
    double maxScrollOffset() const;
    // The offset a scroll to the selection is heading for (the current one when none runs).
    double targetScrollOffset() const;
    bool isScrollAnimating() const { return m_scrollAnimation.state() == QAbstractAnimation::Running; }
    // The left edge of a clip's card in row content coordinates, or nothing when it is not shown.
    std::optional<double> cardLeft(const QUuid& clipID) const;
    std::optional<double> dividerLeft() const;

    // Widgets that currently show a card (the suggestion card included).
    QList<ClipCardView*> liveCards() const;
    ClipCardView* cardFor(const QUuid& clipID) const;
    ClipCardView* suggestionCard() const { return m_suggestionCard; }
    // The editor over the card being edited, or null.
    InlineCardEditor* editor() const;
    int widgetCount() const; // live and spare

    void scrollToCentre(const QUuid& clipID);
    // Builds the row again from the model (the view calls it on every change the row shows).
    void refresh();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double clipsLeft() const;
    double contentWidth() const;
    ClipCardView::Input inputFor(const ClipItem& item) const;
    // `refreshInputs`: every shown card takes its inputs again; otherwise only cards that enter.
    void layoutCards(bool refreshInputs);
    void placeCard(ClipCardView* card, double left);
    ClipCardView* takeSpare();
    ClipCardView* cardAt(const QPointF& pos) const;
    void setHovered(ClipCardView* card);
    void animateEntrances(const ClipboardViewModel::RowAnimationKey& key);
    void followFocus();
    bool reduceMotion() const;
    // Opens, updates or removes the editor to match the model; a removed editor commits unless it
    // already reported.
    void syncEditor();
    void placeEditor();

    ClipboardViewModel& m_model;
    CardContext m_context;
    CallbacksFor m_callbacksFor;
    double m_offset = 0;
    // The clip a scroll while hidden centred, to centre again at the width the row shows with.
    std::optional<QUuid> m_centreWhenShown;
    QVariantAnimation m_scrollAnimation;
    QHash<QUuid, ClipCardView*> m_live;
    QList<ClipCardView*> m_spare;
    ClipCardView* m_suggestionCard = nullptr;
    QPointer<ClipCardView> m_hovered;
    QPointer<ClipCardView> m_pressed;
    ClipboardViewModel::RowAnimationKey m_lastKey;
    QList<QPointer<QVariantAnimation>> m_entrances;
    QPointer<InlineCardEditor> m_editor;
    // The row takes the keyboard from a closing editor without telling the model.
    bool m_quietFocus = false;
};

} // namespace gloamer
