#include "panel/ClipCardView.h"

#include "core/AppIconProvider.h"
#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/Motion.h"
#include "design/Semantic.h"
#include "design/ControlPalette.h"
#include "design/TextAlert.h"
#include "panel/CardPaintCache.h"
#include "stores/ClipPresentation.h"
#include "platform/Appearance.h"
#include "platform/Scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <cmath>

namespace gloamer {

namespace {

// A control the card paints on its face, standing on it for assistive technologies only: the face
// draws it and the row hands it the pointer, but a reader finds and presses a child widget.
class SpokenButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override { }
};

// Runs a stored callback from a copy. A callback that changes a store the row shows makes the row lay
// the card out again, which replaces the card's callbacks (and frees the closure, with the clip it
// holds) while the call is still running.
template <typename F, typename... Args>
void callCopy(const F& stored, Args&&... args)
{
    if (const F callback = stored)
        callback(std::forward<Args>(args)...);
}

} // namespace

ClipCardView::ClipCardView(const CardContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    // The row hit-tests the rounded squares and hands the pointer to the right card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    AccessibleTraits::set(*this, {.role = QAccessible::ListItem, .selected = false, .press = {}});
    m_notSecretButton = new SpokenButton(this);
    m_notSecretButton->setText(QStringLiteral("Not a secret"));
    m_notSecretButton->setToolTip(QStringLiteral("Show this value and stop masking it when it is copied again"));
    m_notSecretButton->setFocusPolicy(Qt::NoFocus);
    m_notSecretButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notSecretButton->hide();
    connect(m_notSecretButton, &QAbstractButton::clicked, this,
        [this] { callCopy(m_callbacks.onSecretChoice, SecretChoice::notSecret); });
    m_dismissButton = new SpokenButton(this);
    m_dismissButton->setFocusPolicy(Qt::NoFocus);
    m_dismissButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dismissButton->hide();
    connect(m_dismissButton, &QAbstractButton::clicked, this, [this] { callCopy(m_callbacks.onDismissSuggestion); });
    resize(int(side + 2 * margin), int(side + 2 * margin));
    Motion::apply(Motion::standard, m_liftAnimation);
    connect(&m_liftAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_lift = value.toDouble();
        update();
    });
    Motion::apply(Motion::standard, m_revealAnimation);
    m_revealAnimation.setStartValue(0.0);
    m_revealAnimation.setEndValue(1.0);
    connect(&m_revealAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_revealProgress = value.toDouble();
        update();
    });
    connect(&m_revealAnimation, &QAbstractAnimation::finished, this, [this] {
        m_revealFrom.reset();
        update();
    });
}

ClipCardView::~ClipCardView()
{
    if (m_newTagAlert)
        m_newTagAlert->close();
}

AppearanceState ClipCardView::appearance() const
{
    return m_context.appearance ? m_context.appearance->current() : AppearanceState{};
}

namespace {

// The clip's headline and the start of what its face shows.
QString clipName(const ClipCardView::Input& input)
{
    return CardFaceRules::spokenText(input.item, input.revealSecrets);
}

} // namespace

QString ClipCardView::spokenName(const Input& input, const QDateTime& now)
{
    // The suggestion stands beside the ordinary card of the same clip: a reader must tell them apart.
    if (input.isSuggestion)
        return QStringLiteral("Suggested, ") + clipName(input);
    // The rest of the face after the text, in the order a reader wants it least: where the clip came
    // from, when, and how it was filed.
    const ClipItem& item = input.item;
    QStringList parts{clipName(input)};
    if (const QString source = item.sourceAppName.simplified(); !source.isEmpty())
        parts << QStringLiteral("from ") + source;
    if (item.date.isValid() && now.isValid())
        parts << CardFaceRules::relativeSpoken(item.date, now);
    QStringList tags;
    for (const Tag& tag : CardFaceRules::tagList(item, input.allTags))
        tags << tag.name.simplified();
    if (!tags.isEmpty())
        parts << QStringLiteral("tagged ") + tags.join(QStringLiteral(", "));
    if (input.folder)
        parts << QStringLiteral("in folder ") + input.folder->name.simplified();
    return parts.join(QStringLiteral(", "));
}

