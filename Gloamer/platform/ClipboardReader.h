#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace gloamer {

// What the clipboard offered at one moment: its types and, unless one of the caller's marker types
// was among them, its plain text.
struct ClipboardPeek {
    QStringList types;
    std::optional<QString> text;
    bool operator==(const ClipboardPeek&) const = default;
};

// Reads the clipboard away from the main thread, over a connection of its own, so that an owner slow
// to answer (or never answering) holds up nothing but the reader. Each read gives up after
// `answerLimit`. Created and called on the main thread.
class ClipboardReader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds answerLimit{1000};

    using Done = std::function<void(std::optional<ClipboardPeek>)>;

    using QObject::QObject;
    ~ClipboardReader() override = default;

    // `done` runs on the main thread while `context` lives, with nothing when the owner did not answer
    // in time. The text is not even asked for when one of `markerTypes` is offered.
    virtual void read(const QStringList& markerTypes, QObject* context, Done done) = 0;
    // The same answer, waited for on the calling thread at most `wait`; nothing when it came later.
    virtual std::optional<ClipboardPeek> readWaiting(const QStringList& markerTypes, std::chrono::milliseconds wait)
        = 0;
};

} // namespace gloamer
