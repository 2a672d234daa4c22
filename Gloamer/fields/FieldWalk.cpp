#include "fields/FieldWalk.h"

#include "fields/FieldLabels.h"
#include "fields/FocusContextReader.h"
#include "platform/AccessibilityNames.h"

namespace gloamer {

QString enumerationLimitName(EnumerationLimit limit)
{
    switch (limit) {
    case EnumerationLimit::NodeBudget: return QStringLiteral("nodeBudget");
    case EnumerationLimit::Depth: return QStringLiteral("depth");
    case EnumerationLimit::FieldCap: return QStringLiteral("fieldCap");
    case EnumerationLimit::Deadline: return QStringLiteral("deadline");
    case EnumerationLimit::AXTimeout: return QStringLiteral("axTimeout");
    }
    return {};
}

FieldWalk::FieldWalk(FieldTree tree, FieldContext base, Clock now, std::function<void()> yield)
    : tree_(std::move(tree)), base_(std::move(base)), now_(std::move(now)), yield_(std::move(yield)),
      deadline_(now_() + deadline), chunkStart_(now_())
{
}

template <typename Read>
auto FieldWalk::step(Read&& read) -> std::optional<decltype(read())>
{
    if (stop_)
        return std::nullopt;
    if (now_() >= deadline_) {
        stop_ = Stop::Deadline;
        return std::nullopt;
    }
    if (now_() - chunkStart_ >= workStretch) {
        if (yield_)
            yield_();
        chunkStart_ = now_();
        if (now_() >= deadline_) {
            stop_ = Stop::Deadline;
            return std::nullopt;
        }
    }
    const auto started = now_();
    auto value = read();
    if (now_() - started >= slowRead && tree_.didTimeOut()) {
        stop_ = Stop::AXTimeout;
        return std::nullopt;
    }
    return value;
}

FieldEnumeration FieldWalk::run(const FieldNode& root, bool requiresWebArea)
{
    walk(root, requiresWebArea);
    if (stop_) {
        switch (*stop_) {
        case Stop::NodeBudget: result_.limit = EnumerationLimit::NodeBudget; break;
        case Stop::FieldCap: result_.limit = EnumerationLimit::FieldCap; break;
        case Stop::Deadline: result_.limit = EnumerationLimit::Deadline; break;
        case Stop::AXTimeout: result_.limit = EnumerationLimit::AXTimeout; break;
        }
    } else if (depthTruncated_) {
        result_.limit = EnumerationLimit::Depth;
    }
    return result_;
}

QString FieldWalk::noWebAreaReason() const
{
    if (stop_ && result_.limit)
        return enumerationLimitName(*result_.limit);
    if (depthTruncated_)
        return QStringLiteral("web area deeper than maxAnchorDepth");
    return QStringLiteral("tree asleep or chrome-only");
}

void FieldWalk::walk(const FieldNode& root, bool requiresWebArea)
{
    if (!requiresWebArea) {
        visit(root, 0);
        return;
    }
    const std::optional<FieldNode> webArea = findWebArea(root, 0);
    if (!webArea) {
        missedWebArea_ = true;
        return;
    }
    const auto children = step([&] { return tree_.children(*webArea); });
    if (!children)
        return;
    for (const FieldNode& child : *children) {
        if (stop_)
            break;
        visit(child, 1);
    }
}

std::optional<FieldNode> FieldWalk::findWebArea(const FieldNode& node, int depth)
{
    if (stop_)
        return std::nullopt;
    if (depth >= maxAnchorDepth) {
        depthTruncated_ = true;
        return std::nullopt;
    }
    if (budget_ == 0) {
        stop_ = Stop::NodeBudget;
        return std::nullopt;
    }
    --budget_;
    const auto role = step([&] { return tree_.string(node, AX::role); });
    if (!role)
        return std::nullopt;
    if (*role == AX::webArea)
        return node;
    const auto children = step([&] { return tree_.children(node); });
    if (!children)
        return std::nullopt;
    for (const FieldNode& child : *children) {
        if (stop_)
            break;
        if (auto found = findWebArea(child, depth + 1))
            return found;
    }
    return std::nullopt;
}

void FieldWalk::visit(const FieldNode& node, int depth)
{
    if (stop_)
        return;
    if (budget_ == 0) {
        stop_ = Stop::NodeBudget;
        return;
    }
    --budget_;
    const auto role = step([&] { return tree_.string(node, AX::role); });
    if (!role)
        return;
    if (*role && FieldEligibility::eligibleRoles().contains(**role)) {
        const auto subrole = step([&] { return tree_.string(node, AX::subrole); });
        if (!subrole)
            return;
        if (FieldEligibility::hasEligibleRole(*role, *subrole)) {
            if (int(result_.fields.size()) < fieldCap)
                collect(node, **role, *subrole);
            else
                stop_ = Stop::FieldCap;
        }
        return;  // fields are never descended into
    }
    const auto children = step([&] { return tree_.children(node); });
    if (!children || children->empty())
        return;
    if (depth > maxDepth - 1) {
        depthTruncated_ = true;
        return;
    }
    for (const FieldNode& child : *children) {
        if (stop_)
            break;
        visit(child, depth + 1);
    }
}

std::optional<std::optional<QString>> FieldWalk::fieldLabel(const FieldNode& node)
{
    FieldLabelChain chain(node);
    while (!chain.isFinished()) {
        const FieldLabelChain::Read read = chain.pending().front();
        if (read.kind == FieldLabelChain::Read::Kind::Element) {
            const auto element = step([&] { return tree_.element(read.node, read.attribute); });
            if (!element)
                return std::nullopt;
            chain.answer(*element);
        } else {
            const auto text = step([&] { return tree_.string(read.node, read.attribute); });
            if (!text)
                return std::nullopt;
            chain.answer(*text);
        }
    }
    return chain.label();
}

void FieldWalk::collect(const FieldNode& node, const QString& role, const std::optional<QString>& subrole)
{
    const auto notExamined = [&] { result_.fields.push_back({node, std::nullopt, std::nullopt}); };
    const auto identifier = step([&] { return tree_.string(node, AX::identifier); });
    if (!identifier)
        return notExamined();
    std::optional<QString> domIdentifier;
    if (!*identifier) {
        const auto read = step([&] { return tree_.string(node, AX::domIdentifier); });
        if (!read)
            return notExamined();
        domIdentifier = *read;
    }
    const auto placeholder = step([&] { return tree_.string(node, AX::placeholderValue); });
    if (!placeholder)
        return notExamined();
    const auto label = fieldLabel(node);
    if (!label)
        return notExamined();

    FieldContext context = base_;
    context.fieldRole = role;
    context.fieldIdentifier = *identifier;
    context.fieldDOMIdentifier = domIdentifier;
    context.fieldPlaceholder = *placeholder;
    context.fieldLabel = *label;
    context.labelIsHarvested = false;
    if (!FieldEligibility::isEligible(context, subrole))
        return;  // left out altogether: not listed, not counted

    const auto value = step([&] { return tree_.string(node, AX::value); });
    result_.fields.push_back({node, context, value ? *value : std::nullopt});
}

} // namespace gloamer