void ClipCardView::setInput(const Input& input, Callbacks callbacks)
{
    const bool otherClip = input.item.id != m_input.item.id || input.isSuggestion != m_input.isSuggestion;
    // Showing or hiding secrets cross-fades a shown masked card's text from the old to the new.
    const bool revealTurned = !otherClip && input.revealSecrets != m_input.revealSecrets && isVisible()
        && !input.isEditing && !m_input.isEditing && CardFaceRules::isMasked(input.item);
    std::optional<QPixmap> before;
    if (revealTurned)
        before = body(appearance(), devicePixelRatioF());
    m_input = input;
    if (revealTurned) {
        m_revealAnimation.stop();
        m_revealFrom = std::move(before);
        m_revealProgress = 0;
        m_revealAnimation.start();
    } else if (otherClip || input.isEditing) {
        m_revealAnimation.stop();
        m_revealFrom.reset();
    }
    m_callbacks = std::move(callbacks);
    // The row sets every card's input again on each selection; a name set anew is announced as changed
    // even when equal, and a reader re-reads the chosen card.
    if (const QString name
        = spokenName(input, m_context.scheduler ? m_context.scheduler->now() : QDateTime::currentDateTimeUtc());
        name != accessibleName())
        setAccessibleName(name);
    AccessibleTraits::setSelected(*this, input.selected);
    if (otherClip || !input.selected) {
        m_textSelection.reset();
        m_selectionAnchor.reset();
    }
    if (otherClip)
        resetViewState();
    const double target = isLifted() ? 3 : m_hovering ? 2 : 0;
    if (m_liftAnimation.state() == QAbstractAnimation::Running)
        m_liftAnimation.stop();
    m_lift = target;
    syncSpokenControls();
    update();
}

void ClipCardView::syncSpokenControls()
{
    const std::optional<QRectF> button = m_input.isEditing ? std::nullopt : face().layout().notSecretButton;
    if (button)
        m_notSecretButton->setGeometry(button->translated(cardRect().topLeft()).toAlignedRect());
    m_notSecretButton->setVisible(button.has_value());
    const std::optional<QRectF> dismiss
        = m_input.isEditing || !m_input.isSuggestion ? std::nullopt : face().layout().dismissButton;
    if (dismiss) {
        m_dismissButton->setText(QStringLiteral("Dismiss suggestion"));
        m_dismissButton->setToolTip(QStringLiteral("Don't suggest here (re-enable later from the \u22EF menu)"));
        m_dismissButton->setGeometry(dismiss->translated(cardRect().topLeft()).toAlignedRect());
    }
    m_dismissButton->setVisible(dismiss.has_value());
}

void ClipCardView::resetViewState()
{
    m_hovering = false;
    m_tapState = {};
    m_newTagName.clear();
    // An open "New Tag" alert stays with the clip it was opened for; the widget only lets go of it.
    m_newTagAlert = nullptr;
    m_pressAt.reset();
    m_dragging = false;
    m_hot = {};
    m_lift = isLifted() ? 3 : 0;
}

ClipCardFace ClipCardView::face() const
{
    ClipCardFace face;
    face.fonts = m_context.fonts;
    face.item = m_input.item;
    face.revealSecrets = m_input.revealSecrets;
    face.allTags = m_input.allTags;
    face.folder = m_input.folder;
    face.isSuggestion = m_input.isSuggestion;
    face.suggestionFieldName = m_input.suggestionFieldName;
    face.pasteChord = m_input.pasteChord;
    face.chipsClickable = bool(m_callbacks.onChipTap);
    face.showsNotSecret
        = CardFaceRules::offersNotSecret(m_input.item, m_input.isSuggestion, m_hovering, m_input.selected);
    face.selection = m_textSelection;
    face.now = m_context.scheduler ? m_context.scheduler->now() : QDateTime::currentDateTimeUtc();
    if (!m_input.isSuggestion && m_context.icons)
        face.appIcon = m_context.icons->icon(m_input.item.sourceBundleID);
    if (m_input.item.renderType == RenderType::image && m_input.item.imageFileName && m_context.cache) {
        const bool extraRow = CardFaceRules::showsChipRow(false, CardFaceRules::tagList(m_input.item, m_input.allTags));
        face.image = m_context.cache->thumbnail(
            *m_input.item.imageFileName, ClipCardFace::imageArea(extraRow), m_context.clipImage);
    }
    return face;
}

