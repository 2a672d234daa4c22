#include "panel/CardRow.h"

#include "design/Motion.h"
#include "design/Semantic.h"
#include "panel/CardPaintCache.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace gloamer {

namespace {
constexpr double kPitch = ClipCardView::side + CardRow::spacing;
}

CardRow::CardRow(ClipboardViewModel& model, const CardContext& context, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , context_(context)
{
    setObjectName(QStringLiteral("CardRow"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(rowHeight));
    Motion::apply(Motion::standard, scrollAnimation_);
    connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setScrollOffset(value.toDouble()); });

    connect(&model_, &ClipboardViewModel::selectionChanged, this, [this] {
        refresh();
        if (model_.selectedID())
            scrollToCentre(*model_.selectedID());
    });
    connect(&model_, &ClipboardViewModel::focusChanged, this, [this] {
        followFocus();
        refresh();
    });
    for (auto signal : {&ClipboardViewModel::filteredItemsChanged, &ClipboardViewModel::editingChanged,
                        &ClipboardViewModel::inFolderNavChanged, &ClipboardViewModel::tagsChanged,
                        &ClipboardViewModel::foldersChanged, &ClipboardViewModel::suggestionChanged})
        connect(&model_, signal, this, &CardRow::refresh);
    if (SettingsStore* settings = model_.environment().settings)
        connect(settings, &SettingsStore::revealSecretsChanged, this, &CardRow::refresh);
    if (context_.cache)
        connect(context_.cache, &CardPaintCache::cleared, this, [this] {
            for (ClipCardView* card : liveCards())
                card->update();
            update();
        });
    lastKey_ = model_.rowAnimationKey();
    refresh();
}

CardRow::~CardRow() = default;

void CardRow::setCallbacksFor(CallbacksFor callbacksFor)
{
    callbacksFor_ = std::move(callbacksFor);
    refresh();
}

bool CardRow::reduceMotion() const
{
    return context_.appearance && context_.appearance->reduceMotion();
}

double CardRow::clipsLeft() const
{
    return model_.suggestion() ? padding + kPitch + 1 + spacing : padding;
}

double CardRow::contentWidth() const
{
    const qsizetype count = model_.filteredItems().size();
    if (count == 0)
        return model_.suggestion() ? padding + ClipCardView::side + spacing + 1 + padding : 0;
    return clipsLeft() + count * kPitch - spacing + padding;
}

double CardRow::maxScrollOffset() const
{
    return std::max(0.0, contentWidth() - width());
}

void CardRow::setScrollOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == offset_)
        return;
    offset_ = clamped;
    layoutCards(false);
    update();
}

double CardRow::targetScrollOffset() const
{
    return isScrollAnimating() ? scrollAnimation_.endValue().toDouble() : offset_;
}

std::optional<double> CardRow::cardLeft(const QUuid& clipID) const
{
    const QList<ClipItem>& items = model_.filteredItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].id == clipID)
            return clipsLeft() + i * kPitch;
    return std::nullopt;
}

std::optional<double> CardRow::dividerLeft() const
{
    if (!model_.suggestion())
        return std::nullopt;
    return padding + kPitch;
}

void CardRow::scrollToCentre(const QUuid& clipID)
{
    const std::optional<double> left = cardLeft(clipID);
    if (!left)
        return;
    const double target = std::clamp(*left + ClipCardView::side / 2 - width() / 2.0, 0.0, maxScrollOffset());
    scrollAnimation_.stop();
    if (reduceMotion() || !isVisible()) {
        setScrollOffset(target);
        return;
    }
    scrollAnimation_.setStartValue(offset_);
    scrollAnimation_.setEndValue(target);
    scrollAnimation_.start();
}

ClipCardView::Input CardRow::inputFor(const ClipItem& item) const
{
    const PanelEnvironment& env = model_.environment();
    ClipCardView::Input input;
    input.item = item;
    input.selected = model_.gridActive() && model_.selectedID() == item.id;
    input.revealSecrets = env.settings && env.settings->revealSecrets();
    if (env.tagStore)
        input.allTags = env.tagStore->tags();
    if (env.folderStore)
        if (const std::optional<Folder> folder = env.folderStore->folder(item.id))
            input.folder = ClipCardFace::FolderMark{folder->name, folder->colorHex};
    input.isEditing = model_.editingID() == item.id;
    return input;
}

void CardRow::refresh()
{
    const ClipboardViewModel::RowAnimationKey key = model_.rowAnimationKey();
    const bool keyChanged = key != lastKey_;
    setScrollOffset(offset_); // the content may have shrunk
    layoutCards(true);
    if (keyChanged) {
        animateEntrances(key);
        lastKey_ = key;
    }
    update();
}

ClipCardView* CardRow::takeSpare()
{
    if (!spare_.isEmpty())
        return spare_.takeLast();
    return new ClipCardView(context_, this);
}

void CardRow::placeCard(ClipCardView* card, double left)
{
    card->move(int(std::lround(left - offset_ - ClipCardView::margin)), int(padding - ClipCardView::margin));
    if (card->isHidden())
        card->show();
}

