#pragma once

#include "platform/ClipboardReader.h"
#include "platform/Pasteboard.h"

#include <QPointer>

#include <vector>

namespace gloamer {

// Reads a test's pasteboard. Answers at once unless told the owner is silent; then reads stay pending
// until the test answers or lets them time out, as a slow owner's would.
class SimulatedClipboardReader final : public ClipboardReader {
    Q_OBJECT
public:
    explicit SimulatedClipboardReader(const Pasteboard& pasteboard, QObject* parent = nullptr)
        : ClipboardReader(parent), m_pasteboard(pasteboard)
    {
    }

    void read(const QStringList& markerTypes, QObject* context, Done done) override
    {
        ++m_reads;
        if (m_silent) {
            m_pending.push_back({markerTypes, context, std::move(done)});
            return;
        }
        done(peek(markerTypes));
    }
    std::optional<ClipboardPeek> readWaiting(const QStringList& markerTypes, std::chrono::milliseconds) override
    {
        ++m_reads;
        if (m_silent)
            return std::nullopt;
        return peek(markerTypes);
    }

    void setSilent(bool silent) { m_silent = silent; }
    int reads() const { return m_reads; }
    // The owner answers the reads waiting on it now (or, with `timedOut`, never did).
    void answerPending(bool timedOut = false)
    {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto& read : pending)
            if (read.context)
                read.done(timedOut ? std::nullopt : std::optional(peek(read.markerTypes)));
    }

private:
    struct Pending {
        QStringList markerTypes;
        QPointer<QObject> context;
        Done done;
    };
    ClipboardPeek peek(const QStringList& markerTypes) const
    {
        ClipboardPeek peek{m_pasteboard.types(), std::nullopt};
        for (const QString& type : peek.types)
            if (markerTypes.contains(type))
                return peek;
        peek.text = m_pasteboard.text();
        return peek;
    }

    const Pasteboard& m_pasteboard;
    bool m_silent = false;
    int m_reads = 0;
    std::vector<Pending> m_pending;
};

} // namespace gloamer
