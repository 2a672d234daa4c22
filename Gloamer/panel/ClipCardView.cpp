#include "panel/ClipCardView.h"

#include "core/AppIconProvider.h"
#include "design/ContinuousCorners.h"
#include "design/Motion.h"
#include "design/Semantic.h"
#include "design/TextAlert.h"
#include "panel/CardPaintCache.h"
#include "platform/Appearance.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>

namespace gloamer {

ClipCardView::ClipCardView(const CardContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
{
    // The row hit-tests the rounded squares and hands the pointer to the right card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(int(side + 2 * margin), int(side + 2 * margin));
    Motion::apply(Motion::standard, liftAnimation_);
    connect(&liftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        lift_ = value.toDouble();
        update();
    });
}

ClipCardView::~ClipCardView()
{
    if (newTagAlert_)
        newTagAlert_->close();
}

AppearanceState ClipCardView::appearance() const
{
    return context_.appearance ? context_.appearance->current() : AppearanceState{};
}

void ClipCardView::setInput(const Input& input, Callbacks callbacks)
{
    const bool otherClip = input.item.id != input_.item.id || input.isSuggestion != input_.isSuggestion;
    input_ = input;
    callbacks_ = std::move(callbacks);
    if (otherClip || !input.selected) {
        textSelection_.reset();
        selectionAnchor_.reset();
    }
    if (otherClip)
        resetViewState();
    const double target = isLifted() ? 3 : hovering_ ? 2 : 0;
    if (liftAnimation_.state() == QAbstractAnimation::Running)
        liftAnimation_.stop();
    lift_ = target;
    update();
}

void ClipCardView::resetViewState()
{
    hovering_ = false;
    tapState_ = {};
    newTagName_.clear();
    if (newTagAlert_)
        newTagAlert_->close();
    newTagAlert_ = nullptr;
    pressAt_.reset();
    dragging_ = false;
    hot_ = {};
    lift_ = isLifted() ? 3 : 0;
}

ClipCardFace ClipCardView::face() const
{
    ClipCardFace face;
    face.fonts = context_.fonts;
    face.item = input_.item;
    face.revealSecrets = input_.revealSecrets;
    face.allTags = input_.allTags;
    face.folder = input_.folder;
    face.isSuggestion = input_.isSuggestion;
    face.suggestionFieldName = input_.suggestionFieldName;
    face.pasteChord = input_.pasteChord;
    face.chipsClickable = bool(callbacks_.onChipTap);
    face.showsNotSecret = CardFaceRules::offersNotSecret(input_.item, input_.isSuggestion, hovering_, input_.selected);
    face.selection = textSelection_;
    face.now = context_.scheduler ? context_.scheduler->now() : QDateTime::currentDateTimeUtc();
    if (!input_.isSuggestion && context_.icons)
        face.appIcon = context_.icons->icon(input_.item.sourceBundleID);
    if (input_.item.renderType == RenderType::image && input_.item.imageFileName && context_.cache) {
        const bool extraRow = CardFaceRules::showsChipRow(false, CardFaceRules::tagList(input_.item, input_.allTags));
        face.image = context_.cache->thumbnail(*input_.item.imageFileName, ClipCardFace::imageArea(extraRow),
                                               context_.clipImage);
    }
    return face;
}

QRectF ClipCardView::cardRect() const
{
    return QRectF(margin, margin - lift_, side, side);
}

bool ClipCardView::hitsCard(const QPointF& pos) const
{
    return continuousRoundedRect(cardRect(), radius).contains(pos);
}

void ClipCardView::setTransition(double progress, bool fadeOnly)
{
    transition_ = progress;
    fadeOnly_ = fadeOnly;
    update();
}

QString ClipCardView::faceCacheKey(const ClipCardFace& face) const
{
    const ClipItem& item = face.item;
    QString key = item.id.toString(QUuid::WithoutBraces);
    key += u'|' + QString::number(qHashMulti(0, item.content, item.displayValue, item.label, item.customLabel.value_or(QString()),
                                             item.linkTitle.value_or(QString()), item.linkHost.value_or(QString()),
                                             item.sourceAppName, item.sourceBundleID.value_or(QString())));
    key += u'|' + QString::number(int(item.secretTier())) + u'|' + QString::number(int(item.renderType));
    key += u'|' + QString::number(face.revealSecrets) + QString::number(face.isSuggestion)
           + QString::number(face.showsNotSecret) + QString::number(face.chipsClickable) + QString::number(face.image.has_value());
    key += u'|' + CardFaceRules::relativeShort(item.date, face.now);
    for (const Tag& tag : CardFaceRules::tagList(item, face.allTags))
        key += u'|' + tag.name + tag.colorHex;
    if (face.folder)
        key += u'|' + face.folder->name + face.folder->colorHex;
    if (face.isSuggestion)
        key += u'|' + face.suggestionFieldName.value_or(QString()) + u'|' + face.pasteChord;
    return key;
}

QPixmap ClipCardView::renderFace(const ClipCardFace& face, const AppearanceState& appearance, ClipCardFace::Hot hot) const
{
    const qreal ratio = context_.cache ? context_.cache->devicePixelRatio() : devicePixelRatioF();
    QPixmap pixmap(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    face.paint(painter, appearance, hot);
    return pixmap;
}

void ClipCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppearanceState a = appearance();
    const QRectF card = cardRect();
    if (context_.cache)
        context_.cache->setDevicePixelRatio(devicePixelRatioF());

    if (transition_ < 1) {
        p.setOpacity(std::clamp(transition_, 0.0, 1.0));
        if (!fadeOnly_) {
            const double scale = 0.85 + 0.15 * transition_;
            p.translate(card.center());
            p.scale(scale, scale);
            p.translate(-card.center());
        }
    }

    const bool lifted = isLifted();
    if (context_.cache) {
        const CardPaintCache::Shadow& shadow = context_.cache->shadow(lifted, a);
        p.drawPixmap(card.topLeft() + shadow.offset, shadow.pixmap);
    }
    const QPainterPath shape = continuousRoundedRect(card, radius);
    p.fillPath(shape, (input_.isSuggestion ? Semantic::groupBackground : Semantic::cardBackground).color(a));
    if (input_.isSuggestion)
        p.fillPath(shape, Semantic::accentSoft.color(a));

    if (!input_.isEditing) {
        const ClipCardFace currentFace = face();
        const bool hotFace = hot_.notSecret || hot_.dismiss || textSelection_;
        std::optional<QPixmap> pixmap;
        QString key;
        if (context_.cache && !hotFace) {
            key = faceCacheKey(currentFace);
            pixmap = context_.cache->face(key);
        }
        if (!pixmap) {
            pixmap = renderFace(currentFace, a, hot_);
            if (!key.isEmpty())
                context_.cache->storeFace(key, *pixmap);
        }
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        p.drawPixmap(card.topLeft(), *pixmap);
        p.restore();
    }

    // The border lies inside the edge.
    QPen border((input_.isSuggestion ? Semantic::suggestionStroke : Semantic::groupStroke).color(a), 1);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));

    if (lifted) {
        const QRectF ring = card.adjusted(-4.5, -4.5, 4.5, 4.5);
        p.setPen(QPen(Semantic::accentText.color(a), 2.5));
        p.drawPath(continuousRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), 21.5 - 1.25));
    }
}

