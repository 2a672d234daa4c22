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

    // Text an input method composes or commits while the row holds the keyboard: the start of a search,
    // for the search field to take over with the composition still open.
    std::function<void(QInputMethodEvent& event)> onComposedText;

    double scrollOffset() const { return m_offset; }
    void setScrollOffset(double offset);
    double maxScrollOffset() const;
    // The offset a scroll to the selection is heading for (the current one when none runs).
    double targetScrollOffset() const;
    bool isScrollAnimating() const { return m_scrollAnimation.state() == QAbstractAnimation::Running; }
    // The left edge of a clip's card in row content coordinates, or nothing when it is not shown.
    std::optional<double> cardLeft(const QUuid& clipID) const;
    std::optional<double> dividerLeft() const;

    // What a reader is told the row holds: the cards shown, in their order on screen, each card being
    // edited followed by its editor.
    QList<QWidget*> readerItems() const;
    // Widgets that currently show a card (the suggestion card included).
    QList<ClipCardView*> liveCards() const;
    // Cards whose clip (or suggestion) left the row, shrinking and fading where they stood until their
    // widgets go back to the spares.
    QList<ClipCardView*> leavingCards() const;
    // The divider behind the suggestion card: 1 shown, 0 gone, between while it fades in or out.
    double dividerOpacity() const;
    ClipCardView* cardFor(const QUuid& clipID) const;
    ClipCardView* suggestionCard() const { return m_suggestionCard; }
    // The editor over the card being edited, or null.
    InlineCardEditor* editor() const;
    int widgetCount() const; // live, leaving and spare

    void scrollToCentre(const QUuid& clipID);
    // Builds the row again from the model (the view calls it on every change the row shows).
    void refresh();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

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
    // Before the row is laid out for a new key: cards whose clip is gone start leaving, cards that
    // stay but change place start sliding from where they are drawn now, the divider fades with the
    // suggestion.
    void startTransitions(const ClipboardViewModel::RowAnimationKey& key);
    void leave(ClipCardView* card, double left);
    void recycle(ClipCardView* card);
    // Ends every transition at once (the row hides).
    void finishTransitions();
    // How far a card is drawn from its place while it slides there.
    double slideShift(const QUuid& clipID) const;
    void followFocus();
    // Reports the chosen card focused while the row holds the keyboard, so a reader follows the keys
    // from card to card; `again` announces it even when it was focused already.
    void followCardFocus(bool again);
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
    // The cards of m_live in the order of their clips.
    QList<ClipCardView*> m_inOrder;
    QList<ClipCardView*> m_spare;
    ClipCardView* m_suggestionCard = nullptr;
    QPointer<ClipCardView> m_hovered;
    QPointer<ClipCardView> m_pressed;
    ClipboardViewModel::RowAnimationKey m_lastKey;
    QList<QPointer<QVariantAnimation>> m_entrances;
    struct Leaving {
        ClipCardView* card = nullptr;
        double left = 0; // in the row's content
        QPointer<QVariantAnimation> animation;
    };
    QList<Leaving> m_leaving;
    // Per sliding clip: where it started, relative to its place; it covers the distance as the
    // slide's progress goes from 0 to 1.
    QHash<QUuid, double> m_slideFrom;
    QVariantAnimation m_slideAnimation;
    double m_slideProgress = 1;
    QVariantAnimation m_dividerAnimation;
    double m_dividerOpacity = 1;
    // Where the divider of a suggestion that left is drawn while it fades out.
    std::optional<double> m_dividerLeaving;
    QPointer<InlineCardEditor> m_editor;
    // The row takes the keyboard from a closing editor without telling the model.
    bool m_quietFocus = false;
};

} // namespace gloamer
