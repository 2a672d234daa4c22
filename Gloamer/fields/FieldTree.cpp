#include "fields/FieldTree.h"

#include "platform/Accessibility.h"
#include "platform/AccessibilityNames.h"

#include <memory>

namespace gloamer {

FieldTree FieldTree::over(Accessibility& accessibility)
{
    // Set, not accumulated, after every read: it tells about the most recent one only.
    auto timedOut = std::make_shared<bool>(false);
    FieldTree tree;
    tree.string = [&accessibility, timedOut](const FieldNode& node, const QString& attribute) {
        const AccessibilityRead read = accessibility.read(node, attribute);
        *timedOut = read.timedOut();
        return read.string();
    };
    tree.element = [&accessibility, timedOut](const FieldNode& node, const QString& attribute) {
        const AccessibilityRead read = accessibility.read(node, attribute);
        *timedOut = read.timedOut();
        return read.element();
    };
    tree.children = [&accessibility, timedOut](const FieldNode& node) {
        const AccessibilityRead read = accessibility.read(node, AX::children);
        *timedOut = read.timedOut();
        return read.elements().value_or(std::vector<FieldNode>());
    };
    tree.frame = [&accessibility, timedOut](const FieldNode& node) {
        const AccessibilityRead read = accessibility.read(node, AX::frame);
        *timedOut = read.timedOut();
        return read.rect();
    };
    tree.flag = [&accessibility, timedOut](const FieldNode& node, const QString& attribute) -> std::optional<bool> {
        const AccessibilityRead read = accessibility.read(node, attribute);
        *timedOut = read.timedOut();
        if (const bool* answer = std::get_if<bool>(&read.value))
            return *answer;
        return std::nullopt;
    };
    tree.didTimeOut = [timedOut] { return *timedOut; };
    return tree;
}

} // namespace gloamer
