#include "panel/FolderStrip.h"

#include "design/AccessibleParts.h"
#include "design/ContinuousCorners.h"
#include "design/ControlPalette.h"
#include "design/EdgeFade.h"
#include "design/FocusRing.h"
#include "design/Motion.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "model/ClipItem.h"
#include "panel/SymbolButton.h"
#include "platform/Haptics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace gloamer {

namespace {

constexpr double pillInsetX = 13;
constexpr double pillInsetY = 8;
constexpr double addInsetX = 10;
constexpr double labelGap = 7;
constexpr double dot = 8;
constexpr double radius = 10;
// Room above and below the pills for a lifted pill's scale.
constexpr double verticalRoom = 4;

const HeaderSymbol historySymbol{QStringLiteral("tray.full"), 11, FontWeight::semibold};
const HeaderSymbol addSymbol{QStringLiteral("plus"), 12, FontWeight::bold};

QColor withAlpha(QColor color, double factor)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

QColor folderColor(const Folder& folder)
{
    return RGBA::fromHex(folder.colorHex, 1).color();
}

} // namespace

struct FolderStrip::PillMotion {
    Tween x;
    Tween appear{1};
    Tween drop;
    Tween active;
};

// A removed folder's pill, drawn where it last stood while it shrinks and fades; the others already
// glide into its room.
struct FolderStrip::LeavingPill {
    Folder folder;
    QRectF frame;
    double active = 0;
    Tween fade{1};
    bool gone = false;
};

FolderStrip::FolderStrip(const HeaderContext& context, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_context(context), m_callbacks(std::move(callbacks)),
      m_medium(context.ui(13.5, FontWeight::medium)), m_semibold(context.ui(13.5, FontWeight::semibold))
{
    setObjectName(QStringLiteral("FolderStrip"));
    setAcceptDrops(true);
    setMouseTracking(false);
    // As tall as its row lets it be: the pills stand centred in that height, the room for a lifted
    // pill's scale above and below them being what the row can spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    isOwnDrag = [](const QDropEvent& event) { return event.source() != nullptr; };
    m_scroll.setOnStep([this] {
        m_offset = std::clamp(m_scroll.value(), 0.0, maxScrollOffset());
        update();
    });
    m_historyActive.jumpTo(1);
    m_historyActive.setOnStep([this] { update(); });
    EdgeFade::apply(*this);
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] { update(); });
    // The pills are painted, so a reader is told of each: the folders as tabs, the one shown selected.
    setAccessibleName(QStringLiteral("Folders"));
    AccessibleParts::install(*this, QAccessible::PageTabList, [this] {
        const auto place
            = [this](const QRectF& frame) { return QRectF(toWidget(frame.topLeft()), frame.size()).toAlignedRect(); };
        std::vector<AccessiblePart> parts;
        parts.push_back({.id = QStringLiteral("history"),
            .role = QAccessible::PageTab,
            .name = QStringLiteral("Clipboard History"),
            .description = {},
            .rect = place(m_historyFrame),
            .selected = !m_activeID,
            .checked = {},
            .focused = hasFocus() && !m_activeID,
            .press = [this] {
                if (m_callbacks.onSelectFolder)
                    m_callbacks.onSelectFolder(std::nullopt);
            }});
        for (const Folder& f : displayFolders()) {
            const auto slot = m_slots.constFind(f.id);
            parts.push_back({.id = f.id.toString(),
                .role = QAccessible::PageTab,
                .name = f.name,
                .description = {},
                .rect = slot == m_slots.cend() ? QRect() : place(*slot),
                .selected = m_activeID == f.id,
                .checked = {},
                .focused = hasFocus() && m_activeID == f.id,
                .press = [this, id = f.id] {
                    if (const Folder* chosen = folder(id); chosen && m_callbacks.onSelectFolder)
                        m_callbacks.onSelectFolder(*chosen);
                }});
        }
        parts.push_back({.id = QStringLiteral("add"),
            .role = QAccessible::PushButton,
            .name = QStringLiteral("New folder"),
            .description = {},
            .rect = place(m_addFrame),
            .selected = {},
            .checked = {},
            .focused = false,
            .press = [this] {
                if (m_callbacks.onNewFolder)
                    m_callbacks.onNewFolder();
            }});
        return parts;
    });
    relayout(Glide::none);
}

