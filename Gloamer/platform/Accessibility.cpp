#include "platform/Accessibility.h"

namespace gloamer {

std::optional<QString> AccessibilityRead::string() const
{
    if (const QString* text = std::get_if<QString>(&value); text && !text->isEmpty())
        return *text;
    return std::nullopt;
}

std::optional<FieldNode> AccessibilityRead::element() const
{
    if (const FieldNode* node = std::get_if<FieldNode>(&value); node && !node->isNull())
        return *node;
    return std::nullopt;
}

std::optional<std::vector<FieldNode>> AccessibilityRead::elements() const
{
    if (const auto* nodes = std::get_if<std::vector<FieldNode>>(&value))
        return *nodes;
    return std::nullopt;
}

std::optional<qint64> AccessibilityRead::number() const
{
    if (const qint64* number = std::get_if<qint64>(&value))
        return *number;
    return std::nullopt;
}

std::optional<QRect> AccessibilityRead::rect() const
{
    if (const QRect* rect = std::get_if<QRect>(&value))
        return *rect;
    return std::nullopt;
}

} // namespace gloamer
