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

bool isHiddenByPage(const QRect& field, bool showing, int boxes,
    const std::function<std::optional<QRect>(int index)>& box,
    const std::function<std::optional<bool>(int index)>& scrolls)
{
    const auto scrolledOutOf = [&](int index) { return !scrolls || scrolls(index).value_or(true); };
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
            return !scrolledOutOf(i);
        const bool inView = field.intersects(*view);
        if (!inView && (field.right() < place->left() || field.bottom() < place->top()))
            return true;
        // In view, not shown, and still partly inside the box it overflows: that box, showing the
        // rest, is not what keeps it away; it is clipped to nothing (a box of no size that clips says
        // nothing of its place).
        if (inView && field.intersects(*place))
            return true;
        // Wholly out of the box: scrolled out of it, if the box scrolls.
        if (scrolledOutOf(i))
            return false;
        // A box that does not scroll may clip it or let it overflow in sight (a wrapper of the window's
        // height under a taller form, the page scrolling): the boxes around it and the page tell. Only
        // beside the page, past a box it overflows sideways, is it where nobody scrolls: pages that
        // scroll down rarely scroll sideways, and say so only as a whole.
        if (!inView && field.left() > view->right() && field.left() > place->right())
            return true;
    }
    // Every box holds it, its page's view too: a field there that does not show is clipped away.
    return !showing && page().has_value();
}

} // namespace gloamer::FieldVisibility