FolderStrip::~FolderStrip()
{
    qApp->removeEventFilter(this);
}

// Geometry ---------------------------------------------------------------------------------------------

double FolderStrip::pillHeight() const
{
    const QFontMetricsF metrics(m_semibold);
    return pillInsetY + std::max(metrics.height(), historySymbol.side()) + pillInsetY;
}

double FolderStrip::contentTop() const
{
    return (height() - pillHeight()) / 2;
}

double FolderStrip::pillWidth(const Folder& folder, bool active) const
{
    const QFontMetricsF metrics(active ? m_semibold : m_medium);
    return pillInsetX + dot + labelGap + metrics.horizontalAdvance(folder.name) + pillInsetX;
}

double FolderStrip::historyWidth(bool active) const
{
    const QFontMetricsF metrics(active ? m_semibold : m_medium);
    return pillInsetX + historySymbol.side() + labelGap + metrics.horizontalAdvance(QStringLiteral("Clipboard History"))
        + pillInsetX;
}

QList<QUuid> FolderStrip::storedIDs() const
{
    QList<QUuid> ids;
    ids.reserve(m_folders.size());
    for (const Folder& f : m_folders)
        ids.append(f.id);
    return ids;
}

const Folder* FolderStrip::folder(const QUuid& id) const
{
    for (const Folder& f : m_folders)
        if (f.id == id)
            return &f;
    return nullptr;
}

QList<Folder> FolderStrip::displayFolders() const
{
    if (!draggingFolderID())
        return m_folders;
    QList<Folder> out;
    out.reserve(m_drag.liveOrder.size());
    for (const QUuid& id : m_drag.liveOrder)
        if (const Folder* f = folder(id))
            out.append(*f);
    return out;
}

std::optional<QUuid> FolderStrip::draggingFolderID() const
{
    if (m_drag.dragged.isNull())
        return std::nullopt;
    return m_drag.dragged;
}

FolderStrip::PillMotion& FolderStrip::motion(const QUuid& id)
{
    std::unique_ptr<PillMotion>& slot = m_motion[id];
    if (!slot) {
        slot = std::make_unique<PillMotion>();
        const auto repaint = [this] { update(); };
        slot->x.setOnStep(repaint);
        slot->appear.setOnStep(repaint);
        slot->drop.setOnStep(repaint);
        slot->active.setOnStep(repaint);
    }
    return *slot;
}

void FolderStrip::relayout(Glide glide)
{
    const double h = pillHeight();
    double x = 0;
    m_historyFrame = QRectF(x, 0, historyWidth(!m_activeID), h);
    x += m_historyFrame.width() + spacing;
    m_slots.clear();
    const QEasingCurve curve = Motion::easingCurve(Motion::Curve::easeOut);
    for (const Folder& f : displayFolders()) {
        const QRectF slot(x, 0, pillWidth(f, m_activeID == f.id), h);
        m_slots.insert(f.id, slot);
        PillMotion& m = motion(f.id);
        if (glide == Glide::reorder)
            m.x.animateTo(slot.x(), reorderGlideMs, curve);
        else if (glide == Glide::standard)
            m.x.animateTo(slot.x(), Motion::standard.durationMs, curve);
        else if (!(m.x.isRunning() && m.x.target() == slot.x()))
            m.x.jumpTo(slot.x());
        x += slot.width() + spacing;
    }
    m_addFrame = QRectF(x, 0, addInsetX + addSymbol.side() + addInsetX, h);
    m_contentWidth = m_addFrame.right();
    // The frames of the layout are collected only while no pill is dragged; a drag works against the
    // frames from before it started.
    if (!draggingFolderID())
        m_folderFrames = m_slots;
    setScrollOffset(m_offset);
    updateGeometry();
    update();
    AccessibleParts::changed(*this);
}

QRectF FolderStrip::historyPillFrame() const
{
    return m_historyFrame;
}

QRectF FolderStrip::addButtonFrame() const
{
    return m_addFrame;
}