void CardRow::layoutCards(bool refreshInputs)
{
    const QList<ClipItem>& items = model_.filteredItems();
    const double left = clipsLeft();
    const double viewLeft = offset_ - overscan * kPitch;
    const double viewRight = offset_ + width() + overscan * kPitch;
    qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor((viewLeft - left) / kPitch)));
    qsizetype last = std::min<qsizetype>(items.size() - 1, qsizetype(std::floor((viewRight - left) / kPitch)));

    // The suggestion card.
    const std::optional<ClipItem> suggestion = model_.suggestionItem();
    if (suggestion && padding + ClipCardView::side > viewLeft) {
        const bool fresh = !suggestionCard_;
        if (fresh)
            suggestionCard_ = takeSpare();
        ClipCardView::Input input;
        input.item = *suggestion;
        input.selected = model_.gridActive() && model_.suggestionFocused();
        input.isSuggestion = true;
        input.suggestionFieldName = model_.suggestionFieldName();
        input.pasteChord = model_.environment().magicPasteChord;
        if (fresh || refreshInputs || suggestionCard_->clipID() != suggestion->id)
            suggestionCard_->setInput(input, callbacksFor_ ? callbacksFor_(*suggestion, true) : ClipCardView::Callbacks{});
        placeCard(suggestionCard_, padding);
    } else if (suggestionCard_) {
        suggestionCard_->hide();
        spare_.append(suggestionCard_);
        suggestionCard_ = nullptr;
    }

    // Widgets leave the range first, so entering cards can reuse them.
    QSet<QUuid> wanted;
    for (qsizetype i = first; i <= last; ++i)
        wanted.insert(items[i].id);
    for (auto it = live_.begin(); it != live_.end();) {
        if (!wanted.contains(it.key())) {
            it.value()->hide();
            spare_.append(it.value());
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    ClipCardView* liftedCard = nullptr;
    for (qsizetype i = first; i <= last; ++i) {
        const ClipItem& item = items[i];
        ClipCardView*& card = live_[item.id];
        const bool entering = !card;
        if (entering)
            card = takeSpare();
        // A scroll only moves the cards already shown; what they show changes with the model.
        if (entering || refreshInputs)
            card->setInput(inputFor(item), callbacksFor_ ? callbacksFor_(item, false) : ClipCardView::Callbacks{});
        placeCard(card, left + i * kPitch);
        card->raise();
        if (card->isLifted())
            liftedCard = card;
    }
    // A lifted card is drawn above its neighbours, so its ring and shadow are never covered.
    if (suggestionCard_ && suggestionCard_->isLifted())
        liftedCard = suggestionCard_;
    if (liftedCard)
        liftedCard->raise();
}

void CardRow::animateEntrances(const ClipboardViewModel::RowAnimationKey& key)
{
    if (!isVisible())
        return;
    const QSet<QUuid> before(lastKey_.ids.cbegin(), lastKey_.ids.cend());
    QList<ClipCardView*> entering;
    for (const QUuid& id : key.ids)
        if (!before.contains(id))
            if (ClipCardView* card = live_.value(id))
                entering.append(card);
    if (key.hasSuggestion && !lastKey_.hasSuggestion && suggestionCard_)
        entering.append(suggestionCard_);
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

QList<ClipCardView*> CardRow::liveCards() const
{
    QList<ClipCardView*> cards = live_.values();
    if (suggestionCard_)
        cards.prepend(suggestionCard_);
    return cards;
}

ClipCardView* CardRow::cardFor(const QUuid& clipID) const
{
    return live_.value(clipID);
}

int CardRow::widgetCount() const
{
    return int(live_.size() + spare_.size()) + (suggestionCard_ ? 1 : 0);
}

QSize CardRow::sizeHint() const
{
    return QSize(int(std::max(contentWidth(), 400.0)), int(rowHeight));
}

void CardRow::paintEvent(QPaintEvent*)
{
    if (const std::optional<double> left = dividerLeft()) {
        QPainter p(this);
        const AppearanceState a = context_.appearance ? context_.appearance->current() : AppearanceState{};
        p.fillRect(QRectF(*left - offset_, padding, 1, dividerHeight), Semantic::separator.color(a));
    }
}

void CardRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setScrollOffset(offset_);
    layoutCards(false);
}

void CardRow::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel turns vertically; the row runs sideways, so the larger axis scrolls it.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const QPointF delta = pixels.isNull() ? QPointF(angle) * 0.5 : QPointF(pixels);
    const double step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    scrollAnimation_.stop();
    setScrollOffset(offset_ - step);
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
    if (hovered_ == card)
        return;
    if (hovered_)
        hovered_->setHovering(false);
    hovered_ = card;
    if (card)
        card->setHovering(true);
}

void CardRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        pressed_->dragTo(pos - pressed_->pos());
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
    pressed_ = cardAt(event->position());
    if (pressed_)
        pressed_->press(event->position() - pressed_->pos());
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
    QPointer<ClipCardView> card = pressed_;
    pressed_ = nullptr;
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
        if (model_.suggestionFocused())
            card = suggestionCard_;
        else if (model_.selectedID())
            card = cardFor(*model_.selectedID());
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
    if (event->matches(QKeySequence::Copy) && model_.selectedID())
        if (ClipCardView* card = cardFor(*model_.selectedID()); card && card->copySelectedText()) {
            event->accept();
            return;
        }
    QWidget::keyPressEvent(event);
}

void CardRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    model_.setFocus(ClipboardViewModel::Focus::grid);
}

void CardRow::followFocus()
{
    if (model_.focus() == ClipboardViewModel::Focus::grid && !hasFocus() && isVisible())
        setFocus(Qt::OtherFocusReason);
}

} // namespace gloamer
