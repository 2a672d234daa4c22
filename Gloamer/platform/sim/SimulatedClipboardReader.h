#pragma once

#include "platform/ClipboardReader.h"
#include "platform/Pasteboard.h"
#include "platform/TextUtil.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace gloamer {

// Reads a test's pasteboard through its own accessors, so the pasteboard's read log shows what a read
// fetched. Answers at once unless told the owner is silent; then reads stay pending until the test
// answers them (with the clipboard as it is by then) or lets them time out, as a slow owner's would.
class SimulatedClipboardReader final : public ClipboardReader {
    Q_OBJECT
public:
    explicit SimulatedClipboardReader(const Pasteboard& pasteboard, QObject* parent = nullptr)
        : ClipboardReader(parent), m_pasteboard(pasteboard)
    {
    }

    void read(const ClipboardQuery& query, QObject* context, Done done) override
    {
        ++m_reads;
        if (m_silent) {
            m_pending.push_back({query, context, std::move(done)});
            return;
        }
        done(peek(query));
    }
    std::optional<ClipboardPeek> readWaiting(const ClipboardQuery& query, std::chrono::milliseconds) override
    {
        ++m_reads;
        if (m_silent)
            return std::nullopt;
        return peek(query);
    }

    void setSilent(bool silent) { m_silent = silent; }
    int reads() const { return m_reads; }
    int pendingCount() const { return int(m_pending.size()); }
    // The owner answers the reads waiting on it now (or, with `timedOut`, never did). `meanwhile` runs
    // between the answers and their delivery to the main thread, as a copy made just then would.
    void answerPending(bool timedOut = false, const std::function<void()>& meanwhile = {})
    {
        auto pending = std::move(m_pending);
        m_pending.clear();
        std::vector<std::optional<ClipboardPeek>> answers;
        for (auto& read : pending)
            answers.push_back(timedOut ? std::nullopt : std::optional(peek(read.query)));
        if (meanwhile)
            meanwhile();
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (pending[i].context)
                pending[i].done(std::move(answers[i]));
    }

private:
    struct Pending {
        ClipboardQuery query;
        QPointer<QObject> context;
        Done done;
    };
    ClipboardPeek peek(const ClipboardQuery& query) const
    {
        ClipboardPeek peek;
        peek.types = m_pasteboard.types();
        peek.marker = offeredMarker(query, peek.types, [this](const QString& type) { return m_pasteboard.data(type); });
        if (peek.marker || !query.content)
            return peek;
        if (query.everyType) {
            for (const QString& type : peek.types) {
                auto bytes = m_pasteboard.data(type);
                if (!bytes) {
                    peek.undelivered = type;
                    break;
                }
                peek.entries.push_back({type, *bytes});
            }
            return peek;
        }
        peek.text = m_pasteboard.text();
        if (peek.text && !TextUtil::trimmedWhitespaceAndNewlines(*peek.text).isEmpty())
            return peek;
        for (const QString& type : query.imageTypes) {
            if (!peek.types.contains(type))
                continue;
            if (auto bytes = m_pasteboard.data(type))
                peek.image = PasteboardEntry{type, *bytes};
            break;
        }
        return peek;
    }

    const Pasteboard& m_pasteboard;
    bool m_silent = false;
    int m_reads = 0;
    std::vector<Pending> m_pending;
};

} // namespace gloamer
