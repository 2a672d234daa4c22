#pragma once

#include <QRect>

#include <functional>
#include <optional>

namespace gloamer::FieldVisibility {

// Below this many pixels wide or high a field, or the strip it is drawn in, holds nothing a person
// can read or click.
inline constexpr int minimumSide = 2;

// Whether a page hides a field from the person in front of it: a field the page keeps out of sight
// (the hidden-field autofill trick) must never be given their values, while a field merely scrolled
// out of view is theirs to fill. Both browsers call a field scrolled out of view "not showing", as
// they do one clipped to nothing or placed off the page, so the places tell them apart.
//
// `field` is where the field stands, `showing` whether its browser says it shows. `box(i)` gives the
// places of the boxes it stands in, innermost (its parent, i = 0) first, up to its outermost page at
// `boxes - 1`: the page's view in its window (a frame's page is one more box on the way); nullopt
// where a place is unknown. Boxes are asked for in order, and only as far as the answer needs.
//
// Hidden: a field without a place that does not show; a field too small to read; one standing out of a box a pixel thin (laid out in a strip
// nobody sees); and, among those not showing, one left of its page (off the page: a page scrolls no
// further left than its start), one outside its page's view to the left of or above a box within the
// page that does not hold it (placed off the page from its form), and one in its page's view that
// every box holds or that is partly inside the box it overflows (clipped to nothing). A field outside
// its page's view below or beside it, or wholly out of a box within the page, as one scrolled out of
// a scrolling box is, is listed, but only where that page or box can be scrolled by its user:
// `scrolls(i)` tells whether box `i` can (nullopt: unknown, taken as yes). A page that cannot be
// scrolled keeps whatever lies outside its view where nobody can ever see it. A box that cannot be
// scrolled may show what overflows it, so it decides nothing alone: the boxes around it and the page
// do, save for a field right of the page's view and of such a box, which nobody scrolls to. A box without a size (a
// wrapper that only groups, as `display: contents` does, or an empty one) holds nothing and is passed
// over.
bool isHiddenByPage(const QRect& field, bool showing, int boxes,
    const std::function<std::optional<QRect>(int index)>& box,
    const std::function<std::optional<bool>(int index)>& scrolls = {});

} // namespace gloamer::FieldVisibility
