#pragma once

#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"

#include <chrono>
#include <optional>

namespace gloamer {

// Whether the application a paste's keys went to has taken the value staged for it: the one wait of
// the magic paste, which puts the user's clipboard back afterwards, of the terminal's paste from the
// primary selection, and of Fill All, which reads the field and then stages the next row's value.
// Only the receiver's fetches count (Pasteboard::receiverFetchCount): another program reading the
// value, early or late, ends no wait where the keys' window is known. A copy another program made since the value was staged ends the
// wait too: the paste fetches that copy or nothing, and nothing more will come of the staged value.
class PasteReceipt {
public:
    // A receiver goes on asking after its fetch (a browser reads a paste in several requests, and drops
    // it altogether should the clipboard change before it is through): it is through once it has asked
    // nothing more for this long.
    static constexpr std::chrono::milliseconds settle{250};

    // Nothing pasted: nothing to wait for.
    PasteReceipt() = default;
    // Taken right before the paste keys go, with the receivers' fetches then; nullopt where the
    // clipboard cannot tell, and the value then counts as taken at once.
    explicit PasteReceipt(std::optional<qint64> fetchesAtKeys) : m_fetchesAtKeys(fetchesAtKeys) { }
    explicit PasteReceipt(const Pasteboard& pasteboard) : PasteReceipt(pasteboard.receiverFetchCount()) { }

    // A receiver fetched since the keys (`fetchesNow`), or the clipboard cannot tell, or another
    // program's copy replaced the staged value (`replaced`).
    bool taken(std::optional<qint64> fetchesNow, bool replaced) const
    {
        return replaced || !m_fetchesAtKeys || !fetchesNow || *fetchesNow > *m_fetchesAtKeys;
    }
    // The receiver itself fetched since the keys, as far as the clipboard tells.
    bool fetched(std::optional<qint64> fetchesNow) const
    {
        return m_fetchesAtKeys && fetchesNow && *fetchesNow > *m_fetchesAtKeys;
    }
    bool taken(const Pasteboard& pasteboard, bool replaced) const
    {
        return taken(pasteboard.receiverFetchCount(), replaced);
    }

    // Taken, and the receivers have asked nothing more for `settle` as seen by the calls so far; the
    // first call that finds the value taken starts that time.
    bool through(const Pasteboard& pasteboard, bool replaced, Scheduler::Duration now);

private:
    std::optional<qint64> m_fetchesAtKeys;
    // The receivers' requests as last counted (none yet), and when that count last moved.
    std::optional<qint64> m_requests;
    Scheduler::Duration m_askedAt{0};
};

} // namespace gloamer