std::optional<QRectF> FolderStrip::drawnPillFrame(const QUuid& folderID) const
{
    const auto slot = m_slots.constFind(folderID);
    if (slot == m_slots.cend())
        return std::nullopt;
    QRectF frame = *slot;
    if (m_drag.dragged == folderID) {
        const double centre = FolderReorder::draggedSlotCenter(m_drag, storedIDs())
            + FolderReorder::dragOffset(m_drag, storedIDs(), folderID);
        frame.moveLeft(centre - frame.width() / 2);
        return frame;
    }
    const auto m = m_motion.find(folderID);
    if (m != m_motion.end())
        frame.moveLeft(m->second->x.value());
    return frame;
}

const FolderStrip::LeavingPill* FolderStrip::leaving(const QUuid& id) const
{
    for (const auto& pill : m_leaving)
        if (!pill->gone && pill->folder.id == id)
            return pill.get();
    return nullptr;
}

bool FolderStrip::isLeaving(const QUuid& folderID) const
{
    return leaving(folderID) != nullptr;
}

double FolderStrip::pillScale(const QUuid& folderID) const
{
    if (m_drag.dragged == folderID)
        return 1.07;
    if (!m_slots.contains(folderID))
        if (const LeavingPill* pill = leaving(folderID))
            return std::max(pill->fade.value(), 0.00001);
    const auto m = m_motion.find(folderID);
    const double drop = m != m_motion.end() ? m->second->drop.value() : 0;
    const double appear = m != m_motion.end() ? m->second->appear.value() : 1;
    return (1 + 0.06 * drop) * std::max(appear, 0.00001);
}

double FolderStrip::contentWidth() const
{
    return m_contentWidth;
}

double FolderStrip::maxScrollOffset() const
{
    return std::max(0.0, m_contentWidth - width());
}

void FolderStrip::setScrollOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    update();
}

QPointF FolderStrip::toContent(const QPointF& widgetPoint) const
{
    return QPointF(widgetPoint.x() + m_offset, widgetPoint.y() - contentTop());
}

QPointF FolderStrip::toWidget(const QPointF& contentPoint) const
{
    return QPointF(contentPoint.x() - m_offset, contentPoint.y() + contentTop());
}

FolderStrip::Hit FolderStrip::hitAt(const QPointF& widgetPoint) const
{
    const QPointF at = toContent(widgetPoint);
    if (continuousRoundedRect(m_historyFrame, radius).contains(at))
        return {Hit::Kind::history, {}};
    if (m_addFrame.contains(at))
        return {Hit::Kind::addButton, {}};
    // The dragged pill lies on top.
    if (const auto dragged = draggingFolderID())
        if (const auto frame = drawnPillFrame(*dragged); frame && continuousRoundedRect(*frame, radius).contains(at))
            return {Hit::Kind::folder, *dragged};
    for (const Folder& f : displayFolders()) {
        const auto frame = drawnPillFrame(f.id);
        if (frame && continuousRoundedRect(*frame, radius).contains(at))
            return {Hit::Kind::folder, f.id};
    }
    return {};
}

QSize FolderStrip::sizeHint() const
{
    return QSize(int(std::ceil(m_contentWidth)), int(std::ceil(pillHeight() + 2 * verticalRoom)));
}

QSize FolderStrip::minimumSizeHint() const
{
    return QSize(60, int(std::ceil(pillHeight() + 2 * verticalRoom)));
}

// Inputs -------------------------------------------------------------------------------------------------

