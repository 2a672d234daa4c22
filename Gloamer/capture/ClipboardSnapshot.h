#pragma once

#include "platform/ClipboardReader.h"
#include "platform/Pasteboard.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace gloamer {

// The user's clipboard, saved before the program puts a value of its own there and written back
// afterwards. It is read through the clipboard reader, so an owner slow to answer never holds up the
// main thread.
class ClipboardSnapshot {
public:
    // How often the clipboard is read again when it changed while its owner answered.
    static constexpr int maxReads = 3;

    // Why no snapshot could be taken. Nothing was touched in any case.
    enum class Refusal {
        keptChanging, // a new copy arrived during each read
        noAnswer, // the owner did not answer in time
        notPreservable, // concealed, or a type whose data could not be read back
    };
    static QString describe(Refusal refusal);

    // The clipboard as the program last wrote it, to tell whether another program has taken it since.
    struct Mark {
        qint64 changeCount = 0;
        std::optional<quint64> owner;
    };

    struct Taken {
        std::optional<PasteboardContent> content;
        std::optional<Refusal> refusal; // set when `content` is not
        // The clipboard the content was read from: any copy made since, its notice come or not, is
        // taken against it.
        Mark mark;
    };
    using Done = std::function<void(Taken)>;

    // What a snapshot reads: every type with its data, unless concealed.
    static const ClipboardQuery& query();

    // Reads the clipboard as it stands; `done` runs on the main thread while `context` lives.
    static void take(Pasteboard& pasteboard, ClipboardReader& reader, QObject* context, Done done);

    // Puts `value` on the clipboard as transient plain text.
    static void stage(const QString& value, Pasteboard& pasteboard);
    // Writes a snapshot back (an empty one empties the clipboard).
    static void restore(const PasteboardContent& snapshot, Pasteboard& pasteboard);

    static Mark mark(const Pasteboard& pasteboard);
    // Asks the clipboard itself for its owner: the notice of a new one may still be on its way.
    static bool takenSince(const Pasteboard& pasteboard, const Mark& mark);
};

} // namespace gloamer