void ClipCardView::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    if (!hovering)
        hot_ = {};
    if (!isLifted()) {
        liftAnimation_.stop();
        liftAnimation_.setStartValue(lift_);
        liftAnimation_.setEndValue(hovering ? 2.0 : 0.0);
        liftAnimation_.start();
    }
    update();
}

void ClipCardView::pointerAt(const QPointF& pos)
{
    const ClipCardFace::Layout box = face().layout();
    const QPointF local = pos - cardRect().topLeft();
    const ClipCardFace::Hot hot{box.notSecretButton && box.notSecretButton->contains(local),
                                box.dismissButton && box.dismissButton->contains(local)};
    if (hot.notSecret != hot_.notSecret || hot.dismiss != hot_.dismiss) {
        hot_ = hot;
        update();
    }
}

void ClipCardView::press(const QPointF& pos)
{
    pressAt_ = pos;
    dragging_ = false;
    selectionAnchor_.reset();
    if (textSelection_) {
        textSelection_.reset();
        update();
    }
    if (!input_.selected || input_.isEditing || input_.isSuggestion)
        return;
    const QPointF local = pos - cardRect().topLeft();
    if (const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine())
        if (line->bounds().adjusted(-4, -4, 4, 4).contains(local))
            selectionAnchor_ = line->boundaryAt(local);
}