void FolderStrip::setFolders(const QList<Folder>& folders)
{
    QSet<QUuid> before;
    for (const Folder& f : std::as_const(m_folders))
        before.insert(f.id);
    QSet<QUuid> after;
    for (const Folder& f : folders)
        after.insert(f.id);
    const bool setChanged = m_hasFolders && before != after;
    // Pills that finished leaving are dropped here, outside their animation's own signal.
    std::erase_if(m_leaving, [](const auto& pill) { return pill->gone; });
    if (setChanged) {
        for (const Folder& f : std::as_const(m_folders)) {
            if (after.contains(f.id) || f.id == m_drag.dragged)
                continue;
            const std::optional<QRectF> frame = drawnPillFrame(f.id);
            if (!frame)
                continue;
            auto pill = std::make_unique<LeavingPill>();
            pill->folder = f;
            pill->frame = *frame;
            const auto m = m_motion.find(f.id);
            pill->active = m != m_motion.end() ? m->second->active.value() : 0;
            LeavingPill* raw = pill.get();
            pill->fade.setOnStep([this] { update(); });
            pill->fade.setOnFinished([this, raw] {
                raw->gone = true;
                update();
            });
            pill->fade.animateTo(0, Motion::standard.durationMs, Motion::easingCurve(Motion::Curve::easeOut));
            m_leaving.push_back(std::move(pill));
        }
    }
    m_folders = folders;
    m_hasFolders = true;
    for (auto it = m_motion.begin(); it != m_motion.end();) {
        if (!after.contains(it->first))
            it = m_motion.erase(it);
        else
            ++it;
    }
    if (m_dropTarget && !after.contains(*m_dropTarget))
        m_dropTarget.reset();
    if (m_drag.dragged.isNull() || after.contains(m_drag.dragged)) {
        if (!m_drag.dragged.isNull()) {
            // Folders added or removed while a pill is dragged join or leave the live order.
            QList<QUuid> live;
            for (const QUuid& id : std::as_const(m_drag.liveOrder))
                if (after.contains(id))
                    live.append(id);
            for (const Folder& f : folders)
                if (!live.contains(f.id))
                    live.append(f.id);
            m_drag.liveOrder = live;
        }
    } else {
        resetDrag();
    }
    const QEasingCurve curve = Motion::easingCurve(Motion::Curve::easeOut);
    if (setChanged) {
        for (const Folder& f : folders) {
            if (before.contains(f.id))
                continue;
            PillMotion& m = motion(f.id);
            m.appear.jumpTo(0);
            m.appear.animateTo(1, Motion::standard.durationMs, curve);
        }
    }
    // A new pill starts in its slot and grows there; the others glide aside.
    for (const Folder& f : folders)
        if (!before.contains(f.id))
            motion(f.id);
    relayout(setChanged ? Glide::standard : Glide::none);
    if (setChanged)
        for (const Folder& f : folders)
            if (!before.contains(f.id))
                motion(f.id).x.jumpTo(m_slots.value(f.id).x());
    for (const Folder& f : folders)
        if (!before.contains(f.id))
            motion(f.id).active.jumpTo(m_activeID == f.id ? 1 : 0);
}

void FolderStrip::setActiveFolderID(const std::optional<QUuid>& id)
{
    if (id == m_activeID)
        return;
    const std::optional<QUuid> old = m_activeID;
    m_activeID = id;
    const QEasingCurve curve = Motion::easingCurve(Motion::Curve::easeOut);
    const int ms = Motion::standard.durationMs;
    if (old && m_motion.count(*old))
        motion(*old).active.animateTo(0, ms, curve);
    if (id)
        motion(*id).active.animateTo(1, ms, curve);
    m_historyActive.animateTo(id ? 0 : 1, ms, curve);
    relayout(Glide::none);
    scrollToActive();
    if (hasFocus())
        AccessibleParts::focusMoved(*this);
}

void FolderStrip::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The keyboard is on the shown folder's pill, not on the strip as a whole.
    AccessibleParts::focusMovedAfterFocusIn(*this);
}

void FolderStrip::scrollToActive()
{
    // A dragged pill's neighbours are moving; the strip holds still until the drag ends.
    if (draggingFolderID())
        return;
    QRectF frame = m_historyFrame;
    if (m_activeID) {
        const auto slot = m_slots.constFind(*m_activeID);
        if (slot == m_slots.cend())
            return;
        frame = *slot;
    }
    const double target = std::clamp(frame.center().x() - width() / 2.0, 0.0, maxScrollOffset());
    m_scroll.jumpTo(m_offset);
    m_scroll.animateTo(target, scrollMs, Motion::easingCurve(Motion::Curve::easeOut));
}

void FolderStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setScrollOffset(m_offset);
}

void FolderStrip::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel turns vertically; the strip runs sideways, so the larger axis scrolls it.
    const QPoint pixels = event->pixelDelta();
    const QPointF delta = pixels.isNull() ? QPointF(event->angleDelta()) * 0.5 : QPointF(pixels);
    const double step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    m_scroll.jumpTo(m_offset);
    setScrollOffset(m_offset - step);
    event->accept();
}

// Clip drops -------------------------------------------------------------------------------------------

