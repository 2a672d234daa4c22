#include "platform/sim/SimulatedAccessibility.h"

#include "platform/AccessibilityNames.h"

namespace gloamer {

SimulatedAccessibility::SimulatedAccessibility(QObject* parent) : Accessibility(parent) {}

FieldNode SimulatedAccessibility::addApplication(const QString& busName, qint64 pid, const QString& name)
{
    const FieldNode root{busName, QStringLiteral("/root")};
    App app;
    app.info = {busName, pid, name, root};
    apps_.insert(busName, app);
    appOrder_.removeAll(busName);
    appOrder_ << busName;
    nodes_.insert(root, Node{});
    return root;
}

void SimulatedAccessibility::removeApplication(const QString& busName)
{
    apps_.remove(busName);
    appOrder_.removeAll(busName);
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it.key().busName == busName)
            it = nodes_.erase(it);
        else
            ++it;
    }
    emit applicationRemoved(busName);
}

FieldNode SimulatedAccessibility::addNode(const FieldNode& parent, const Attributes& attributes)
{
    App& app = apps_[parent.busName];
    const FieldNode node{parent.busName, QStringLiteral("/n%1").arg(++app.nextPath)};
    Node entry;
    entry.attributes = attributes;
    entry.parent = parent;
    nodes_.insert(node, entry);
    nodes_[parent].children.push_back(node);
    return node;
}

void SimulatedAccessibility::set(const FieldNode& node, const QString& attribute, const AccessibilityValue& value)
{
    nodes_[node].attributes.insert(attribute, value);
}

void SimulatedAccessibility::setError(const FieldNode& node, const QString& attribute, int error)
{
    nodes_[node].errors.insert(attribute, error);
}

void SimulatedAccessibility::setEditable(const FieldNode& node, bool editable)
{
    nodes_[node].editable = editable;
}

void SimulatedAccessibility::setFocusable(const FieldNode& node, bool focusable)
{
    nodes_[node].focusable = focusable;
}

void SimulatedAccessibility::setLatency(const QString& busName, std::chrono::milliseconds latency)
{
    apps_[busName].latency = latency;
}

void SimulatedAccessibility::setHung(const QString& busName, bool hung)
{
    apps_[busName].hung = hung;
}

AccessibilityRead SimulatedAccessibility::read(const FieldNode& node, const QString& attribute)
{
    ++totalReads_;
    ++readCounts_[node][attribute];
    ++readsByApp_[node.busName];
    if (!available_)
        return {{}, AXError::cannotComplete};
    const auto app = apps_.constFind(node.busName);
    if (app == apps_.constEnd())
        return {{}, AXError::invalidElement};
    if (app->hung) {
        if (spend_)
            spend_(timeout);
        return {{}, AXError::cannotComplete};
    }
    if (spend_ && app->latency.count() > 0)
        spend_(app->latency);
    const auto entry = nodes_.constFind(node);
    if (entry == nodes_.constEnd())
        return {{}, AXError::invalidElement};
    if (const auto error = entry->errors.constFind(attribute); error != entry->errors.constEnd())
        return {{}, *error};
    if (attribute == AX::children)
        return {entry->children, AXError::success};
    if (attribute == AX::parent && !entry->parent.isNull())
        return {entry->parent, AXError::success};
    if (attribute == AX::numberOfCharacters) {
        if (const auto value = entry->attributes.constFind(AX::value); value != entry->attributes.constEnd()) {
            if (const QString* text = std::get_if<QString>(&*value))
                return {qint64(text->size()), AXError::success};
        }
    }
    const auto value = entry->attributes.constFind(attribute);
    if (value == entry->attributes.constEnd())
        return {{}, AXError::noValue};
    return {*value, AXError::success};
}

int SimulatedAccessibility::write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value)
{
    const auto app = apps_.constFind(node.busName);
    if (app == apps_.constEnd() || !nodes_.contains(node))
        return AXError::invalidElement;
    if (app->hung)
        return AXError::cannotComplete;
    if (attribute == AX::focused) {
        if (!nodes_[node].focusable)
            return AXError::cannotComplete;
        if (value == AccessibilityValue(true))
            focus(node);
        return AXError::success;
    }
    if (const auto error = nodes_[node].errors.constFind(attribute); error != nodes_[node].errors.constEnd())
        return *error;
    nodes_[node].attributes.insert(attribute, value);
    return AXError::success;
}

bool SimulatedAccessibility::setTextContents(const FieldNode& node, const QString& text)
{
    if (!nodes_.contains(node) || !nodes_[node].editable || !apps_.contains(node.busName) || apps_[node.busName].hung)
        return false;
    ++textWrites_;
    type(node, text);
    return true;
}

std::vector<AccessibleApplication> SimulatedAccessibility::applications()
{
    std::vector<AccessibleApplication> list;
    for (const QString& bus : appOrder_)
        list.push_back(apps_[bus].info);
    return list;
}

std::optional<AccessibleApplication> SimulatedAccessibility::application(const QString& busName)
{
    const auto app = apps_.constFind(busName);
    if (app == apps_.constEnd())
        return std::nullopt;
    return app->info;
}

void SimulatedAccessibility::focus(const FieldNode& node)
{
    const FieldNode root{node.busName, QStringLiteral("/root")};
    Node& app = nodes_[root];
    const AccessibilityValue previous = app.attributes.value(AX::focusedUIElement);
    if (const FieldNode* old = std::get_if<FieldNode>(&previous); old && nodes_.contains(*old)) {
        nodes_[*old].attributes.insert(AX::focused, false);
        if (listening_)
            emit focusLost(*old);
    }
    app.attributes.insert(AX::focusedUIElement, node);
    nodes_[node].attributes.insert(AX::focused, true);
    if (listening_)
        emit focusGained(node);
}

void SimulatedAccessibility::activateWindow(const FieldNode& window)
{
    nodes_[FieldNode{window.busName, QStringLiteral("/root")}].attributes.insert(AX::focusedWindow, window);
    if (listening_)
        emit windowActivated(window);
}

void SimulatedAccessibility::type(const FieldNode& node, const QString& value)
{
    nodes_[node].attributes.insert(AX::value, value);
    if (!watchedBus_.isEmpty() && watchedBus_ == node.busName)
        emit valueChanged(node);
}

int SimulatedAccessibility::reads(const FieldNode& node, const QString& attribute) const
{
    return readCounts_.value(node).value(attribute);
}

int SimulatedAccessibility::reads(const QString& attribute) const
{
    int count = 0;
    for (const auto& perNode : readCounts_)
        count += perNode.value(attribute);
    return count;
}

int SimulatedAccessibility::readsOfApplication(const QString& busName) const
{
    return readsByApp_.value(busName);
}

void SimulatedAccessibility::resetCounts()
{
    readCounts_.clear();
    readsByApp_.clear();
    totalReads_ = 0;
    textWrites_ = 0;
}

} // namespace gloamer
