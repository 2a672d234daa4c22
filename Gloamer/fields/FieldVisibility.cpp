#include "fields/FieldVisibility.h"

namespace gloamer::FieldVisibility {

namespace {

bool hasSize(const QRect& box)
{
    return box.width() > 0 && box.height() > 0;
}

bool isThin(const QRect& box)
{
    return box.width() < minimumSide || box.height() < minimumSide;
}

} // namespace

bool isHiddenByPage(
    const QRect& field, bool showing, int boxes, const std::function<std::optional<QRect>(int index)>& box)
{
    // Firefox gives no place (-1, -1, -1 x -1) to an empty box, and for a moment to fields of a page
    // it has only just laid out: only the field's state can tell then.
    if (!hasSize(field))
        return !showing;
    if (isThin(field))
        return true;
    if (boxes <= 0)
        return false;
    std::optional<std::optional<QRect>> pageAsked;
    const auto page = [&]() -> std::optional<QRect> {
        if (!pageAsked)
            pageAsked = box(boxes - 1);
        return *pageAsked && hasSize(**pageAsked) ? **pageAsked : std::optional<QRect>();
    };
    for (int i = 0; i < boxes; ++i) {
        const bool isPage = i == boxes - 1;
        const std::optional<QRect> place = isPage ? page() : box(i);
        if (!place || !hasSize(*place) || place->contains(field))
            continue;
        if (!isPage && isThin(*place))
            return true;
        if (showing)
            return false;
        const std::optional<QRect> view = page();
        if (!view)
            return false;
        if (field.right() < view->left())
            return true;
        if (isPage)
            return false; // scrolled out of view
        if (!field.intersects(*view))
            return field.right() < place->left() || field.bottom() < place->top();
        // In view, not shown, and still partly inside the box it overflows: that box, showing the
        // rest, is not what keeps it away; it is clipped to nothing (a box of no size that clips says
        // nothing of its place). Wholly out of the box, it is scrolled out of it.
        return field.intersects(*place);
    }
    // Every box holds it, its page's view too: a field there that does not show is clipped away.
    return !showing && page().has_value();
}

} // namespace gloamer::FieldVisibility
