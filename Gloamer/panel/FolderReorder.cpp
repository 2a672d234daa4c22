#include "panel/FolderReorder.h"

namespace gloamer::FolderReorder {

qsizetype insertionIndex(const QList<QUuid>& others, const Frames& startFrames, double x)
{
    for (qsizetype i = 0; i < others.size(); ++i) {
        const auto frame = startFrames.constFind(others[i]);
        if (frame != startFrames.cend() && frame->center().x() > x)
            return i;
    }
    return others.size();
}

QList<QUuid> proposedOrder(const QList<QUuid>& stored, const QUuid& dragged, const Frames& startFrames, double x)
{
    QList<QUuid> others = stored;
    others.removeAll(dragged);
    others.insert(insertionIndex(others, startFrames, x), dragged);
    return others;
}

double draggedSlotCenter(const Drag& drag, const QList<QUuid>& stored)
{
    const qsizetype k = drag.liveOrder.indexOf(drag.dragged);
    if (drag.dragged.isNull() || k < 0 || stored.isEmpty() || !drag.startFrames.contains(stored.front()))
        return drag.wantedCentre();
    double x = drag.startFrames.value(stored.front()).left();
    for (qsizetype i = 0; i < k; ++i)
        x += drag.startFrames.value(drag.liveOrder[i]).width() + spacing;
    return x + drag.startFrames.value(drag.dragged).width() / 2;
}

double dragOffset(const Drag& drag, const QList<QUuid>& stored, const QUuid& folder)
{
    if (drag.dragged.isNull() || folder != drag.dragged)
        return 0;
    return drag.wantedCentre() - draggedSlotCenter(drag, stored);
}

} // namespace gloamer::FolderReorder