void FolderStrip::pillTargeted(const QUuid& folderID, bool targeted)
{
    const QEasingCurve curve = Motion::easingCurve(Motion::Curve::easeOut);
    const int ms = Motion::standard.durationMs;
    if (targeted) {
        if (m_dropTarget == folderID)
            return;
        if (m_context.haptics)
            m_context.haptics->alignment();
        if (m_dropTarget && m_motion.count(*m_dropTarget))
            motion(*m_dropTarget).drop.animateTo(0, ms, curve);
        m_dropTarget = folderID;
        motion(folderID).drop.animateTo(1, ms, curve);
        return;
    }
    // A pill that lost the highlight to another one already leaves it there.
    if (m_dropTarget != folderID)
        return;
    m_dropTarget.reset();
    motion(folderID).drop.animateTo(0, ms, curve);
}

bool FolderStrip::dropOnPill(const QUuid& folderID, const QList<QByteArray>& payloads)
{
    bool accepted = false;
    for (const QByteArray& payload : payloads) {
        const auto clipID = clipIDFromDragData(payload);
        if (!clipID)
            continue;
        accepted = true;
        if (m_callbacks.onDropItem)
            m_callbacks.onDropItem(*clipID, folderID);
    }
    return accepted;
}

void FolderStrip::dragOver(const QPointF& widgetPoint, QDropEvent* event)
{
    const Hit hit = hitAt(widgetPoint);
    const std::optional<QUuid> over = hit.kind == Hit::Kind::folder ? std::optional<QUuid>(hit.folderID) : std::nullopt;
    if (over != m_pillUnderDrag) {
        const std::optional<QUuid> left = m_pillUnderDrag;
        m_pillUnderDrag = over;
        // The pill entered reports first; the one left may report late, as it would on its own.
        if (over)
            pillTargeted(*over, true);
        if (left)
            pillTargeted(*left, false);
    }
    if (over)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(QString(clipDragMimeType)) || !(isOwnDrag && isOwnDrag(*event))) {
        event->ignore();
        return;
    }
    // Entering the strip is accepted so that the pills under the pointer hear of the drag as it moves.
    event->acceptProposedAction();
    dragOver(event->position(), event);
    event->acceptProposedAction();
}

void FolderStrip::dragMoveEvent(QDragMoveEvent* event)
{
    dragOver(event->position(), event);
}

void FolderStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    if (const std::optional<QUuid> left = std::exchange(m_pillUnderDrag, std::nullopt))
        pillTargeted(*left, false);
}

void FolderStrip::dropEvent(QDropEvent* event)
{
    const Hit hit = hitAt(event->position());
    const std::optional<QUuid> under = std::exchange(m_pillUnderDrag, std::nullopt);
    bool accepted = false;
    if (hit.kind == Hit::Kind::folder && isOwnDrag && isOwnDrag(*event)) {
        QList<QByteArray> payloads;
        const QByteArray data = event->mimeData()->data(QString(clipDragMimeType));
        if (!data.isEmpty())
            payloads.append(data);
        accepted = dropOnPill(hit.folderID, payloads);
    }
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
    // The drag is over: the pill that held it is left.
    if (under)
        pillTargeted(*under, false);
}

// Reordering and clicks ----------------------------------------------------------------------------------

void FolderStrip::reorderChanged(const QUuid& folderID, double startX, double currentX)
{
    if (m_drag.dragged != folderID) {
        if (!folder(folderID))
            return;
        m_drag.dragged = folderID;
        m_drag.liveOrder = storedIDs();
        m_drag.startFrames = m_folderFrames;
        const auto frame = m_folderFrames.constFind(folderID);
        m_drag.grabOffset = frame != m_folderFrames.cend() ? startX - frame->center().x() : 0;
        m_scroll.jumpTo(m_offset);
        qApp->installEventFilter(this);
    }
    m_drag.locationX = currentX;
    const QList<QUuid> proposed
        = FolderReorder::proposedOrder(storedIDs(), folderID, m_drag.startFrames, m_drag.wantedCentre());
    if (proposed != m_drag.liveOrder) {
        if (m_context.haptics)
            m_context.haptics->alignment();
        m_drag.liveOrder = proposed;
        relayout(Glide::reorder);
        return;
    }
    update();
}

