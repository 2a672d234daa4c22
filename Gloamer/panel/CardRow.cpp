#include "panel/CardRow.h"

#include "design/AccessibleTraits.h"
#include "design/Motion.h"
#include "design/Semantic.h"
#include "panel/CardPaintCache.h"
#include "panel/InlineCardEditor.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace gloamer {

namespace {
constexpr double kPitch = ClipCardView::side + CardRow::spacing;
}

CardRow::CardRow(ClipboardViewModel& model, const CardContext& context, QWidget* parent)
    : QWidget(parent), m_model(model), m_context(context)
{
    setObjectName(QStringLiteral("CardRow"));
    // A click takes the keyboard only by selecting a card; a secondary click, which opens a card's
    // menu, or a press that starts a drag leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
    // The cards shown are its items, in their order; the selected card reads as selected.
    AccessibleTraits::set(
        *this, {.role = QAccessible::List, .selected = {}, .press = {}, .items = [this] { return readerItems(); }});
    setAccessibleName(QStringLiteral("Clips"));
    // Typing on the cards starts a search, and an input method (Japanese, Chinese, Korean) composes what
    // is typed only from a part that takes its events: it sees the first key here, not in the field.
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(rowHeight));
    Motion::apply(Motion::standard, m_scrollAnimation);
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setScrollOffset(value.toDouble()); });
    Motion::apply(Motion::standard, m_slideAnimation);
    m_slideAnimation.setStartValue(0.0);
    m_slideAnimation.setEndValue(1.0);
    connect(&m_slideAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slideProgress = value.toDouble();
        layoutCards(false);
    });
    connect(&m_slideAnimation, &QAbstractAnimation::finished, this, [this] {
        m_slideFrom.clear();
        m_slideProgress = 1;
        layoutCards(false);
    });
    Motion::apply(Motion::standard, m_dividerAnimation);
    connect(&m_dividerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dividerOpacity = value.toDouble();
        update();
    });
    connect(&m_dividerAnimation, &QAbstractAnimation::finished, this, [this] {
        m_dividerLeaving.reset();
        update();
    });

    connect(&m_model, &ClipboardViewModel::selectionChanged, this, [this] {
        refresh();
        if (m_model.selectedID())
            scrollToCentre(*m_model.selectedID());
    });
    connect(&m_model, &ClipboardViewModel::focusChanged, this, [this] {
        followFocus();
        refresh();
    });
    for (auto signal : {&ClipboardViewModel::filteredItemsChanged, &ClipboardViewModel::editingChanged,
             &ClipboardViewModel::inFolderNavChanged, &ClipboardViewModel::tagsChanged,
             &ClipboardViewModel::foldersChanged, &ClipboardViewModel::suggestionChanged})
        connect(&m_model, signal, this, &CardRow::refresh);
    if (SettingsStore* settings = m_model.environment().settings)
        connect(settings, &SettingsStore::revealSecretsChanged, this, &CardRow::refresh);
    if (m_context.cache)
        for (auto signal : {&CardPaintCache::cleared, &CardPaintCache::thumbnailReady})
            connect(m_context.cache, signal, this, [this] {
                for (ClipCardView* card : liveCards())
                    card->update();
                update();
            });
    m_lastKey = m_model.rowAnimationKey();
    refresh();
}

CardRow::~CardRow() = default;

void CardRow::setCallbacksFor(CallbacksFor callbacksFor)
{
    m_callbacksFor = std::move(callbacksFor);
    refresh();
}

bool CardRow::reduceMotion() const
{
    return m_context.appearance && m_context.appearance->reduceMotion();
}

double CardRow::clipsLeft() const
{
    return m_model.suggestion() ? padding + kPitch + 1 + spacing : padding;
}

double CardRow::contentWidth() const
{
    const qsizetype count = m_model.filteredItems().size();
    if (count == 0)
        return m_model.suggestion() ? padding + ClipCardView::side + spacing + 1 + padding : 0;
    return clipsLeft() + count * kPitch - spacing + padding;
}

double CardRow::maxScrollOffset() const
{
    return std::max(0.0, contentWidth() - width());
}

void CardRow::setScrollOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    layoutCards(false);
    update();
}

double CardRow::targetScrollOffset() const
{
    return isScrollAnimating() ? m_scrollAnimation.endValue().toDouble() : m_offset;
}

