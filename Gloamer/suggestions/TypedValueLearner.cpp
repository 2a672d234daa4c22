#include "suggestions/TypedValueLearner.h"

#include "core/DebugLog.h"
#include "platform/TextUtil.h"

#include <QPointer>

#include <memory>

namespace gloamer {

namespace {

QString roleText(const QList<SemanticRole>& roles)
{
    return QStringLiteral("role=") + logNames(roles);
}

}  // namespace

TypedValueLearner::Driver TypedValueLearner::sourceDriver(
    FocusedFieldSource& source, Scheduler& scheduler, std::function<TypedLearningGates(const QString&)> gates,
    std::function<std::optional<QString>()> clipboardText,
    std::function<void(const QString&, const FieldContext&)> record)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<FocusedFieldSource> guarded(&source);
    Driver driver;
    driver.readValue = [guarded](const FieldNode& node) {
        return guarded ? guarded->readValue(node).read : ValueRead::failed();
    };
    driver.readRoleAndSubrole = [guarded](const FieldNode& node) -> std::optional<RoleAndSubrole> {
        return guarded ? guarded->readRoleAndSubrole(node) : std::nullopt;
    };
    driver.isSecureInputOn = [guarded] { return guarded && guarded->isSecureInputOn(); };
    driver.clipboardText = std::move(clipboardText);
    driver.gates = std::move(gates);
    driver.observe = [guarded, connection](const FieldNode& node, std::function<void()> onChange) {
        if (!guarded)
            return;
        QObject::disconnect(*connection);
        *connection = QObject::connect(guarded.data(), &FocusedFieldSource::valueChanged, guarded.data(),
                                       std::move(onChange));
        guarded->observeValue(node);
    };
    driver.stopObserving = [guarded, connection] {
        QObject::disconnect(*connection);
        if (guarded)
            guarded->stopObservingValue();
    };
    driver.now = [&scheduler] { return scheduler.now(); };
    driver.schedule = [&scheduler](std::chrono::milliseconds delay, std::function<void()> action) {
        return scheduler.runAfter(delay, std::move(action));
    };
    driver.log = [](const QString& message) {
        DebugLog::shared().debug(QStringLiteral("typed"), [&] { return message; });
    };
    driver.record = std::move(record);
    return driver;
}

TypedValueLearner::TypedValueLearner(std::optional<QString> selfBundleID, Driver driver, QObject* parent)
    : QObject(parent), selfBundleID_(std::move(selfBundleID)), driver_(std::move(driver))
{
}

TypedValueLearner::~TypedValueLearner()
{
    settleTimer_.cancel();
    if (session_)
        driver_.stopObserving();
}

void TypedValueLearner::log(const QString& message) const
{
    if (driver_.log)
        driver_.log(message);
}

TypedLearningState TypedValueLearner::state() const
{
    if (!session_)
        return TypedLearningState::idle;
    return session_->pausedAt ? TypedLearningState::paused : TypedLearningState::observing;
}

bool TypedValueLearner::isSelf(const std::optional<QString>& bundleID) const
{
    return bundleID && selfBundleID_ && *bundleID == *selfBundleID_;
}

bool TypedValueLearner::wantsFieldRead(const std::optional<QString>& bundleID) const
{
    if (!bundleID || isSelf(bundleID))
        return false;
    return driver_.gates(*bundleID).isOpen();
}

FieldReadPlan TypedValueLearner::readPlan(bool notchWants, const std::optional<QString>& frontmostBundleID) const
{
    if (notchWants)
        return {FieldReadPlan::Kind::read, std::nullopt};
    if (!wantsFieldRead(frontmostBundleID))
        return {FieldReadPlan::Kind::noRead, std::nullopt};
    // The watched application's fields are read whether learnable or not: leaving for one ends the session.
    if (session_ && session_->context.appBundleID == *frontmostBundleID)
        return {FieldReadPlan::Kind::read, std::nullopt};
    return {FieldReadPlan::Kind::readWithPrefilter, TypedValueRules::prefilter()};
}

void TypedValueLearner::focusChanged(const std::optional<FocusedField>& reported,
                                     const std::optional<QString>& frontmostBundleID)
{
    const std::optional<FocusedField> field = wantsFieldRead(frontmostBundleID) ? reported : std::nullopt;
    if (session_ && session_->pausedAt && session_->pausedAt->secsTo(driver_.now()) > maxPauseSeconds)
        discard(QStringLiteral("paused too long"));
    if (isSelf(frontmostBundleID))
        return;
    if (!session_) {
        start(field);
        return;
    }
    if (!frontmostBundleID || *frontmostBundleID != session_->context.appBundleID) {
        if (state() == TypedLearningState::observing)
            pause();
        start(field);
        return;
    }
    if (!field) {
        end();
        return;
    }
    if (field->node == session_->node) {
        if (state() == TypedLearningState::paused)
            resume();
        return;
    }
    end();
    start(field);
}

