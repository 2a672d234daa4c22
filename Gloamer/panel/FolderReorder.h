#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QUuid>

#include <optional>

// The arithmetic of dragging a folder pill sideways. Everything is measured in the strip's content
// space (unchanged by scrolling) against the pills' frames frozen when the drag started, so moving
// pills never feed back into the order they are moving to.
namespace gloamer::FolderReorder {

using Frames = QHash<QUuid, QRectF>;

// The gap between two pills.
inline constexpr double spacing = 3;

// Where the dragged pill goes among `others` (the stored order without it) when its centre is at `x`:
// before the first of them, in order, whose starting centre lies right of `x`; after all of them when
// none does. Others without a starting frame are passed over.
qsizetype insertionIndex(const QList<QUuid>& others, const Frames& startFrames, double x);

// The stored order with `dragged` moved to the insertion index for a centre at `x`.
QList<QUuid> proposedOrder(const QList<QUuid>& stored, const QUuid& dragged, const Frames& startFrames, double x);

struct Drag {
    QUuid dragged;
    QList<QUuid> liveOrder;
    Frames startFrames;
    double locationX = 0;
    double grabOffset = 0;

    // Where the pointer wants the dragged pill's centre.
    double wantedCentre() const { return locationX - grabOffset; }
};

// The centre of the slot the dragged pill holds in the live order: the stored first pill's starting
// left edge, plus the starting widths (and the gap after each) of the pills before it in the live
// order, plus half its own starting width. Without the frames to work it out, the wanted centre.
double draggedSlotCenter(const Drag& drag, const QList<QUuid>& stored);

// How far the dragged pill is drawn from its slot so that its centre sits under the pointer; zero for
// every other pill.
double dragOffset(const Drag& drag, const QList<QUuid>& stored, const QUuid& folder);

} // namespace gloamer::FolderReorder