void ClipCardView::dragTo(const QPointF& pos)
{
    if (selectionAnchor_) {
        if (const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine()) {
            const int at = line->boundaryAt(pos - cardRect().topLeft());
            textSelection_ = std::pair(std::min(*selectionAnchor_, at), std::max(*selectionAnchor_, at));
            update();
        }
        return;
    }
    if (!pressAt_ || dragging_ || input_.isEditing || input_.isSuggestion)
        return;
    if ((pos - *pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    pressAt_.reset();
    startDrag();
}

void ClipCardView::release(const QPointF& pos)
{
    const bool wasPressed = pressAt_.has_value();
    pressAt_.reset();
    const bool selecting = selectionAnchor_.has_value();
    selectionAnchor_.reset();
    if (selecting && textSelection_ && textSelection_->second > textSelection_->first)
        return;
    if (textSelection_) {
        textSelection_.reset();
        update();
    }
    if (dragging_) {
        dragging_ = false;
        return;
    }
    if (wasPressed)
        click(pos);
}

void ClipCardView::click(const QPointF& pos)
{
    if (input_.isEditing)
        return;
    const ClipCardFace::Layout box = face().layout();
    const QPointF local = pos - cardRect().topLeft();
    if (box.notSecretButton && box.notSecretButton->contains(local)) {
        if (callbacks_.onSecretChoice)
            callbacks_.onSecretChoice(SecretChoice::notSecret);
        return;
    }
    if (box.dismissButton && box.dismissButton->contains(local)) {
        if (callbacks_.onDismissSuggestion)
            callbacks_.onDismissSuggestion();
        return;
    }
    if (callbacks_.onChipTap)
        for (const auto& [rect, tag] : box.chips)
            if (rect.contains(local)) {
                callbacks_.onChipTap(tag);
                return;
            }
    const auto now = context_.scheduler ? context_.scheduler->uptime() : std::chrono::milliseconds(0);
    // Read at each click, as the desktop's setting may change while the panel is open.
    const std::chrono::milliseconds interval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    switch (CardFaceRules::tap(tapState_, now, interval, false)) {
    case CardFaceRules::TapOutcome::select:
        if (callbacks_.onSelect)
            callbacks_.onSelect();
        break;
    case CardFaceRules::TapOutcome::activate:
        if (callbacks_.onActivate)
            callbacks_.onActivate();
        break;
    case CardFaceRules::TapOutcome::none: break;
    }
}

QMimeData* ClipCardView::dragData() const
{
    const ClipItem& item = input_.item;
    auto* data = new QMimeData;
    std::optional<QImage> image;
    if (item.imageFileName && context_.clipImage)
        image = context_.clipImage(*item.imageFileName);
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
    if (!textSelection_)
        return {};
    const std::optional<ClipCardFace::SelectableLine> line = face().selectableLine();
    if (!line)
        return {};
    return line->text.mid(textSelection_->first, textSelection_->second - textSelection_->first);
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
    if (input_.isSuggestion) {
        menu->addAction(QStringLiteral("Paste"), menu, call(callbacks_.onActivate));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Don't suggest here"), menu, call(callbacks_.onDismissSuggestion));
        return menu;
    }
    const ClipItem item = input_.item;
    for (CardFaceRules::MenuEntry entry : CardFaceRules::menuEntries(item)) {
        using CardFaceRules::MenuEntry;
        const QString title = CardFaceRules::menuTitle(entry);
        switch (entry) {
        case MenuEntry::separator: menu->addSeparator(); break;
        case MenuEntry::paste: menu->addAction(title, menu, call(callbacks_.onActivate)); break;
        case MenuEntry::copy: menu->addAction(title, menu, call(callbacks_.onCopy)); break;
        case MenuEntry::copyText: menu->addAction(title, menu, call(callbacks_.onCopyText)); break;
        case MenuEntry::edit: menu->addAction(title, menu, call(callbacks_.onBeginEdit)); break;
        case MenuEntry::remove: menu->addAction(title, menu, call(callbacks_.onDelete)); break;
        case MenuEntry::notSecret:
        case MenuEntry::markSecret: {
            const SecretChoice choice = entry == MenuEntry::notSecret ? SecretChoice::notSecret : SecretChoice::secret;
            auto onChoice = callbacks_.onSecretChoice;
            menu->addAction(title, menu, [onChoice, choice] {
                if (onChoice)
                    onChoice(choice);
            });
            break;
        }
        case MenuEntry::tags: {
            QMenu* tags = menu->addMenu(title);
            for (const Tag& tag : input_.allTags) {
                QAction* action = tags->addAction(tag.name);
                action->setCheckable(true);
                action->setChecked(item.tagIDs.contains(tag.id));
                auto onToggle = callbacks_.onToggleTag;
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
    return menu;
}

void ClipCardView::openMenu(const QPoint& globalPos)
{
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void ClipCardView::openNewTagAlert()
{
    // The field starts empty, whatever was typed into an alert that was cancelled before.
    newTagName_.clear();
    if (newTagAlert_)
        newTagAlert_->close();
    QPointer<ClipCardView> self(this);
    const QUuid clip = input_.item.id;
    newTagAlert_ = TextAlert::open(this,
                                   {.title = QStringLiteral("New Tag"),
                                    .field = QStringLiteral("Tag name"),
                                    .fieldText = newTagName_,
                                    .defaultButton = QStringLiteral("Create")},
                                   [self, clip](const TextAlert::Result& result) {
                                       if (!self || self->input_.item.id != clip)
                                           return;
                                       self->newTagName_.clear();
                                       if (result.choice != TextAlert::Choice::defaultButton)
                                           return;
                                       if (const std::optional<QString> name = CardFaceRules::newTagName(result.text))
                                           if (self->callbacks_.onCreateTag)
                                               self->callbacks_.onCreateTag(*name);
                                   });
}

} // namespace gloamer
