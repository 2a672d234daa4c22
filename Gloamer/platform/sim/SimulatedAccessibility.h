#pragma once

#include "platform/Accessibility.h"

#include <QHash>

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

    bool isAvailable() const override { return available_; }
    AccessibilityRead read(const FieldNode& node, const QString& attribute) override;
    int write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value) override;
    bool setTextContents(const FieldNode& node, const QString& text) override;
    std::vector<AccessibleApplication> applications() override;
    std::optional<AccessibleApplication> application(const QString& busName) override;
    void startListening() override { listening_ = true; }
    void stopListening() override { listening_ = false; }
    void watchValueChanges(const QString& busName) override { watchedBus_ = busName; }
    void stopWatchingValueChanges() override { watchedBus_.clear(); }

    // --- Building the tree ---
    // An application and its root node ("/root").
    FieldNode addApplication(const QString& busName, qint64 pid, const QString& name = QString());
    void removeApplication(const QString& busName);
    // A child appended under `parent`; its "AXParent" and the parent's "AXChildren" follow.
    FieldNode addNode(const FieldNode& parent, const Attributes& attributes = {});
    void set(const FieldNode& node, const QString& attribute, const AccessibilityValue& value);
    // The answer for one attribute becomes this error (and no value).
    void setError(const FieldNode& node, const QString& attribute, int error);
    void clearError(const FieldNode& node, const QString& attribute) { nodes_[node].errors.remove(attribute); }
    // Elements that offer no text editing; focus writes they ignore.
    void setEditable(const FieldNode& node, bool editable);
    void setFocusable(const FieldNode& node, bool focusable);
    // Every read of the application costs `latency`; a hung one times out on every read.
    void setLatency(const QString& busName, std::chrono::milliseconds latency);
    void setHung(const QString& busName, bool hung);
    void setAvailable(bool available) { available_ = available; }
    // Called with the time each read takes, to move a simulated clock.
    void setClock(std::function<void(std::chrono::milliseconds)> spend) { spend_ = std::move(spend); }

    // --- Events ---
    // Focus moves to `node`: its application's focused element, its "AXFocused", and the events
    // (announced only while listening).
    void focus(const FieldNode& node);
    void activateWindow(const FieldNode& window);
    // The user types: the value changes and, when its application is watched, the change is announced.
    void type(const FieldNode& node, const QString& value);

    // --- What was asked ---
    int reads(const FieldNode& node, const QString& attribute) const;
    int reads(const QString& attribute) const;  // over all nodes
    int readsOfApplication(const QString& busName) const;
    int totalReads() const { return totalReads_; }
    int textWrites() const { return textWrites_; }
    bool isListening() const { return listening_; }
    const QString& watchedBus() const { return watchedBus_; }
    void resetCounts();

private:
    struct Node {
        Attributes attributes;
        QHash<QString, int> errors;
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

    QHash<FieldNode, Node> nodes_;
    QHash<QString, App> apps_;
    QStringList appOrder_;
    QHash<FieldNode, QHash<QString, int>> readCounts_;
    QHash<QString, int> readsByApp_;
    int totalReads_ = 0;
    int textWrites_ = 0;
    bool available_ = true;
    bool listening_ = false;
    QString watchedBus_;
    std::function<void(std::chrono::milliseconds)> spend_;
};

} // namespace gloamer
