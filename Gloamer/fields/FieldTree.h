#pragma once

#include "platform/FieldNode.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

class Accessibility;

// The readers' view of another application's tree: what they walk, so that their logic runs over
// synthetic trees as well as the live one. A text read that fails, times out or is empty is absent.
struct FieldTree {
    std::function<std::optional<QString>(const FieldNode&, const QString& attribute)> string;
    std::function<std::optional<FieldNode>(const FieldNode&, const QString& attribute)> element;
    std::function<std::vector<FieldNode>(const FieldNode&)> children;
    // Where the node stands on screen; nullopt when unknown.
    std::function<std::optional<QRect>(const FieldNode&)> frame;
    // A state of the node that its application answers yes or no (AX::showing, AX::visible,
    // AX::selected); nullopt when unknown.
    std::function<std::optional<bool>(const FieldNode&, const QString& attribute)> flag;
    // Whether the most recent read failed because the application did not answer in time.
    std::function<bool()> didTimeOut;

    // The live tree over the accessibility seam, with its own time-out flag: each walk or label read
    // makes its own.
    static FieldTree over(Accessibility& accessibility);
};

} // namespace gloamer
