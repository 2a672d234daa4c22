#include "platform/sim/SimulatedAccessibility.h"

#include "platform/AccessibilityNames.h"

namespace gloamer {

SimulatedAccessibility::SimulatedAccessibility(QObject* parent) : Accessibility(parent) { }

FieldNode SimulatedAccessibility::addApplication(const QString& busName, qint64 pid, const QString& name)
{
    const FieldNode root{busName, QStringLiteral("/root")};
    App app;
    app.info = {busName, pid, name, root};
    m_apps.insert(busName, app);
    m_appOrder.removeAll(busName);
    m_appOrder << busName;
    m_nodes.insert(root, Node{});
    return root;
}

void SimulatedAccessibility::removeApplication(const QString& busName)
{
    m_apps.remove(busName);
    m_appOrder.removeAll(busName);
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (it.key().busName == busName)
            it = m_nodes.erase(it);
        else
            ++it;
    }
    emit applicationRemoved(busName);
}

FieldNode SimulatedAccessibility::addNode(const FieldNode& parent, const Attributes& attributes)
{
    App& app = m_apps[parent.busName];
    const FieldNode node{parent.busName, QStringLiteral("/n%1").arg(++app.nextPath)};
    Node entry;
    entry.attributes = attributes;
    entry.parent = parent;
    m_nodes.insert(node, entry);
    m_nodes[parent].children.push_back(node);
    return node;
}

void SimulatedAccessibility::set(const FieldNode& node, const QString& attribute, const AccessibilityValue& value)
{
    m_nodes[node].attributes.insert(attribute, value);
}

void SimulatedAccessibility::setError(const FieldNode& node, const QString& attribute, int error)
{
    m_nodes[node].errors.insert(attribute, error);
}

void SimulatedAccessibility::setTimesOut(const FieldNode& node, const QString& attribute)
{
    m_nodes[node].errors.insert(attribute, AXError::cannotComplete);
    m_nodes[node].slowErrors.insert(attribute);
}

void SimulatedAccessibility::setEditable(const FieldNode& node, bool editable)
{
    m_nodes[node].editable = editable;
}

void SimulatedAccessibility::setFocusable(const FieldNode& node, bool focusable)
{
    m_nodes[node].focusable = focusable;
}

void SimulatedAccessibility::setLatency(const QString& busName, std::chrono::milliseconds latency)
{
    m_apps[busName].latency = latency;
}

void SimulatedAccessibility::setHung(const QString& busName, bool hung)
{
    m_apps[busName].hung = hung;
}

AccessibilityRead SimulatedAccessibility::read(const FieldNode& node, const QString& attribute)
{
    ++m_totalReads;
    ++m_readCounts[node][attribute];
    if (m_readsHeld > 0)
        ++m_heldReadCounts[node][attribute];
    ++m_readsByApp[node.busName];
    if (!m_available)
        return {{}, AXError::cannotComplete};
    const auto app = m_apps.constFind(node.busName);
    if (app == m_apps.constEnd())
        return {{}, AXError::invalidElement};
    if (app->hung) {
        if (m_spend)
            m_spend(timeout);
        return {{}, AXError::cannotComplete};
    }
    if (m_spend && app->latency.count() > 0)
        m_spend(app->latency);
    const auto entry = m_nodes.constFind(node);
    if (entry == m_nodes.constEnd())
        return {{}, AXError::invalidElement};
    if (const auto error = entry->errors.constFind(attribute); error != entry->errors.constEnd()) {
        // The time-out counts from the question: the latency spent above is part of it.
        if (const auto rest = timeout - app->latency; m_spend && entry->slowErrors.contains(attribute) && rest.count() > 0)
            m_spend(rest);
        return {{}, *error};
    }
    if (attribute == AX::children)
        return {entry->children, AXError::success};
    if (attribute == AX::childCount)
        return {qint64(entry->children.size()), AXError::success};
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
    const auto app = m_apps.constFind(node.busName);
    if (app == m_apps.constEnd() || !m_nodes.contains(node))
        return AXError::invalidElement;
    if (app->hung)
        return AXError::cannotComplete;
    if (attribute == AX::focused) {
        if (!m_nodes[node].focusable)
            return AXError::cannotComplete;
        if (value == AccessibilityValue(true))
            focus(node);
        return AXError::success;
    }
    if (const auto error = m_nodes[node].errors.constFind(attribute); error != m_nodes[node].errors.constEnd())
        return *error;
    m_nodes[node].attributes.insert(attribute, value);
    return AXError::success;
}

bool SimulatedAccessibility::setTextContents(const FieldNode& node, const QString& text)
{
    if (!m_nodes.contains(node) || !m_nodes[node].editable || !m_apps.contains(node.busName)
        || m_apps[node.busName].hung)
        return false;
    ++m_textWrites;
    type(node, text);
    return true;
}

std::vector<AccessibleApplication> SimulatedAccessibility::applications()
{
    std::vector<AccessibleApplication> list;
    for (const QString& bus : m_appOrder)
        list.push_back(m_apps[bus].info);
    return list;
}

std::optional<AccessibleApplication> SimulatedAccessibility::application(const QString& busName)
{
    const auto app = m_apps.constFind(busName);
    if (app == m_apps.constEnd())
        return std::nullopt;
    return app->info;
}

void SimulatedAccessibility::focus(const FieldNode& node)
{
    const FieldNode root{node.busName, QStringLiteral("/root")};
    Node& app = m_nodes[root];
    const AccessibilityValue previous = app.attributes.value(AX::focusedUIElement);
    if (const FieldNode* old = std::get_if<FieldNode>(&previous); old && m_nodes.contains(*old)) {
        m_nodes[*old].attributes.insert(AX::focused, false);
        if (m_listening)
            emit focusLost(*old);
    }
    app.attributes.insert(AX::focusedUIElement, node);
    m_nodes[node].attributes.insert(AX::focused, true);
    if (m_listening)
        emit focusGained(node);
}

void SimulatedAccessibility::activateWindow(const FieldNode& window)
{
    m_nodes[FieldNode{window.busName, QStringLiteral("/root")}].attributes.insert(AX::focusedWindow, window);
    if (m_listening)
        emit windowActivated(window);
}

void SimulatedAccessibility::type(const FieldNode& node, const QString& value)
{
    m_nodes[node].attributes.insert(AX::value, value);
    if (!m_watchedBus.isEmpty() && m_watchedBus == node.busName)
        emit valueChanged(node);
}

int SimulatedAccessibility::reads(const FieldNode& node, const QString& attribute) const
{
    return m_readCounts.value(node).value(attribute);
}

int SimulatedAccessibility::reads(const QString& attribute) const
{
    int count = 0;
    for (const auto& perNode : m_readCounts)
        count += perNode.value(attribute);
    return count;
}

int SimulatedAccessibility::readsOfApplication(const QString& busName) const
{
    return m_readsByApp.value(busName);
}

void SimulatedAccessibility::resetCounts()
{
    m_readCounts.clear();
    m_heldReadCounts.clear();
    m_readsByApp.clear();
    m_totalReads = 0;
    m_textWrites = 0;
}

} // namespace gloamer
