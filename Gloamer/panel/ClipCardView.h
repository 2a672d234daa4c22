#pragma once

#include "model/ClipItem.h"
#include "model/SecretVerdict.h"
#include "model/Tag.h"
#include "panel/CardFaceRules.h"
#include "panel/ClipCardFace.h"
#include "design/TextAlert.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QMimeData;

namespace gloamer {

class AppIconProvider;
class Appearance;
class CardPaintCache;
class FontLibrary;
class Scheduler;

// What cards draw with, shared by every card of a row.
struct CardContext {
    Appearance* appearance = nullptr;
    Scheduler* scheduler = nullptr; // the clock of clicks and relative times
    CardPaintCache* cache = nullptr;
    std::function<std::optional<QImage>(const QString&, const QSize&, Qt::AspectRatioMode)> clipImage;
    AppIconProvider* icons = nullptr;
    FontLibrary* fonts = nullptr;
};

// One 188-point card of the panel's row: the face (or, while editing, the editor's place), its fill,
// border, shadow, selection ring and hover lift; clicks, drags, its menu and the "New Tag" alert turn
// into the callbacks its owner gives it. The widget is larger than the card by `margin` on every side
// so the shadow, ring and lift have room; rows overlap neighbouring widgets accordingly.
//
// The card's own state (hovering, the last click, the "New Tag" alert) belongs to one clip: giving a
// recycled widget another clip starts it afresh, so no double click spans two clips, and an open
// "New Tag" alert still tags the clip it was opened for.
class ClipCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double side = 188;
    static constexpr double margin = 24;
    static constexpr double radius = 17;

    struct Input {
        ClipItem item = {};
        bool selected = false;
        bool revealSecrets = false;
        QList<Tag> allTags = {};
        std::optional<ClipCardFace::FolderMark> folder = {};
        bool isEditing = false;
        bool isSuggestion = false;
        std::optional<QString> suggestionFieldName = {};
        QString pasteChord = {};
    };
    struct Callbacks {
        std::function<void()> onActivate;
        std::function<void()> onCopy;
        std::function<void()> onCopyText;
        std::function<void()> onSelect;
        std::function<void()> onDelete;
        std::function<void(const Tag&)> onChipTap;
        std::function<void(const Tag&)> onToggleTag;
        std::function<void(const QString&)> onCreateTag;
        std::function<void()> onBeginEdit;
        // The inline editor's outcome: the text as typed and the trimmed title (nothing when empty).
        std::function<void(const QString&, const std::optional<QString>&)> onCommitEdit;
        std::function<void()> onCancelEdit;
        std::function<void(SecretChoice)> onSecretChoice;
        std::function<void()> onDismissSuggestion; // the suggestion card's dismiss button and menu
        // Tells a screen reader what the card did that nothing else speaks (its menu opened).
        std::function<void(const QString&)> onAnnounce;
    };

    ClipCardView(const CardContext& context, QWidget* parent = nullptr);
    ~ClipCardView() override;

    void setInput(const Input& input, Callbacks callbacks);
    // What a reader is told of the card, briefly and the text first, as its face shows it: the
    // headline, the start of the content, then the source program, the age (as of `now`), the tags
    // and the folder.
    static QString spokenName(const Input& input, const QDateTime& now);
    const Input& input() const { return m_input; }
    QUuid clipID() const { return m_input.item.id; }

    bool isHovering() const { return m_hovering; }
    bool isLifted() const { return m_input.selected || m_input.isEditing; }
    // Points the card stands above its resting place: 3 lifted, 2 hovered (animated), else 0.
    double lift() const { return m_lift; }
    const CardFaceRules::TapState& tapState() const { return m_tapState; }
    TextAlert* newTagAlert() const { return m_newTagAlert; }

    // The face as drawn now.
    ClipCardFace face() const;
    // The card's 188-point square in widget coordinates, lift included.
    QRectF cardRect() const;

    // While a masked card's text cross-fades between hidden and shown: how far the new text has come
    // in (1 when no cross-fade runs).
    double revealProgress() const { return m_revealFrom ? m_revealProgress : 1.0; }

    // Entrance transition: 0 invisible, 1 in place; scales from 0.85 unless `fadeOnly`.
    void setTransition(double progress, bool fadeOnly);
    double transitionProgress() const { return m_transition; }

    // Builds the card's context menu (the row shows it for the Menu key, the card for a secondary
    // click).
    QMenu* buildMenu(QWidget* parent);
    void openMenu(const QPoint& globalPos);
    void openNewTagAlert();
    // What a drag of the card carries: the image or the text for any application, then the clip's id.
    QMimeData* dragData() const;

    // Pointer input, dispatched by the row (cards overlap their neighbours' margins, so the row decides
    // which card's rounded square is under the pointer). Points are in widget coordinates.
    bool hitsCard(const QPointF& pos) const;
    void setHovering(bool hovering);
    void press(const QPointF& pos);
    void dragTo(const QPointF& pos);
    void release(const QPointF& pos);
    // One click at `pos`: a button of the face, or a select / activate by the double-click rule.
    void click(const QPointF& pos);
    // Tracks which hover button of the face is under the pointer.
    void pointerAt(const QPointF& pos);
    // The help shown for the painted button under `pos` (widget coordinates), or nothing.
    std::optional<QString> toolTipAt(const QPointF& pos) const;

    // On the selected card a press-drag over a masked, number or e-mail line selects its text (and does
    // not drag the clip); Ctrl+C in the row copies it.
    const std::optional<std::pair<int, int>>& textSelection() const { return m_textSelection; }
    QString selectedText() const;
    bool copySelectedText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resetViewState();
    // Shows the child widgets that stand for painted controls where the face draws them now.
    void syncSpokenControls();
    // The card's fill, face (none while editing), border and, lifted, its ring, as one pixmap reaching
    // `bodyOutset` beyond the card on every side; the key names everything it shows.
    static constexpr double bodyOutset = 5;
    QString bodyCacheKey(const ClipCardFace* face) const;
    QPixmap renderBody(
        const ClipCardFace* face, const AppearanceState& appearance, ClipCardFace::Hot hot, qreal ratio) const;
    // The fill, face, border and ring as drawn now, from the cache when it holds them.
    QPixmap body(const AppearanceState& appearance, qreal ratio) const;
    void startDrag();
    AppearanceState appearance() const;

    CardContext m_context;
    Input m_input;
    Callbacks m_callbacks;
    bool m_hovering = false;
    CardFaceRules::TapState m_tapState;
    QPointer<TextAlert> m_newTagAlert;
    QString m_newTagName;
    double m_lift = 0;
    QVariantAnimation m_liftAnimation;
    double m_transition = 1;
    bool m_fadeOnly = false;
    // The body as it was before secrets were shown or hidden, fading out under the new one.
    std::optional<QPixmap> m_revealFrom;
    QVariantAnimation m_revealAnimation;
    double m_revealProgress = 1;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    ClipCardFace::Hot m_hot;
    std::optional<int> m_selectionAnchor;
    std::optional<std::pair<int, int>> m_textSelection;
    QAbstractButton* m_notSecretButton = nullptr;
    QAbstractButton* m_dismissButton = nullptr;
};

} // namespace gloamer
