#pragma once

#include <QRect>

#include <optional>
#include <vector>

namespace gloamer::FieldOrder {

// The order in which fields stand on screen, top to bottom and then left to right, as positions into
// `frames` (given in the order the fields were listed) — but only when the listed order plainly
// disagrees with the screen: a field listed before another in the same column stands wholly below it.
// A tree usually follows the screen, and a form laid out in columns is meant to be read down each
// column, so nothing (keep the listed order) when no such pair exists or a frame is unknown.
std::optional<std::vector<int>> screenOrder(const std::vector<std::optional<QRect>>& frames);

} // namespace gloamer::FieldOrder