void TypedValueLearner::start(const std::optional<FocusedField>& field)
{
    if (!field || isSelf(field->context.appBundleID))
        return;
    if (!driver_.gates(field->context.appBundleID).isOpen())
        return;
    const QList<SemanticRole> roles = TypedValueRules::learnableRoles(field->context, field->subrole);
    if (roles.isEmpty()) {
        log(QStringLiteral("no session: field is not learnable"));
        return;
    }
    const std::optional<QString> baseline = read(field->node, QStringLiteral("baseline"), roles);
    if (!baseline) {
        log(QStringLiteral("no session: baseline read failed role=") + logNames(roles));
        return;
    }
    if (session_)
        discard(QStringLiteral("a new session started in another app"));
    session_ = Session{field->node, field->context, roles, *baseline, std::nullopt, false, std::nullopt};
    observeSession(field->node);
    log(QStringLiteral("session started role=") + logNames(roles));
}

void TypedValueLearner::observeSession(const FieldNode& node)
{
    QPointer<TypedValueLearner> self(this);
    driver_.observe(node, [self] {
        if (self)
            self->valueChanged();
    });
}

void TypedValueLearner::valueChanged()
{
    if (state() != TypedLearningState::observing)
        return;
    session_->kept.reset();
    settleTimer_.cancel();
    QPointer<TypedValueLearner> self(this);
    settleTimer_ = driver_.schedule(settleDelay, [self] {
        if (self)
            self->settled();
    });
}

void TypedValueLearner::settled()
{
    settleTimer_ = ScheduledTask();
    if (state() != TypedLearningState::observing)
        return;
    if (!driver_.gates(session_->context.appBundleID).isOpen()) {
        discard(QStringLiteral("gates closed before the settled read"));
        return;
    }
    if (driver_.isSecureInputOn()) {
        log(QStringLiteral("settled read skipped: secure input is on role=") + logNames(session_->roles));
        return;
    }
    const std::optional<RoleAndSubrole> kind = driver_.readRoleAndSubrole(session_->node);
    if (!kind) {
        discard(QStringLiteral("the field is gone"));
        return;
    }
    if (!TypedValueRules::hasLearnableRole(kind->role, kind->subrole)) {
        discard(QStringLiteral("the field is no longer learnable"));
        return;
    }
    session_->kept = read(session_->node, QStringLiteral("settled"), session_->roles);
}

void TypedValueLearner::end()
{
    if (!session_)
        return;
    const Session session = *std::exchange(session_, std::nullopt);
    driver_.stopObserving();
    settleTimer_.cancel();
    const QString roles = roleText(session.roles);

    if (!driver_.gates(session.context.appBundleID).isOpen()) {
        log(QStringLiteral("ended without a read: gates closed for the session's app ") + roles);
        return;
    }
    if (session.pasted) {
        log(QStringLiteral("ended without a read: a paste happened in the session ") + roles);
        return;
    }
    std::optional<QString> candidate;
    const std::optional<RoleAndSubrole> kind = driver_.readRoleAndSubrole(session.node);
    if (!kind) {
        log(QStringLiteral("ended without a read: the field is gone, falling back to the settled read ") + roles
            + QStringLiteral(" kept=") + (session.kept ? QStringLiteral("true") : QStringLiteral("false")));
        candidate = session.kept;
    } else if (!TypedValueRules::hasLearnableRole(kind->role, kind->subrole)) {
        log(QStringLiteral("ended without a read: the field is no longer learnable ") + roles);
        return;
    } else {
        candidate = read(session.node, QStringLiteral("leaving"), session.roles);
        if (!candidate || candidate->isEmpty())
            candidate = session.kept;
    }
    if (!candidate) {
        log(QStringLiteral("not learned: nothing to learn ") + roles);
        return;
    }
    const TypedValueVerdict verdict = TypedValueRules::valueToLearn(*candidate, session.roles, session.baseline,
                                                                    session.context, driver_.clipboardText);
    if (const auto* reason = std::get_if<TypedSkipReason>(&verdict.result)) {
        log(QStringLiteral("not learned: %1 %2 len=%3")
                .arg(storedName(*reason), roles)
                .arg(TextUtil::characterCount(*candidate)));
        return;
    }
    const QString value = std::get<QString>(verdict.result);
    log(QStringLiteral("learned %1 len=%2").arg(roles).arg(TextUtil::characterCount(value)));
    driver_.record(value, session.context);
}

void TypedValueLearner::pause()
{
    driver_.stopObserving();
    settleTimer_.cancel();
    if (session_)
        session_->pausedAt = driver_.now();
    log(QStringLiteral("session paused"));
}

void TypedValueLearner::resume()
{
    if (!session_)
        return;
    session_->pausedAt.reset();
    observeSession(session_->node);
    log(QStringLiteral("session resumed"));
}

void TypedValueLearner::discard(const QString& reason)
{
    if (!session_)
        return;
    session_.reset();
    driver_.stopObserving();
    settleTimer_.cancel();
    log(QStringLiteral("session discarded: ") + reason);
}

void TypedValueLearner::notePaste()
{
    if (state() == TypedLearningState::observing)
        session_->pasted = true;
}

std::optional<QString> TypedValueLearner::read(const FieldNode& node, const QString& kind,
                                               const QList<SemanticRole>& roles)
{
    const ValueRead value = driver_.readValue(node);
    if (value.isFailed()) {
        log(kind + QStringLiteral(" read role=") + logNames(roles) + QStringLiteral(" failed"));
        return std::nullopt;
    }
    log(kind + QStringLiteral(" read role=%1 len=%2").arg(logNames(roles)).arg(TextUtil::characterCount(*value.text)));
    return value.text;
}

}  // namespace gloamer