void FolderStrip::resetDrag()
{
    qApp->removeEventFilter(this);
    m_drag.dragged = QUuid();
    m_drag.locationX = 0;
    m_drag.grabOffset = 0;
    if (m_press)
        m_press->reordering = false;
}

void FolderStrip::reorderEnded()
{
    if (!draggingFolderID())
        return;
    const QList<QUuid> order = m_drag.liveOrder;
    if (m_callbacks.onReorderFolders)
        m_callbacks.onReorderFolders(order);
    resetDrag();
    relayout(Glide::none);
}

void FolderStrip::reorderCancelled()
{
    if (!draggingFolderID())
        return;
    resetDrag();
    m_press.reset();
    relayout(Glide::reorder);
}

bool FolderStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (draggingFolderID() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reorderCancelled();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FolderStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position());
    m_press = Press{hit, event->position(), toContent(event->position()).x(), false};
    event->accept();
}

void FolderStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab was lost): the drag ends without an order.
        reorderCancelled();
        m_press.reset();
        return;
    }
    if (m_press->hit.kind != Hit::Kind::folder)
        return;
    const QPointF moved = event->position() - m_press->widgetPoint;
    if (!m_press->reordering && std::hypot(moved.x(), moved.y()) < minimumDragDistance)
        return;
    m_press->reordering = true;
    reorderChanged(m_press->hit.folderID, m_press->contentX, toContent(event->position()).x());
}

void FolderStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    if (press.reordering) {
        reorderEnded();
        return;
    }
    const Hit hit = hitAt(event->position());
    if (hit.kind != press.hit.kind || hit.folderID != press.hit.folderID)
        return;
    switch (hit.kind) {
    case Hit::Kind::history:
        if (m_callbacks.onSelectFolder)
            m_callbacks.onSelectFolder(std::nullopt);
        break;
    case Hit::Kind::folder:
        if (const Folder* f = folder(hit.folderID); f && m_callbacks.onSelectFolder)
            m_callbacks.onSelectFolder(*f);
        break;
    case Hit::Kind::addButton:
        if (m_callbacks.onNewFolder)
            m_callbacks.onNewFolder();
        break;
    case Hit::Kind::none:
        break;
    }
}

QMenu* FolderStrip::contextMenuFor(const Folder& folder)
{
    auto* menu = new QMenu(this);
    const Folder f = folder;
    QAction* rename = menu->addAction(QStringLiteral("Rename Folder..."));
    connect(rename, &QAction::triggered, this, [this, f] {
        if (m_callbacks.onRenameFolder)
            m_callbacks.onRenameFolder(f);
    });
    QAction* remove = menu->addAction(QStringLiteral("Delete Folder"));
    connect(remove, &QAction::triggered, this, [this, f] {
        if (m_callbacks.onDeleteFolder)
            m_callbacks.onDeleteFolder(f);
    });
    applyControlPalette(*menu, m_context.appearanceState());
    return menu;
}

void FolderStrip::contextMenuEvent(QContextMenuEvent* event)
{
    const Hit hit = hitAt(event->pos());
    const Folder* f = hit.kind == Hit::Kind::folder ? folder(hit.folderID) : nullptr;
    if (!f) {
        event->ignore();
        return;
    }
    QMenu* menu = contextMenuFor(*f);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool FolderStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (hitAt(help->pos()).kind == Hit::Kind::addButton) {
            const QRectF frame(toWidget(m_addFrame.topLeft()), m_addFrame.size());
            QToolTip::showText(help->globalPos(), QStringLiteral("New folder"), this, frame.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void FolderStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    reorderCancelled();
    m_press.reset();
}

void FolderStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        reorderCancelled();
}

// Drawing ------------------------------------------------------------------------------------------------

void FolderStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppearanceState a = m_context.appearanceState();
    p.translate(-m_offset, contentTop());
    paintHistory(p, a);
    for (const auto& pill : m_leaving)
        if (!pill->gone)
            paintPillAt(p, pill->folder, pill->frame, 0, pill->active, pill->fade.value(), false, a);
    const QList<Folder> shown = displayFolders();
    const Folder* dragged = nullptr;
    for (const Folder& f : shown) {
        if (f.id == m_drag.dragged) {
            dragged = &f;
            continue;
        }
        paintPill(p, f, a);
    }
    paintAddButton(p, a);
    if (dragged)
        paintPill(p, *dragged, a);
}

