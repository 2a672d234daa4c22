#pragma once

#include "platform/Pasteboard.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

// A type whose offer ends a read at the list of types. With a value, only when the type's bytes,
// trimmed, are that value (the type's own short value is then fetched, never the copied one).
struct ClipboardMarker {
    QString type;
    std::optional<QByteArray> value;
    bool operator==(const ClipboardMarker&) const = default;
};

// What one read fetches, in this order: the list of types; the values of offered markers that carry
// one; then, only with `content` set and no marker offered, the plain text and, when that is missing or
// blank, the bytes of the first of `imageTypes` offered. With `everyType` instead of the text and the
// image, the bytes of every type offered, in order, up to the first that yields nothing.
struct ClipboardQuery {
    std::vector<ClipboardMarker> markers;
    bool content = true;
    QStringList imageTypes;
    bool everyType = false;
    // A longer answer is abandoned rather than held in memory.
    qsizetype maxBytes = 1 << 20;
    // The client whose copy is wanted, where the caller knows it: once another holds the clipboard the
    // read ends with nothing, so a newer copy is not fetched in its place.
    std::optional<quint64> owner;
    // Waits for an owner slow to answer (a program reached over a network, a busy one) as long as the
    // toolkits' own clipboards do, `patientAnswerLimit` for each answer, instead of `answerLimit`; the
    // wait ends as soon as another client takes the clipboard or the owner leaves it. Such reads hold up
    // no other kind.
    bool patient = false;
    bool operator==(const ClipboardQuery&) const = default;

    // Stops at any of `types`, whatever its value; fetches text only.
    static ClipboardQuery stoppingAt(const QStringList& types)
    {
        ClipboardQuery query;
        for (const QString& type : types)
            query.markers.push_back({type, std::nullopt});
        return query;
    }
};

// What the clipboard offered at one moment.
struct ClipboardPeek {
    QStringList types;
    // The position in the query's markers of the first one offered; nothing was fetched after it.
    std::optional<int> marker;
    std::optional<QString> text;
    std::optional<PasteboardEntry> image;
    // For `everyType`: each type with its bytes, under the names the clipboard's own reader uses
    // (the X text targets as one "text/plain" in UTF-8), and the first type that yielded nothing, if
    // any (nothing was fetched after it).
    std::vector<PasteboardEntry> entries;
    std::optional<QString> undelivered;
    // The client that held the clipboard whenever the reader asked for something, where the reader can
    // tell: every answer came from it.
    std::optional<quint64> owner;
    // For a copy read ahead: when the reader saw it made.
    std::optional<QDateTime> seenAt;
    bool operator==(const ClipboardPeek&) const = default;
};

// Reads the clipboard away from the main thread, over a connection of its own, so that an owner slow
// to answer (or never answering) holds up nothing but the reader. A read gives up when the owner leaves
// it waiting `answerLimit` for any answer (a patient one `patientAnswerLimit`). Reads are answered in
// the order asked, patient ones among themselves and the others among themselves. Created and called
// on the main thread.
class ClipboardReader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds answerLimit{1000};
    // GTK waits this long for an owner's answer; a program over `ssh -X` or one busy for seconds
    // answers well within it.
    static constexpr std::chrono::milliseconds patientAnswerLimit{30000};

    using Done = std::function<void(std::optional<ClipboardPeek>)>;
    using MissedDone = std::function<void(std::vector<ClipboardPeek>)>;

    using QObject::QObject;
    ~ClipboardReader() override = default;

    // `done` runs on the main thread while `context` lives, with nothing when the owner did not answer
    // in time.
    virtual void read(const ClipboardQuery& query, QObject* context, Done done) = 0;
    // The same answer, waited for on the calling thread at most `wait`; nothing when it came later.
    virtual std::optional<ClipboardPeek> readWaiting(const ClipboardQuery& query, std::chrono::milliseconds wait) = 0;

    // A copy lives on the clipboard only until the next one, so one made while the main thread is held
    // (an import swapping the data, say) is gone before anybody asks for it. With `query` set, a copy
    // of another program that no read asks for within a moment of its making is read at once with it
    // (as for the copy's owner), and the answer kept for `takeMissed`; nothing set, copies are read only
    // when asked and what was kept is forgotten.
    virtual void readAhead(const std::optional<ClipboardQuery>& query) { Q_UNUSED(query); }
    // The answers read ahead that no read asked for, oldest first, of the copies made before the latest
    // copy by `owner` (all kept, without one); the reader forgets them. `done` runs on the main thread
    // while `context` lives, in the order of reads.
    virtual void takeMissed(std::optional<quint64> owner, QObject* context, MissedDone done)
    {
        Q_UNUSED(owner);
        Q_UNUSED(context);
        if (done)
            done({});
    }
};

// The first of `query`'s markers that `types` and `valueOf` show offered, by position. `valueOf` is
// asked only for markers that carry a value and are offered.
template <typename ValueOf>
std::optional<int> offeredMarker(const ClipboardQuery& query, const QStringList& types, ValueOf&& valueOf)
{
    for (std::size_t i = 0; i < query.markers.size(); ++i) {
        const ClipboardMarker& marker = query.markers[i];
        if (!types.contains(marker.type))
            continue;
        if (!marker.value)
            return int(i);
        const std::optional<QByteArray> bytes = valueOf(marker.type);
        if (bytes && bytes->trimmed() == *marker.value)
            return int(i);
    }
    return std::nullopt;
}

} // namespace gloamer