QRectF ClipCardView::cardRect() const
{
    return QRectF(margin, margin - m_lift, side, side);
}

bool ClipCardView::hitsCard(const QPointF& pos) const
{
    return continuousRoundedRect(cardRect(), radius).contains(pos);
}

void ClipCardView::setTransition(double progress, bool fadeOnly)
{
    m_transition = progress;
    m_fadeOnly = fadeOnly;
    update();
}

QString ClipCardView::bodyCacheKey(const ClipCardFace* face) const
{
    const bool lifted = isLifted();
    if (!face)
        return QStringLiteral("editing|%1%2").arg(int(m_input.isSuggestion)).arg(int(lifted));
    const ClipItem& item = face->item;
    QString key = item.id.toString(QUuid::WithoutBraces);
    // A long clip's face shows only its start, and only the start is worth hashing on every paint.
    const size_t contentHash
        = item.content.visit([](auto text) { return qHashMulti(0, text.left(4096), text.right(256)); });
    const size_t displayHash = item.displayValue.visit(
        [](auto text) { return qHashMulti(0, text.size(), text.left(4096), text.right(256)); });
    key += u'|' + QString::number(item.content.size()) + u'|'
        + QString::number(qHashMulti(0, contentHash, displayHash, item.label, item.customLabel.value_or(QString()), item.linkTitle.value_or(QString()),
            item.linkHost.value_or(QString()), item.sourceAppName, item.sourceBundleID.value_or(QString())));
    key += u'|' + QString::number(int(item.secretTier())) + u'|' + QString::number(int(item.renderType));
    key += u'|' + QString::number(face->revealSecrets) + QString::number(face->isSuggestion)
        + QString::number(face->showsNotSecret) + QString::number(face->chipsClickable)
        + QString::number(face->image.has_value()) + QString::number(lifted);
    key += u'|' + CardFaceRules::relativeShort(item.date, face->now);
    for (const Tag& tag : CardFaceRules::tagList(item, face->allTags))
        key += u'|' + tag.name + tag.colorHex;
    if (face->folder)
        key += u'|' + face->folder->name + face->folder->colorHex;
    if (face->isSuggestion)
        key += u'|' + face->suggestionFieldName.value_or(QString()) + u'|' + face->pasteChord;
    return key;
}

