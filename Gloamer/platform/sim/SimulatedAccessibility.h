#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>

namespace gloamer {

// A scripted accessibility tree: applications, nodes keyed by attribute name, per-application answer
// times and hangs, and counts of every read, so tests can tell what was asked of whom.
class SimulatedAccessibility final : public Accessibility {
    Q_OBJECT
public:
    using Attributes = QHash<QString, AccessibilityValue>;
    // How long a read of a hung application takes before it gives up.
    static constexpr std::chrono::milliseconds timeout{250};

    explicit SimulatedAccessibility(QObject* parent = nullptr);

    bool isAvailable() const override { return m_available; }
    AccessibilityRead read(const FieldNode& node, const QString& attribute) override;
    int write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value) override;
    bool setTextContents(const FieldNode& node, const QString& text) override;
    std::vector<AccessibleApplication> applications() override;
    std::optional<AccessibleApplication> application(const QString& busName) override;
    void startListening() override { m_listening = true; }
    void holdReads() override { ++m_readsHeld; }
    void releaseReads() override { --m_readsHeld; }
    void stopListening() override { m_listening = false; }
    void watchValueChanges(const QString& busName) override { m_watchedBus = busName; }
    void stopWatchingValueChanges() override { m_watchedBus.clear(); }

    // --- Building the tree ---
    // An application and its root node ("/root").
    FieldNode addApplication(const QString& busName, qint64 pid, const QString& name = QString());
    void removeApplication(const QString& busName);
    // A child appended under `parent`; its "AXParent" and the parent's "AXChildren" follow.
    FieldNode addNode(const FieldNode& parent, const Attributes& attributes = {});
    void set(const FieldNode& node, const QString& attribute, const AccessibilityValue& value);
    // The answer for one attribute becomes this error (and no value).
    void setError(const FieldNode& node, const QString& attribute, int error);
    void clearError(const FieldNode& node, const QString& attribute)
    {
        m_nodes[node].errors.remove(attribute);
        m_nodes[node].slowErrors.remove(attribute);
    }
    // The read of one attribute gives up at the time-out, as a busy application's does (setError's
    // answer comes at once); cleared by clearError.
    void setTimesOut(const FieldNode& node, const QString& attribute);
    // Elements that offer no text editing; focus writes they ignore.
    void setEditable(const FieldNode& node, bool editable);
    void setFocusable(const FieldNode& node, bool focusable);
    // Every read of the application costs `latency`; a hung one times out on every read.
    void setLatency(const QString& busName, std::chrono::milliseconds latency);
    void setHung(const QString& busName, bool hung);
    void setAvailable(bool available)
    {
        const bool arrived = available && !m_available;
        m_available = available;
        if (arrived)
            emit becameAvailable();
    }
    // Called with the time each read takes, to move a simulated clock.
    void setClock(std::function<void(std::chrono::milliseconds)> spend) { m_spend = std::move(spend); }

    // --- Events ---
    // Focus moves to `node`: its application's focused element, its "AXFocused", and the events
    // (announced only while listening).
    void focus(const FieldNode& node);
    void activateWindow(const FieldNode& window);
    // The user types: the value changes and, when its application is watched, the change is announced.
    void type(const FieldNode& node, const QString& value);

    // --- What was asked ---
    int reads(const FieldNode& node, const QString& attribute) const;
    int reads(const QString& attribute) const; // over all nodes
    // Reads made while reads were held (holdReads), whose answers a live layer keeps meanwhile.
    int heldReads(const FieldNode& node, const QString& attribute) const
    {
        return m_heldReadCounts.value(node).value(attribute);
    }
    int readsOfApplication(const QString& busName) const;
    int totalReads() const { return m_totalReads; }
    int textWrites() const { return m_textWrites; }
    bool isListening() const { return m_listening; }
    const QString& watchedBus() const { return m_watchedBus; }
    void resetCounts();

private:
    struct Node {
        Attributes attributes;
        QHash<QString, int> errors;
        QSet<QString> slowErrors; // answered only at the time-out
        std::vector<FieldNode> children;
        FieldNode parent;
        bool editable = true;
        bool focusable = true;
    };
    struct App {
        AccessibleApplication info;
        std::chrono::milliseconds latency{0};
        bool hung = false;
        int nextPath = 0;
    };

    QHash<FieldNode, Node> m_nodes;
    QHash<QString, App> m_apps;
    QStringList m_appOrder;
    QHash<FieldNode, QHash<QString, int>> m_readCounts;
    QHash<FieldNode, QHash<QString, int>> m_heldReadCounts;
    int m_readsHeld = 0;
    QHash<QString, int> m_readsByApp;
    int m_totalReads = 0;
    int m_textWrites = 0;
    bool m_available = true;
    bool m_listening = false;
    QString m_watchedBus;
    std::function<void(std::chrono::milliseconds)> m_spend;
};

} // namespace gloamer