std::optional<double> CardRow::cardLeft(const QUuid& clipID) const
{
    const QList<ClipItem>& items = m_model.filteredItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].id == clipID)
            return clipsLeft() + i * kPitch;
    return std::nullopt;
}

std::optional<double> CardRow::dividerLeft() const
{
    if (!m_model.suggestion())
        return std::nullopt;
    return padding + kPitch;
}

void CardRow::scrollToCentre(const QUuid& clipID)
{
    const std::optional<double> left = cardLeft(clipID);
    if (!left)
        return;
    const double target = std::clamp(*left + ClipCardView::side / 2 - width() / 2.0, 0.0, maxScrollOffset());
    m_scrollAnimation.stop();
    // Hidden, the row may not have its final width yet: a window is laid out only when first shown.
    // The centring is done again for each width the row takes until it shows.
    m_centreWhenShown = isVisible() ? std::nullopt : std::optional<QUuid>(clipID);
    if (reduceMotion() || !isVisible()) {
        setScrollOffset(target);
        return;
    }
    m_scrollAnimation.setStartValue(m_offset);
    m_scrollAnimation.setEndValue(target);
    m_scrollAnimation.start();
}

ClipCardView::Input CardRow::inputFor(const ClipItem& item) const
{
    const PanelEnvironment& env = m_model.environment();
    ClipCardView::Input input;
    input.item = item;
    input.selected = m_model.gridActive() && m_model.selectedID() == item.id;
    input.revealSecrets = env.settings && env.settings->revealSecrets();
    if (env.tagStore)
        input.allTags = env.tagStore->tags();
    if (env.folderStore)
        if (const std::optional<Folder> folder = env.folderStore->folder(item.id))
            input.folder = ClipCardFace::FolderMark{folder->name, folder->colorHex};
    input.isEditing = m_model.editingID() == item.id;
    return input;
}

void CardRow::refresh()
{
    const ClipboardViewModel::RowAnimationKey key = m_model.rowAnimationKey();
    const bool keyChanged = key != m_lastKey;
    if (keyChanged)
        startTransitions(key);
    setScrollOffset(m_offset); // the content may have shrunk
    layoutCards(true);
    if (keyChanged) {
        animateEntrances(key);
        m_lastKey = key;
    }
    syncEditor();
    update();
}

InlineCardEditor* CardRow::editor() const
{
    return m_editor;
}

void CardRow::syncEditor()
{
    const std::optional<QUuid> wanted = m_model.editingID();
    if (m_editor && (!wanted || m_editor->clipID() != *wanted)) {
        QPointer<InlineCardEditor> closing = m_editor;
        m_editor = nullptr;
        // Hiding the widget with the keyboard would hand the keyboard to the next field in the chain
        // (the search field); the row keeps it, and the model's focus stays as the closer set it.
        if (closing->isAncestorOf(QApplication::focusWidget())) {
            m_quietFocus = true;
            setFocus(Qt::OtherFocusReason);
            m_quietFocus = false;
        }
        closing->finish(); // may change the model and run this again
        if (closing) {
            closing->hide();
            closing->deleteLater();
        }
    }
    const std::optional<QUuid> now = m_model.editingID();
    if (!now)
        return;
    const QList<ClipItem>& items = m_model.filteredItems();
    const auto found
        = std::find_if(items.cbegin(), items.cend(), [&now](const ClipItem& item) { return item.id == *now; });
    if (found == items.cend()) {
        if (m_editor)
            m_editor->hide();
        return;
    }
    const ClipCardView::Callbacks card = m_callbacksFor ? m_callbacksFor(*found, false) : ClipCardView::Callbacks{};
    InlineCardEditor::Callbacks callbacks{card.onToggleTag, card.onCommitEdit, card.onCancelEdit};
    const QList<Tag> tags = m_model.environment().tagStore ? m_model.environment().tagStore->tags() : QList<Tag>();
    if (!m_editor) {
        m_editor = new InlineCardEditor(
            *found, tags, std::move(callbacks), m_context.fonts, m_context.appearance, m_context.scheduler, this);
    } else if (m_editor->clipID() == *now) {
        m_editor->setItem(*found, tags, std::move(callbacks));
    }
    placeEditor();
}

void CardRow::placeEditor()
{
    if (!m_editor)
        return;
    const std::optional<double> left = cardLeft(m_editor->clipID());
    if (!left) {
        m_editor->hide();
        return;
    }
    // Over the lifted card's square.
    m_editor->setGeometry(
        int(std::lround(*left - m_offset)), int(padding - 3), int(ClipCardView::side), int(ClipCardView::side));
    m_editor->show();
    m_editor->raise();
}