QPixmap ClipCardView::renderBody(
    const ClipCardFace* face, const AppearanceState& a, ClipCardFace::Hot hot, qreal ratio) const
{
    const double extent = side + 2 * bodyOutset;
    QPixmap pixmap(QSize(int(std::ceil(extent * ratio)), int(std::ceil(extent * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(bodyOutset, bodyOutset);
    const QRectF card(0, 0, side, side);
    const QPainterPath shape = continuousRoundedRect(card, radius);
    p.fillPath(shape, (m_input.isSuggestion ? Semantic::groupBackground : Semantic::cardBackground).color(a));
    if (m_input.isSuggestion)
        p.fillPath(shape, Semantic::accentSoft.color(a));
    if (face) {
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        face->paint(p, a, hot);
        p.restore();
    }
    // The border lies inside the edge.
    p.setPen(QPen((m_input.isSuggestion ? Semantic::suggestionStroke : Semantic::groupStroke).color(a), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    if (isLifted()) {
        const QRectF ring = card.adjusted(-4.5, -4.5, 4.5, 4.5);
        p.setPen(QPen(Semantic::accentText.color(a), 2.5));
        p.drawPath(continuousRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), 21.5 - 1.25));
    }
    return pixmap;
}

void ClipCardView::paintEvent(QPaintEvent*)
{
    // Every frame of a scroll repaints the whole row, so a card is drawn as two finished pixmaps (its
    // shadow, then its fill, face, border and ring): paths, clips and text are drawn only when a face
    // first appears or changes.
    QPainter p(this);
    const AppearanceState a = appearance();
    const qreal ratio = devicePixelRatioF();
    if (m_context.cache)
        m_context.cache->setDevicePixelRatio(ratio);
    QRectF card = cardRect();
    if (m_transition < 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(std::clamp(m_transition, 0.0, 1.0));
        if (!m_fadeOnly) {
            const double scale = 0.85 + 0.15 * m_transition;
            p.translate(card.center());
            p.scale(scale, scale);
            p.translate(-card.center());
        }
    } else {
        // Whole device pixels keep the pixmaps on the plain copying path (the lift moves by whole
        // pixels).
        card.moveTopLeft(QPointF(std::round(card.left() * ratio), std::round(card.top() * ratio)) / ratio);
    }

    if (m_context.cache) {
        const CardPaintCache::Shadow& shadow = m_context.cache->shadow(isLifted(), a);
        p.drawPixmap(card.topLeft() + shadow.offset, shadow.pixmap);
    }

    const QPixmap now = body(a, ratio);
    const QPointF at = card.topLeft() - QPointF(bodyOutset, bodyOutset);
    if (!m_revealFrom || m_revealProgress >= 1 || m_revealFrom->size() != now.size()) {
        p.drawPixmap(at, now);
        return;
    }
    // The new body laid over the old one, each pixel taking the new one's share of the way from old to
    // new: where the two agree (fill, border) nothing changes, and only the text passes from one to the
    // other.
    QImage blend = m_revealFrom->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blend.setDevicePixelRatio(now.devicePixelRatio());
    {
        QPainter b(&blend);
        b.setCompositionMode(QPainter::CompositionMode_Source);
        b.setOpacity(m_revealProgress);
        b.drawPixmap(QPointF(0, 0), now);
    }
    p.drawImage(at, blend);
}

QPixmap ClipCardView::body(const AppearanceState& a, qreal ratio) const
{
    std::optional<ClipCardFace> currentFace;
    if (!m_input.isEditing)
        currentFace = face();
    const bool hotFace = m_hot.notSecret || m_hot.dismiss || m_textSelection;
    std::optional<QPixmap> body;
    QString key;
    if (m_context.cache && !hotFace) {
        key = bodyCacheKey(currentFace ? &*currentFace : nullptr);
        body = m_context.cache->face(key);
    }
    if (!body) {
        body = renderBody(currentFace ? &*currentFace : nullptr, a, m_hot, ratio);
        if (!key.isEmpty())
            m_context.cache->storeFace(key, *body);
    }
    return *body;
}

void ClipCardView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (!hovering)
        m_hot = {};
    if (!isLifted()) {
        m_liftAnimation.stop();
        m_liftAnimation.setStartValue(m_lift);
        m_liftAnimation.setEndValue(hovering ? 2.0 : 0.0);
        m_liftAnimation.start();
    }
    syncSpokenControls();
    update();
}

void ClipCardView::pointerAt(const QPointF& pos)
{
    const ClipCardFace::Layout box = face().layout();
    const QPointF local = pos - cardRect().topLeft();
    const ClipCardFace::Hot hot{box.notSecretButton && box.notSecretButton->contains(local),
        box.dismissButton && box.dismissButton->contains(local)};
    if (hot.notSecret != m_hot.notSecret || hot.dismiss != m_hot.dismiss) {
        m_hot = hot;
        update();
    }
}

std::optional<QString> ClipCardView::toolTipAt(const QPointF& pos) const
{
    const ClipCardFace::Layout box = face().layout();
    const QPointF local = pos - cardRect().topLeft();
    if (box.notSecretButton && box.notSecretButton->contains(local))
        return QStringLiteral("Show this value and stop masking it when it is copied again");
    if (box.dismissButton && box.dismissButton->contains(local))
        return QStringLiteral("Don't suggest here (re-enable later from the \u22EF menu)");
    return std::nullopt;
}

void ClipCardView::press(const QPointF& pos)
{
    m_pressAt = pos;
    m_dragging = false;
    m_selectionAnchor.reset();
    if (m_textSelection) {
        m_textSelection.reset();
        update();
    }
    if (!m_input.selected || m_input.isEditing || m_input.isSuggestion)
        return;
    const QPointF local = pos - cardRect().topLeft();
    if (const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine())
        if (line->bounds().adjusted(-4, -4, 4, 4).contains(local))
            m_selectionAnchor = line->boundaryAt(local);
}

void ClipCardView::dragTo(const QPointF& pos)
{
    if (m_selectionAnchor) {
        if (const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine()) {
            const int at = line->boundaryAt(pos - cardRect().topLeft());
            m_textSelection = std::pair(std::min(*m_selectionAnchor, at), std::max(*m_selectionAnchor, at));
            update();
        }
        return;
    }
    if (!m_pressAt || m_dragging || m_input.isEditing || m_input.isSuggestion)
        return;
    if ((pos - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_pressAt.reset();
    startDrag();
}

void ClipCardView::release(const QPointF& pos)
{
    const bool wasPressed = m_pressAt.has_value();
    m_pressAt.reset();
    const bool selecting = m_selectionAnchor.has_value();
    m_selectionAnchor.reset();
    if (selecting && m_textSelection && m_textSelection->second > m_textSelection->first)
        return;
    if (m_textSelection) {
        m_textSelection.reset();
        update();
    }
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    if (wasPressed)
        click(pos);
}

void ClipCardView::click(const QPointF& pos)
{
    if (m_input.isEditing)
        return;
    const ClipCardFace::Layout box = face().layout();
    const QPointF local = pos - cardRect().topLeft();
    if (box.notSecretButton && box.notSecretButton->contains(local)) {
        callCopy(m_callbacks.onSecretChoice, SecretChoice::notSecret);
        return;
    }
    if (box.dismissButton && box.dismissButton->contains(local)) {
        callCopy(m_callbacks.onDismissSuggestion);
        return;
    }
    if (m_callbacks.onChipTap)
        for (const auto& [rect, tag] : box.chips)
            if (rect.contains(local)) {
                callCopy(m_callbacks.onChipTap, tag);
                return;
            }
    const auto now = m_context.scheduler ? m_context.scheduler->uptime() : std::chrono::milliseconds(0);
    // Read at each click, as the desktop's setting may change while the panel is open.
    const std::chrono::milliseconds interval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    switch (CardFaceRules::tap(m_tapState, now, interval, false)) {
    case CardFaceRules::TapOutcome::select:
        callCopy(m_callbacks.onSelect);
        break;
    case CardFaceRules::TapOutcome::activate:
        callCopy(m_callbacks.onActivate);
        break;
    case CardFaceRules::TapOutcome::none:
        break;
    }
}

QMimeData* ClipCardView::dragData() const
{
    const ClipItem& item = m_input.item;
    auto* data = new QMimeData;
    std::optional<QImage> image;
    if (item.imageFileName && m_context.clipImage)
        image = m_context.clipImage(*item.imageFileName, QSize(), Qt::KeepAspectRatio); // whole: a copy
    if (image && !image->isNull())
        data->setImageData(*image);
    else
        data->setText(item.content);
    // Any client on the display can see this type (XDND offers every type to every client); it holds
    // only the clip's id, and drops are taken only from this process.
    data->setData(QString(clipDragMimeType), clipDragData(item.id));
    return data;
}

void ClipCardView::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    ClipCardFace preview = face();
    preview.isSuggestion = false;
    preview.suggestionFieldName.reset();
    preview.pasteChord.clear();
    preview.chipsClickable = false;
    preview.showsNotSecret = false;
    const AppearanceState a = appearance();
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(int(side * ratio), int(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(0, 0, side, side), radius);
        p.fillPath(shape, Semantic::groupBackground.color(a));
        p.setClipPath(shape);
        preview.paint(p, a);
        p.setClipping(false);
        p.setPen(QPen(Semantic::groupStroke.color(a), 1));
        p.drawPath(continuousRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), radius - 0.5));
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(int(side / 2), int(side / 2)));
    drag->exec(Qt::CopyAction);
}

QString ClipCardView::selectedText() const
{
    if (!m_textSelection)
        return {};
    const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine();
    if (!line)
        return {};
    return line->copied.mid(m_textSelection->first, m_textSelection->second - m_textSelection->first);
}

bool ClipCardView::copySelectedText()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

QMenu* ClipCardView::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };
    if (m_input.isSuggestion) {
        menu->addAction(QStringLiteral("Paste"), menu, call(m_callbacks.onActivate));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Don't suggest here"), menu, call(m_callbacks.onDismissSuggestion));
        applyControlPalette(*menu, appearance());
        return menu;
    }
    const ClipItem item = m_input.item;
    for (CardFaceRules::MenuEntry entry : CardFaceRules::menuEntries(item)) {
        using CardFaceRules::MenuEntry;
        const QString title = CardFaceRules::menuTitle(entry);
        switch (entry) {
        case MenuEntry::separator:
            menu->addSeparator();
            break;
        case MenuEntry::paste:
            menu->addAction(title, menu, call(m_callbacks.onActivate));
            break;
        case MenuEntry::copy:
            menu->addAction(title, menu, call(m_callbacks.onCopy));
            break;
        case MenuEntry::copyText:
            menu->addAction(title, menu, call(m_callbacks.onCopyText));
            break;
        case MenuEntry::edit:
            menu->addAction(title, menu, call(m_callbacks.onBeginEdit));
            break;
        case MenuEntry::remove:
            menu->addAction(title, menu, call(m_callbacks.onDelete));
            break;
        case MenuEntry::notSecret:
        case MenuEntry::markSecret: {
            const SecretChoice choice = entry == MenuEntry::notSecret ? SecretChoice::notSecret : SecretChoice::secret;
            auto onChoice = m_callbacks.onSecretChoice;
            menu->addAction(title, menu, [onChoice, choice] {
                if (onChoice)
                    onChoice(choice);
            });
            break;
        }
        case MenuEntry::tags: {
            QMenu* tags = menu->addMenu(title);
            for (const Tag& tag : m_input.allTags) {
                QAction* action = tags->addAction(tag.name);
                action->setCheckable(true);
                action->setChecked(item.tagIDs.contains(tag.id));
                auto onToggle = m_callbacks.onToggleTag;
                connect(action, &QAction::triggered, menu, [onToggle, tag] {
                    if (onToggle)
                        onToggle(tag);
                });
            }
            tags->addSeparator();
            QPointer<ClipCardView> self(this);
            tags->addAction(QStringLiteral("New Tag..."), menu, [self] {
                if (self)
                    self->openNewTagAlert();
            });
            break;
        }
        }
    }
    applyControlPalette(*menu, appearance());
    return menu;
}