void FolderStrip::paintHistory(QPainter& p, const AppearanceState& a) const
{
    const QRectF frame = m_historyFrame;
    const QPainterPath shape = continuousRoundedRect(frame, radius);
    p.fillPath(shape, withAlpha(Semantic::controlFillHover.color(a), m_historyActive.value()));
    const QColor text = Semantic::textPrimary.color(a);
    const double mid = frame.center().y();
    historySymbol.paint(p, QPointF(frame.left() + pillInsetX + historySymbol.side() / 2, mid), text);
    const QFont& font = m_activeID ? m_medium : m_semibold;
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(text);
    p.drawText(QPointF(frame.left() + pillInsetX + historySymbol.side() + labelGap,
                   mid + (metrics.ascent() - metrics.descent()) / 2),
        QStringLiteral("Clipboard History"));
    if (!m_activeID)
        paintFocusRing(p, frame, a);
}

void FolderStrip::paintFocusRing(QPainter& p, const QRectF& frame, const AppearanceState& a) const
{
    // The keyboard is on the shown folder's pill (Left and Right move it along): the ring says so, as
    // a reader is told.
    FocusRing::paint(p, *this, continuousRoundedRect(FocusRing::inset(frame), radius - FocusRing::width / 2), a);
}

void FolderStrip::paintPill(QPainter& p, const Folder& folder, const AppearanceState& a) const
{
    const std::optional<QRectF> drawn = drawnPillFrame(folder.id);
    if (!drawn)
        return;
    const auto m = m_motion.find(folder.id);
    const bool dragging = m_drag.dragged == folder.id;
    const double drop = m != m_motion.end() ? m->second->drop.value() : 0;
    const double active = dragging ? 1 : (m != m_motion.end() ? m->second->active.value() : 0);
    const double appear = m != m_motion.end() ? m->second->appear.value() : 1;
    paintPillAt(p, folder, *drawn, drop, active, appear, dragging, a);
}

void FolderStrip::paintPillAt(QPainter& p, const Folder& folder, const QRectF& frame, double drop, double active,
    double appear, bool dragging, const AppearanceState& a) const
{
    const double scale = dragging ? 1.07 : (1 + 0.06 * drop) * std::max(appear, 0.00001);
    const QColor colour = folderColor(folder);

    p.save();
    p.setOpacity(std::clamp(appear, 0.0, 1.0));
    const QPointF centre = frame.center();
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const QPainterPath shape = continuousRoundedRect(frame, radius);
    if (dragging) {
        // A soft shadow below the lifted pill: its shape blurred by drawing it small and scaling it up.
        const QColor shadow = Semantic::cardShadowLifted.color(a);
        const double blur = 9;
        const QRectF area = frame.adjusted(-blur, -blur, blur, blur).translated(0, 5);
        QImage small(QSize(std::max(1, int(area.width() / 4)), std::max(1, int(area.height() / 4))),
            QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        {
            QPainter sp(&small);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.scale(small.width() / area.width(), small.height() / area.height());
            sp.translate(-area.topLeft() + QPointF(0, 5));
            sp.fillPath(shape, shadow);
        }
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, small);
        p.restore();
    }
    QColor ground = withAlpha(Semantic::controlFillHover.color(a), active * (1 - drop));
    p.fillPath(shape, ground);
    if (drop > 0) {
        p.fillPath(shape, withAlpha(colour, 0.32 * drop));
        p.setPen(QPen(withAlpha(colour, 0.9 * drop), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75));
    }
    const double mid = frame.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(frame.left() + pillInsetX, mid - dot / 2, dot, dot));
    const QFont& font = m_activeID == folder.id ? m_semibold : m_medium;
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(Semantic::textPrimary.color(a));
    p.drawText(QPointF(frame.left() + pillInsetX + dot + labelGap, mid + (metrics.ascent() - metrics.descent()) / 2),
        folder.name);
    if (m_activeID == folder.id && !dragging)
        paintFocusRing(p, frame, a);
    p.restore();
}

void FolderStrip::paintAddButton(QPainter& p, const AppearanceState& a) const
{
    addSymbol.paint(p, m_addFrame.center(), Semantic::textPrimary.color(a));
}

} // namespace gloamer
