#include "capture/ClipboardSnapshot.h"

#include "capture/PasteboardPrivacy.h"

#include <QPointer>

#include <memory>

namespace gloamer {

namespace {

struct Reading {
    Pasteboard& pasteboard;
    ClipboardReader& reader;
    QPointer<QObject> context;
    ClipboardSnapshot::Done done;
    int reads = 0;
};

void readOnce(const std::shared_ptr<Reading>& reading)
{
    if (!reading->context)
        return;
    ++reading->reads;
    const ClipboardSnapshot::Mark mark = ClipboardSnapshot::mark(reading->pasteboard);
    reading->reader.read(ClipboardSnapshot::query(), reading->context,
        [reading, mark](std::optional<ClipboardPeek> peek) {
            using Refusal = ClipboardSnapshot::Refusal;
            // The clipboard changed while its owner answered: the answer may be of either copy. The
            // owner is asked of the clipboard itself, as the notice of a copy made just now may still
            // be on its way; a mark taken only now would hold that copy for the one read.
            if (ClipboardSnapshot::takenSince(reading->pasteboard, mark)) {
                if (reading->reads < ClipboardSnapshot::maxReads)
                    readOnce(reading);
                else
                    reading->done({std::nullopt, Refusal::keptChanging, mark});
                return;
            }
            if (!peek) {
                reading->done({std::nullopt, Refusal::noAnswer, mark});
                return;
            }
            if (peek->marker || peek->undelivered) {
                reading->done({std::nullopt, Refusal::notPreservable, mark});
                return;
            }
            PasteboardContent content;
            content.entries = std::move(peek->entries);
            reading->done({std::move(content), std::nullopt, mark});
        });
}

} // namespace

QString ClipboardSnapshot::describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::keptChanging:
        return QStringLiteral("the clipboard kept changing while it was read");
    case Refusal::noAnswer:
        return QStringLiteral("the clipboard's owner did not answer");
    case Refusal::notPreservable:
        return QStringLiteral("clipboard not preservable (concealed / lazy file promise)");
    }
    return {};
}

const ClipboardQuery& ClipboardSnapshot::query()
{
    static const ClipboardQuery query = [] {
        ClipboardQuery query;
        query.markers = PasteboardPrivacy::concealedMarkers();
        query.everyType = true;
        query.maxBytes = qsizetype(256) << 20;
        return query;
    }();
    return query;
}

void ClipboardSnapshot::take(Pasteboard& pasteboard, ClipboardReader& reader, QObject* context, Done done)
{
    readOnce(std::make_shared<Reading>(Reading{pasteboard, reader, context, std::move(done)}));
}

void ClipboardSnapshot::stage(const QString& value, Pasteboard& pasteboard)
{
    PasteboardContent content = PasteboardContent::fromText(value);
    PasteboardPrivacy::markTransient(content);
    pasteboard.write(content);
}

void ClipboardSnapshot::restore(const PasteboardContent& snapshot, Pasteboard& pasteboard)
{
    if (snapshot.isEmpty())
        pasteboard.clear();
    else
        pasteboard.write(snapshot);
}

ClipboardSnapshot::Mark ClipboardSnapshot::mark(const Pasteboard& pasteboard)
{
    // The owner first: asking it may raise the count (a new owner met ahead of its notice), and a
    // count read before that would have the fresh mark say taken at once.
    const std::optional<quint64> owner = pasteboard.owner();
    return {pasteboard.changeCount(), owner};
}

bool ClipboardSnapshot::takenSince(const Pasteboard& pasteboard, const Mark& mark)
{
    if (pasteboard.changeCount() != mark.changeCount)
        return true;
    const std::optional<quint64> owner = mark.owner ? pasteboard.owner() : std::nullopt;
    return owner && *owner != *mark.owner;
}

} // namespace gloamer
