#pragma once

#include "fields/FocusContextReader.h"
#include "fields/FocusedFieldSource.h"
#include "fields/ValueRead.h"
#include "platform/FieldNode.h"
#include "platform/Scheduler.h"
#include "suggestions/TypedValueRules.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace gloamer {

enum class TypedLearningState { idle, observing, paused };

// How the module reads the focused field before telling the learner about it.
struct FieldReadPlan {
    enum class Kind { noRead, read, readWithPrefilter };
    Kind kind = Kind::noRead;
    std::optional<FieldPrefilter> prefilter; // readWithPrefilter only
};

// Learns what the user types into other applications' fields: reads the value when focus enters a
// learnable field, 0.7 s after the last change, and when focus leaves; never sees a key. A session is
// paused while the user works elsewhere and dropped after 600 s away. Every log line carries role
// names and lengths, never a value. Main thread only.
class TypedValueLearner : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settleDelay{700};
    static constexpr qint64 maxPauseSeconds = 600;

    // Everything the learner does to the world, in one record so its decisions run without it.
    struct Driver {
        std::function<ValueRead(const FieldNode&)> readValue;
        // Nothing when the element is gone.
        std::function<std::optional<RoleAndSubrole>(const FieldNode&)> readRoleAndSubrole;
        std::function<bool()> isSecureInputOn;
        std::function<std::optional<QString>()> clipboardText;
        std::function<TypedLearningGates(const QString& bundleID)> gates;
        std::function<void(const FieldNode&, std::function<void()> onChange)> observe;
        std::function<void()> stopObserving;
        std::function<QDateTime()> now;
        std::function<ScheduledTask(std::chrono::milliseconds, std::function<void()>)> schedule;
        std::function<void(const QString&)> log;
        std::function<void(const QString& value, const FieldContext& context)> record;
        // Keys were typed into the field since the focus came to it: its text is not all from before
        // the session. No function: never.
        std::function<bool(const FieldNode&)> typedBeforeSession;
        // The session's element is gone while its field may live on in a new one (a page still
        // loading replaces it): the focus is looked at again at the next key. No function: the
        // session ends there.
        std::function<void()> lookForFocusAtNextKey;
    };

    // The driver over the one road of field reads and events.
    static Driver sourceDriver(FocusedFieldSource& source, Scheduler& scheduler,
        std::function<TypedLearningGates(const QString&)> gates, std::function<std::optional<QString>()> clipboardText,
        std::function<void(const QString&, const FieldContext&)> record);

    // A field's text as far as telling empty from filled goes. A field of 513 characters or more gives
    // 513 "x" letters and its count without its value ever being read.
    struct EmptinessRead {
        ValueRead read;
        bool noValue = false;
        std::optional<qint64> characterCount;
        bool operator==(const EmptinessRead&) const = default;
    };
    static constexpr qint64 emptinessReadLimit = 513;
    static EmptinessRead liveEmptinessReadCounting(FocusedFieldSource& source, const FieldNode& node);

    TypedValueLearner(std::optional<QString> selfBundleID, Driver driver, QObject* parent = nullptr);
    ~TypedValueLearner() override;

    TypedLearningState state() const;
    FieldReadPlan readPlan(bool notchWants, const std::optional<QString>& frontmostBundleID) const;
    void focusChanged(const std::optional<FocusedField>& field, const std::optional<QString>& frontmostBundleID);
    void valueChanged();
    void discard(const QString& reason = QStringLiteral("discarded"));
    void notePaste();

private:
    struct Session {
        FieldNode node;
        FieldContext context;
        QList<SemanticRole> roles;
        QString baseline;
        std::optional<QString> kept;
        bool pasted = false;
        std::optional<QDateTime> pausedAt;
    };

    bool wantsFieldRead(const std::optional<QString>& bundleID) const;
    bool isSelf(const std::optional<QString>& bundleID) const;
    void start(const std::optional<FocusedField>& field);
    // Moves a running session whose element is gone onto the focused element of the same field.
    bool carryOver(const FocusedField& field);
    void end();
    void pause();
    void resume();
    void settled();
    void observeSession(const FieldNode& node);
    std::optional<QString> read(const FieldNode& node, const QString& kind, const QList<SemanticRole>& roles);
    void log(const QString& message) const;

    std::optional<QString> m_selfBundleID;
    Driver m_driver;
    std::optional<Session> m_session;
    ScheduledTask m_settleTimer;
};

} // namespace gloamer