void ClipCardView::openMenu(const QPoint& globalPos)
{
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
    // A reader says nothing of a menu that opens with no entry chosen until an arrow chooses one.
    qsizetype entries = 0;
    for (const QAction* action : menu->actions())
        entries += action->isSeparator() || !action->isVisible() ? 0 : 1;
    const QString name
        = m_input.isSuggestion ? QStringLiteral("Suggested") : ClipPresentation::headline(m_input.item);
    callCopy(m_callbacks.onAnnounce,
        QStringLiteral("Menu for %1, %2 %3")
            .arg(name, QString::number(entries), entries == 1 ? QStringLiteral("item") : QStringLiteral("items")));
}

void ClipCardView::openNewTagAlert()
{
    // The field starts empty, whatever was typed into an alert that was cancelled before.
    m_newTagName.clear();
    if (m_newTagAlert)
        m_newTagAlert->close();
    QPointer<ClipCardView> self(this);
    const QUuid clip = m_input.item.id;
    // The tag goes to the clip whose menu was opened: while the alert is open the row may lay this
    // widget out again, or hand it to another clip, so the callback is taken now.
    const auto onCreateTag = m_callbacks.onCreateTag;
    m_newTagAlert = TextAlert::open(this,
        {.title = QStringLiteral("New Tag"),
            .field = QStringLiteral("Tag name"),
            .fieldText = m_newTagName,
            .defaultButton = QStringLiteral("Create"),
            .palette = controlPalette(appearance(), palette())},
        [self, clip, onCreateTag](const TextAlert::Result& result) {
            if (self && self->m_input.item.id == clip)
                self->m_newTagName.clear();
            if (result.choice != TextAlert::Choice::defaultButton)
                return;
            if (const std::optional<QString> name = CardFaceRules::newTagName(result.text))
                callCopy(onCreateTag, *name);
        });
}

} // namespace gloamer