ClipCardView* CardRow::takeSpare()
{
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    return new ClipCardView(m_context, this);
}

void CardRow::placeCard(ClipCardView* card, double left)
{
    card->move(int(std::lround(left - m_offset - ClipCardView::margin)), int(padding - ClipCardView::margin));
    if (card->isHidden())
        card->show();
}

void CardRow::layoutCards(bool refreshInputs)
{
    const QList<ClipItem>& items = m_model.filteredItems();
    const double left = clipsLeft();
    const double viewLeft = m_offset - overscan * kPitch;
    const double viewRight = m_offset + width() + overscan * kPitch;
    qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor((viewLeft - left) / kPitch)));
    qsizetype last = std::min<qsizetype>(items.size() - 1, qsizetype(std::floor((viewRight - left) / kPitch)));

    // The suggestion card.
    const std::optional<ClipItem> suggestion = m_model.suggestionItem();
    if (suggestion && padding + ClipCardView::side > viewLeft) {
        const bool fresh = !m_suggestionCard;
        if (fresh)
            m_suggestionCard = takeSpare();
        ClipCardView::Input input;
        input.item = *suggestion;
        input.selected = m_model.gridActive() && m_model.suggestionFocused();
        input.isSuggestion = true;
        input.suggestionFieldName = m_model.suggestionFieldName();
        const auto& chord = m_model.environment().magicPasteChord;
        input.pasteChord = chord ? chord() : QString();
        if (fresh || refreshInputs || m_suggestionCard->clipID() != suggestion->id
            || m_suggestionCard->input().pasteChord != input.pasteChord)
            m_suggestionCard->setInput(
                input, m_callbacksFor ? m_callbacksFor(*suggestion, true) : ClipCardView::Callbacks{});
        placeCard(m_suggestionCard, padding);
    } else if (m_suggestionCard) {
        m_suggestionCard->hide();
        m_spare.append(m_suggestionCard);
        m_suggestionCard = nullptr;
    }

    // Widgets leave the range first, so entering cards can reuse them.
    QSet<QUuid> wanted;
    for (qsizetype i = first; i <= last; ++i)
        wanted.insert(items[i].id);
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!wanted.contains(it.key())) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    ClipCardView* liftedCard = nullptr;
    m_inOrder.clear();
    for (qsizetype i = first; i <= last; ++i) {
        const ClipItem& item = items[i];
        ClipCardView*& card = m_live[item.id];
        const bool entering = !card;
        if (entering)
            card = takeSpare();
        m_inOrder.append(card);
        // A scroll only moves the cards already shown; what they show changes with the model.
        if (entering || refreshInputs)
            card->setInput(inputFor(item), m_callbacksFor ? m_callbacksFor(item, false) : ClipCardView::Callbacks{});
        placeCard(card, left + i * kPitch + slideShift(item.id));
        card->raise();
        if (card->isLifted())
            liftedCard = card;
    }
    // A lifted card is drawn above its neighbours, so its ring and shadow are never covered.
    if (m_suggestionCard && m_suggestionCard->isLifted())
        liftedCard = m_suggestionCard;
    if (liftedCard)
        liftedCard->raise();
    // Leaving cards stay where they stood in the row, beneath the cards that take their place.
    for (const Leaving& leaving : std::as_const(m_leaving)) {
        placeCard(leaving.card, leaving.left);
        leaving.card->lower();
    }
    placeEditor();
    followCardFocus(false);
}

