#pragma once

#include "platform/FieldNode.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace gloamer {

// Error codes of an accessibility read or write, one set for every platform.
namespace AXError {
inline constexpr int success = 0;
inline constexpr int invalidElement = -25202; // the element (or its application) is gone
inline constexpr int cannotComplete = -25204; // the application did not answer in time
inline constexpr int attributeUnsupported = -25205; // the element has no such attribute
inline constexpr int noValue = -25212; // the attribute exists but holds nothing
} // namespace AXError

// An attribute's value: nothing, a text, an element, a list of elements, a number, a flag or a
// rectangle in screen coordinates.
using AccessibilityValue
    = std::variant<std::monostate, QString, FieldNode, std::vector<FieldNode>, qint64, bool, QRect>;

// One attribute read: the value and the code the accessibility layer answered with. The code is kept
// even when the value is missing for another reason, so a caller can tell a missing attribute from an
// application that did not answer.
struct AccessibilityRead {
    AccessibilityValue value;
    int error = AXError::success;

    // A non-empty text.
    std::optional<QString> string() const;
    std::optional<FieldNode> element() const;
    // The elements of a list (an empty list is an answer); nullopt when the value is no list.
    std::optional<std::vector<FieldNode>> elements() const;
    std::optional<qint64> number() const;
    std::optional<QRect> rect() const;
    bool timedOut() const { return error == AXError::cannotComplete; }
};

// An application on the accessibility bus.
struct AccessibleApplication {
    QString busName;
    qint64 pid = 0;
    QString name;
    FieldNode node; // its root element
    bool operator==(const AccessibleApplication&) const = default;
};

// Other applications' accessibility trees: attribute reads and writes by attribute name ("AXRole",
// "AXFocusedUIElement", ...; the live form maps each onto the platform's roles, states and relations)
// and the events the field readers follow. Main thread only. Reads block (or serve the event loop
// while asked to), each bounded by a short process-wide time-out; events that arrive meanwhile are
// only recorded and announced.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Accessibility() override = default;

    // Bounds every request of the process by the layer's short time-out; acts once per process and asks
    // nothing of the bus.
    virtual void installProcessWideTimeout() { }

    // Whether the layer can be asked at all (the bus is reachable); false makes every read fail.
    virtual bool isAvailable() const = 0;

    virtual AccessibilityRead read(const FieldNode& node, const QString& attribute) = 0;
    // Returns the error code of the write. Focusing answers attributeUnsupported where the application
    // says it moves no focus on request.
    virtual int write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value) = 0;
    // Replaces the whole text of an editable element; false when the element offers no editing.
    virtual bool setTextContents(const FieldNode& node, const QString& text) = 0;

    virtual std::vector<AccessibleApplication> applications() = 0;
    virtual std::optional<AccessibleApplication> application(const QString& busName) = 0;

    // Focus and window events are listened to only between these two calls.
    virtual void startListening() = 0;
    virtual void stopListening() = 0;

    // Value-change events of one application's elements, only while watched; a new watch replaces the
    // old one. The changed text itself is never read.
    virtual void watchValueChanges(const QString& busName) = 0;
    virtual void stopWatchingValueChanges() = 0;

    // Whatever the layer keeps of answers already given is asked anew: an application is known to
    // have rebuilt its tree since (a browser building its page's tree on request).
    virtual void forgetReads() { }

    // A walk of one window hands the event loop turns of its own; between these two calls what the
    // layer remembers of answers outlives those turns, as if the walk had run in one.
    virtual void holdReads() { }
    virtual void releaseReads() { }

    // Until cleared (an empty function), a read that waits on an application's answer runs `serve`
    // every few milliseconds meanwhile: one slow answer must not hold the main thread either, where a
    // walk already hands it back between reads. Reads made from within `serve` wait plainly.
    virtual void serveWhileWaiting(std::function<void()> serve) { Q_UNUSED(serve); }

signals:
    void focusGained(const gloamer::FieldNode& node);
    void focusLost(const gloamer::FieldNode& node);
    void windowActivated(const gloamer::FieldNode& window);
    void valueChanged(const gloamer::FieldNode& node);
    void applicationRemoved(const QString& busName);
    // The layer can be asked from now on (the bus has been found); once.
    void becameAvailable();
};

} // namespace gloamer
