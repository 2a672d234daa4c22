#include "fields/FieldOrder.h"

#include <algorithm>
#include <numeric>

namespace gloamer::FieldOrder {

namespace {

bool sameColumn(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

bool listedOrderDisagrees(const std::vector<QRect>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t j = i + 1; j < frames.size(); ++j) {
            if (sameColumn(frames[i], frames[j]) && frames[i].top() > frames[j].bottom())
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::vector<int>> screenOrder(const std::vector<std::optional<QRect>>& frames)
{
    std::vector<QRect> known;
    known.reserve(frames.size());
    for (const std::optional<QRect>& frame : frames) {
        if (!frame || frame->isEmpty())
            return std::nullopt;
        known.push_back(*frame);
    }
    if (!listedOrderDisagrees(known))
        return std::nullopt;

    std::vector<int> order(known.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return known[a].top() < known[b].top(); });
    // Fields whose tops lie above the middle of the topmost one still to place share its line, however
    // their heights differ (a text area beside an entry).
    std::vector<int> result;
    result.reserve(order.size());
    for (size_t start = 0; start < order.size();) {
        const int middle = known[order[start]].center().y();
        size_t end = start + 1;
        while (end < order.size() && known[order[end]].top() <= middle)
            ++end;
        std::stable_sort(order.begin() + std::ptrdiff_t(start), order.begin() + std::ptrdiff_t(end),
            [&](int a, int b) { return known[a].left() < known[b].left(); });
        result.insert(result.end(), order.begin() + std::ptrdiff_t(start), order.begin() + std::ptrdiff_t(end));
        start = end;
    }
    return result;
}

} // namespace gloamer::FieldOrder