void CardRow::followCardFocus(bool again)
{
    ClipCardView* chosen = nullptr;
    if (hasFocus())
        for (ClipCardView* card : liveCards())
            if (card->input().selected && !card->isHidden())
                chosen = card;
    QList<ClipCardView*> cards = liveCards() + leavingCards() + m_spare;
    // The card losing the focus says so before the one gaining it takes it.
    std::stable_partition(cards.begin(), cards.end(), [chosen](ClipCardView* card) { return card != chosen; });
    for (ClipCardView* card : std::as_const(cards))
        AccessibleTraits::setFocused(*card, card == chosen);
    if (again && chosen && QAccessible::isActive()) {
        QAccessibleEvent event(chosen, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

double CardRow::slideShift(const QUuid& clipID) const
{
    const auto from = m_slideFrom.constFind(clipID);
    return from == m_slideFrom.cend() ? 0.0 : *from * (1 - m_slideProgress);
}

void CardRow::startTransitions(const ClipboardViewModel::RowAnimationKey& key)
{
    if (!isVisible())
        return;
    const auto firstLeft = [](bool hasSuggestion) { return hasSuggestion ? padding + kPitch + 1 + spacing : padding; };
    const double oldFirst = firstLeft(m_lastKey.hasSuggestion);
    const double newFirst = firstLeft(key.hasSuggestion);
    // Only the clips with a card now and those the new row shows in view matter; the history may be
    // long, so each list is walked once against these few.
    const double viewLeft = m_offset - (overscan + 1) * kPitch;
    const double viewRight = m_offset + width() + overscan * kPitch;
    const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor((viewLeft - newFirst) / kPitch)));
    const qsizetype last
        = std::min<qsizetype>(key.ids.size() - 1, qsizetype(std::ceil((viewRight - newFirst) / kPitch)));
    QSet<QUuid> wanted;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        wanted.insert(it.key());
    for (qsizetype i = first; i <= last; ++i)
        wanted.insert(key.ids[i]);
    QHash<QUuid, qsizetype> oldIndex;
    for (qsizetype i = 0; i < m_lastKey.ids.size(); ++i)
        if (wanted.contains(m_lastKey.ids[i]))
            oldIndex.insert(m_lastKey.ids[i], i);
    QSet<QUuid> staying;
    for (const QUuid& id : key.ids)
        if (m_live.contains(id))
            staying.insert(id);
    // Where a card of the old row is drawn at this moment (a slide may be under way).
    const auto drawnAt = [&](const QUuid& id, qsizetype index) { return oldFirst + index * kPitch + slideShift(id); };

    // Cards whose clip is no longer shown.
    for (auto it = m_live.begin(); it != m_live.end();) {
        const auto index = oldIndex.constFind(it.key());
        if (staying.contains(it.key()) || index == oldIndex.cend()) {
            ++it;
            continue;
        }
        leave(it.value(), drawnAt(it.key(), *index));
        it = m_live.erase(it);
    }
    if (m_lastKey.hasSuggestion && !key.hasSuggestion) {
        if (m_suggestionCard) {
            leave(m_suggestionCard, padding);
            m_suggestionCard = nullptr;
        }
        m_dividerLeaving = padding + kPitch;
    } else if (!m_lastKey.hasSuggestion && key.hasSuggestion) {
        m_dividerLeaving.reset();
    }
    if (m_lastKey.hasSuggestion != key.hasSuggestion) {
        const double from = m_dividerAnimation.state() == QAbstractAnimation::Running ? m_dividerOpacity
            : key.hasSuggestion                                                       ? 0.0
                                                                                      : 1.0;
        m_dividerAnimation.stop();
        m_dividerAnimation.setStartValue(from);
        m_dividerAnimation.setEndValue(key.hasSuggestion ? 1.0 : 0.0);
        m_dividerOpacity = from;
        m_dividerAnimation.start();
    }

    // Cards that stay in view but change place slide there from where they are drawn now; under
    // Reduce Motion they take their new place at once.
    QHash<QUuid, double> slides;
    if (!reduceMotion()) {
        for (qsizetype i = first; i <= last; ++i) {
            const QUuid& id = key.ids[i];
            const auto index = oldIndex.constFind(id);
            if (index == oldIndex.cend())
                continue;
            const double shift = drawnAt(id, *index) - (newFirst + i * kPitch);
            if (std::abs(shift) > 0.5)
                slides.insert(id, shift);
        }
    }
    m_slideAnimation.stop();
    m_slideFrom = std::move(slides);
    m_slideProgress = m_slideFrom.isEmpty() ? 1 : 0;
    if (!m_slideFrom.isEmpty())
        m_slideAnimation.start();
}

void CardRow::leave(ClipCardView* card, double left)
{
    if (m_hovered == card)
        setHovered(nullptr);
    if (m_pressed == card)
        m_pressed = nullptr;
    // An entrance still under way ends here; the card leaves from where it got to.
    for (QVariantAnimation* entrance : card->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
        delete entrance;
    const double from = card->transitionProgress();
    const bool fadeOnly = reduceMotion();
    auto* animation = new QVariantAnimation(card);
    Motion::apply(Motion::standard, *animation);
    animation->setStartValue(from);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, card,
        [card, fadeOnly](const QVariant& v) { card->setTransition(v.toDouble(), fadeOnly); });
    connect(animation, &QAbstractAnimation::finished, this, [this, card] {
        const auto it = std::find_if(
            m_leaving.begin(), m_leaving.end(), [card](const Leaving& leaving) { return leaving.card == card; });
        if (it == m_leaving.end())
            return;
        m_leaving.erase(it);
        recycle(card);
    });
    m_leaving.append(Leaving{card, left, animation});
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A card that has left goes back to the pool whole, for the next clip that needs one.
void CardRow::recycle(ClipCardView* card)
{
    card->hide();
    card->setTransition(1, false);
    m_spare.append(card);
}

void CardRow::finishTransitions()
{
    const QList<Leaving> leaving = std::exchange(m_leaving, {});
    for (const Leaving& l : leaving) {
        delete l.animation.data();
        recycle(l.card);
    }
    m_slideAnimation.stop();
    m_slideFrom.clear();
    m_slideProgress = 1;
    m_dividerAnimation.stop();
    m_dividerOpacity = 1;
    m_dividerLeaving.reset();
}

void CardRow::animateEntrances(const ClipboardViewModel::RowAnimationKey& key)
{
    if (!isVisible())
        return;
    const QSet<QUuid> before(m_lastKey.ids.cbegin(), m_lastKey.ids.cend());
    QList<ClipCardView*> entering;
    for (const QUuid& id : key.ids)
        if (!before.contains(id))
            if (ClipCardView* card = m_live.value(id))
                entering.append(card);
    if (key.hasSuggestion && !m_lastKey.hasSuggestion && m_suggestionCard)
        entering.append(m_suggestionCard);
    // Under Reduce Motion the cards only fade; otherwise they also grow from 0.85.
    const bool fadeOnly = reduceMotion();
    for (ClipCardView* card : entering) {
        auto* animation = new QVariantAnimation(card);
        Motion::apply(Motion::standard, *animation);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        QPointer<ClipCardView> target(card);
        const QUuid id = card->clipID();
        connect(animation, &QVariantAnimation::valueChanged, card, [target, id, fadeOnly](const QVariant& v) {
            // A recycled widget shows another clip: its entrance is over.
            if (target)
                target->setTransition(target->clipID() == id ? v.toDouble() : 1.0, fadeOnly);
        });
        card->setTransition(0, fadeOnly);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

QList<QWidget*> CardRow::readerItems() const
{
    QList<QWidget*> items;
    if (m_suggestionCard && !m_suggestionCard->isHidden())
        items.append(m_suggestionCard);
    for (ClipCardView* card : m_inOrder) {
        // A card that started leaving since the last layout is no longer the row's.
        if (card->isHidden() || m_live.value(card->clipID()) != card)
            continue;
        items.append(card);
        // The editor stands over its card and is read right after it.
        if (m_editor && !m_editor->isHidden() && m_editor->clipID() == card->clipID())
            items.append(m_editor);
    }
    return items;
}

QList<ClipCardView*> CardRow::leavingCards() const
{
    QList<ClipCardView*> cards;
    for (const Leaving& leaving : m_leaving)
        cards.append(leaving.card);
    return cards;
}

double CardRow::dividerOpacity() const
{
    return dividerLeft() || m_dividerLeaving ? m_dividerOpacity : 0.0;
}

QList<ClipCardView*> CardRow::liveCards() const
{
    QList<ClipCardView*> cards = m_live.values();
    if (m_suggestionCard)
        cards.prepend(m_suggestionCard);
    return cards;
}

ClipCardView* CardRow::cardFor(const QUuid& clipID) const
{
    return m_live.value(clipID);
}

int CardRow::widgetCount() const
{
    return int(m_live.size() + m_leaving.size() + m_spare.size()) + (m_suggestionCard ? 1 : 0);
}

QSize CardRow::sizeHint() const
{
    return QSize(int(std::max(contentWidth(), 400.0)), int(rowHeight));
}

bool CardRow::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The cards' buttons are painted, not widgets, so the row asks the card under the pointer.
    const auto* help = static_cast<QHelpEvent*>(event);
    ClipCardView* card = cardAt(help->pos());
    const std::optional<QString> text = card ? card->toolTipAt(help->pos() - card->pos()) : std::nullopt;
    if (!text) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), *text, this);
    return true;
}

void CardRow::paintEvent(QPaintEvent*)
{
    std::optional<double> left = dividerLeft();
    if (!left)
        left = m_dividerLeaving;
    if (left && m_dividerOpacity > 0) {
        QPainter p(this);
        const AppearanceState a = m_context.appearance ? m_context.appearance->current() : AppearanceState{};
        p.setOpacity(m_dividerOpacity);
        p.fillRect(QRectF(*left - m_offset, padding, 1, dividerHeight), Semantic::separator.color(a));
    }
}

void CardRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_centreWhenShown && !isVisible())
        scrollToCentre(*m_centreWhenShown);
    else
        setScrollOffset(m_offset);
    layoutCards(false);
}

void CardRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_centreWhenShown.reset();
}

void CardRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The row shows afresh: nothing is still on its way out or sliding when it comes back.
    finishTransitions();
}

void CardRow::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel turns vertically; the row runs sideways, so the larger axis scrolls it.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const QPointF delta = pixels.isNull() ? QPointF(angle) * 0.5 : QPointF(pixels);
    const double step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    m_scrollAnimation.stop();
    setScrollOffset(m_offset - step);
    event->accept();
}

ClipCardView* CardRow::cardAt(const QPointF& pos) const
{
    // Lifted cards lie on top.
    ClipCardView* found = nullptr;
    for (ClipCardView* card : liveCards()) {
        if (!card->isVisible() || !card->hitsCard(pos - card->pos()))
            continue;
        if (!found || card->isLifted())
            found = card;
    }
    return found;
}

void CardRow::setHovered(ClipCardView* card)
{
    if (m_hovered == card)
        return;
    if (m_hovered)
        m_hovered->setHovering(false);
    m_hovered = card;
    if (card)
        card->setHovering(true);
}

void CardRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        m_pressed->dragTo(pos - m_pressed->pos());
        return;
    }
    ClipCardView* card = cardAt(pos);
    setHovered(card);
    if (card)
        card->pointerAt(pos - card->pos());
}

void CardRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = cardAt(event->position());
    if (m_pressed)
        m_pressed->press(event->position() - m_pressed->pos());
}

void CardRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The card counts clicks itself, so the second press of a double click is just a press.
    mousePressEvent(event);
}

void CardRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPointer<ClipCardView> card = m_pressed;
    m_pressed = nullptr;
    if (card)
        card->release(event->position() - card->pos());
}

void CardRow::leaveEvent(QEvent* event)
{
    setHovered(nullptr);
    QWidget::leaveEvent(event);
}

void CardRow::contextMenuEvent(QContextMenuEvent* event)
{
    ClipCardView* card = nullptr;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key opens the selected card's menu.
        if (m_model.suggestionFocused())
            card = m_suggestionCard;
        else if (m_model.selectedID())
            card = cardFor(*m_model.selectedID());
        if (card)
            at = card->mapToGlobal(card->cardRect().center().toPoint());
    } else {
        card = cardAt(event->pos());
    }
    if (card)
        card->openMenu(at);
}

void CardRow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && m_model.selectedID())
        if (ClipCardView* card = cardFor(*m_model.selectedID()); card && card->copySelectedText()) {
            event->accept();
            return;
        }
    QWidget::keyPressEvent(event);
}

void CardRow::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    const QString committed = event->commitString();
    if (event->preeditString().isEmpty() && committed.trimmed().isEmpty()) {
        // An input method answers Space with nothing to compose by committing a blank of its own; on
        // the cards Space is the key that previews the chosen card.
        if (committed == QStringLiteral(" ") || committed == QStringLiteral("\u3000")) {
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(this, &space);
        }
        return;
    }
    if (onComposedText)
        onComposedText(*event);
}

void CardRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!m_quietFocus)
        m_model.setFocus(ClipboardViewModel::Focus::grid);
    // The toolkit announces the row itself once this returns; the chosen card is announced after it.
    QMetaObject::invokeMethod(this, [this] { followCardFocus(true); }, Qt::QueuedConnection);
}

void CardRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    followCardFocus(false);
}

void CardRow::followFocus()
{
    if (m_model.focus() == ClipboardViewModel::Focus::grid && !m_model.inFolderNav() && !hasFocus() && isVisible())
        setFocus(Qt::OtherFocusReason);
}

} // namespace gloamer
