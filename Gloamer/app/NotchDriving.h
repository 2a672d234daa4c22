#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fields/FieldContext.h"
#include "fields/ValueRead.h"
#include "notch/NotchArrowRules.h"
#include "platform/FieldNode.h"
#include "platform/Scheduler.h"

namespace gloamer {

class GlobalKeyMonitor;
class NotchKeyWatcher;
class NotchSuggestionController;
class NotchTypingFilter;

// The clipboard module's side of the island: after each focus change it shows, refreshes or hides
// the island for the field, decides whether the arrow keys may step through the values, and keeps
// the two key watchers and the typing re-read bound to the field being watched. Main thread.
class NotchDriving : public QObject {
    Q_OBJECT
public:
    // What the module lends: its reads and stores.
    struct Hooks {
        std::function<QStringList(const FieldContext&)> candidateValues;
        std::function<QStringList()> magicChordSymbols;
        std::function<bool()> isSecureInputOn;
        // The field's text for the emptiness test (a very long value is not read).
        std::function<ValueReadWithFlag(const FieldNode&)> readValue;
        std::function<void(const QString& signature)> block;
        std::function<void(const QString& value, const FieldContext& context)> resetCount;
        std::function<void(const QString& value, const std::optional<FieldContext>& context)> fill;
        // A press that completes one of the program's own hot keys: not typing, never delivered.
        std::function<bool(std::uint16_t keyCode, std::uint32_t modifiers)> isOwnChord;
    };

    // The island is prepared this long after the module starts: late enough to stay out of the
    // launch's own work, early enough for the first field the user goes to.
    static constexpr std::chrono::milliseconds prepareDelay{250};

    NotchDriving(NotchSuggestionController& island, GlobalKeyMonitor* monitor, Scheduler& scheduler, Hooks hooks,
        QObject* parent = nullptr);
    ~NotchDriving() override;

    // Focus change, steps 6 and 7: the same field as the one watched keeps its watchers; another one
    // drops them. Answers whether it was the same.
    bool followField(const std::optional<FieldNode>& node, const std::optional<FieldContext>& context);
    // Step 8: the decision for the field read (none: no field).
    void decide(const std::optional<FieldNode>& node, const std::optional<FieldContext>& context, bool panelsShown,
        bool toggleOn, bool sessionEnded);
    void evaluateBubble(const std::optional<FieldContext>& context, const QStringList& candidates, bool showDecision,
        FieldEmptiness emptiness, bool secureInputOn, const std::optional<FieldNode>& node, bool sessionEnded);
    void hideNotch();
    // A value is about to be pasted into the field: the island lets go of it (a parked island goes,
    // the watchers stop, the arrows are released). Answers whether the field's text is to be replaced:
    // the user typed over the offer before accepting.
    bool letGoForPaste();
    void releaseNotchArrows();
    void typingRead(const QString& text, FieldEmptiness emptiness);
    void dismissField();
    void resetCount(const QString& value);

    // A showing is on (shown, closing or parked) or a field is watched.
    bool sessionActive() const;
    const std::optional<FieldContext>& bubbleContext() const { return m_bubbleContext; }
    // The field the island was shown for while it is still watched (no focus change reported since),
    // with what was read of it: a chord meanwhile needs no read of its own.
    std::optional<std::pair<FieldNode, FieldContext>> watchedField() const;
    // Whether the island offered values for another field than `node` (one of another signature, when
    // both have one: an application may replace a field's element) at any moment from `since` (uptime)
    // on, or does still.
    bool offeredElsewhereSince(
        const FieldNode& node, const std::optional<QString>& signature, Scheduler::Duration since) const;
    NotchKeyWatcher& arrowWatcher() { return *m_arrowKeys; }
    NotchKeyWatcher& typingWatcher() { return *m_typingKeys; }
    NotchTypingFilter& typingFilter() { return *m_typingFilter; }

private:
    void stopWatching();
    // The island's offers of the last moments: the field each was shown for, and when it went.
    struct Offer {
        FieldNode node;
        std::optional<QString> signature;
        std::optional<Scheduler::Duration> endedAt;
    };
    void beginOffer(const FieldNode& node, const std::optional<QString>& signature);
    void endOffer();

    NotchSuggestionController& m_island;
    Hooks m_hooks;
    std::unique_ptr<NotchKeyWatcher> m_arrowKeys;
    std::unique_ptr<NotchKeyWatcher> m_typingKeys;
    std::unique_ptr<NotchTypingFilter> m_typingFilter;
    std::optional<FieldContext> m_bubbleContext;
    std::optional<FieldNode> m_watchedNode;
    std::optional<QString> m_watchedSignature;
    Scheduler& m_scheduler;
    std::vector<Offer> m_offers; // oldest first
    ScheduledTask m_prepare;
};

} // namespace gloamer
