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

} // namespace

TypedValueLearner::Driver TypedValueLearner::sourceDriver(FocusedFieldSource& source, Scheduler& scheduler,
    std::function<TypedLearningGates(const QString&)> gates, std::function<std::optional<QString>()> clipboardText,
    std::function<void(const QString&, const FieldContext&)> record)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<FocusedFieldSource> guarded(&source);
    Driver driver;
    driver.readValue
        = [guarded](const FieldNode& node) { return guarded ? guarded->readValue(node).read : ValueRead::failed(); };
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
        *connection
            = QObject::connect(guarded.data(), &FocusedFieldSource::valueChanged, guarded.data(), std::move(onChange));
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
    driver.log
        = [](const QString& message) { DebugLog::shared().debug(QStringLiteral("typed"), [&] { return message; }); };
    driver.record = std::move(record);
    driver.typedBeforeSession = [guarded](const FieldNode& node) { return guarded && guarded->typedSinceFocus(node); };
    driver.lookForFocusAtNextKey = [guarded] {
        if (guarded)
            guarded->reportAgainAtNextKey();
    };
    return driver;
}

TypedValueLearner::EmptinessRead TypedValueLearner::liveEmptinessReadCounting(
    FocusedFieldSource& source, const FieldNode& node)
{
    if (const std::optional<qint64> count = source.characterCount(node); count && *count >= emptinessReadLimit)
        return {ValueRead::of(QString(emptinessReadLimit, u'x')), false, count};
    const ValueReadWithFlag read = source.readValue(node);
    return {read.read, read.noValue, std::nullopt};
}

TypedValueLearner::TypedValueLearner(std::optional<QString> selfBundleID, Driver driver, QObject* parent)
    : QObject(parent), m_selfBundleID(std::move(selfBundleID)), m_driver(std::move(driver))
{
}

TypedValueLearner::~TypedValueLearner()
{
    m_settleTimer.cancel();
    if (m_session)
        m_driver.stopObserving();
}

void TypedValueLearner::log(const QString& message) const
{
    if (m_driver.log)
        m_driver.log(message);
}

TypedLearningState TypedValueLearner::state() const
{
    if (!m_session)
        return TypedLearningState::idle;
    return m_session->pausedAt ? TypedLearningState::paused : TypedLearningState::observing;
}

bool TypedValueLearner::isSelf(const std::optional<QString>& bundleID) const
{
    return bundleID && m_selfBundleID && *bundleID == *m_selfBundleID;
}

bool TypedValueLearner::wantsFieldRead(const std::optional<QString>& bundleID) const
{
    if (!bundleID || isSelf(bundleID))
        return false;
    return m_driver.gates(*bundleID).isOpen();
}

FieldReadPlan TypedValueLearner::readPlan(bool notchWants, const std::optional<QString>& frontmostBundleID) const
{
    if (notchWants)
        return {FieldReadPlan::Kind::read, std::nullopt};
    if (!wantsFieldRead(frontmostBundleID))
        return {FieldReadPlan::Kind::noRead, std::nullopt};
    // The watched application's fields are read whether learnable or not: leaving for one ends the session.
    if (m_session && m_session->context.appBundleID == *frontmostBundleID)
        return {FieldReadPlan::Kind::read, std::nullopt};
    return {FieldReadPlan::Kind::readWithPrefilter, TypedValueRules::prefilter()};
}

void TypedValueLearner::focusChanged(
    const std::optional<FocusedField>& reported, const std::optional<QString>& frontmostBundleID)
{
    const std::optional<FocusedField> field = wantsFieldRead(frontmostBundleID) ? reported : std::nullopt;
    if (m_session && m_session->pausedAt && m_session->pausedAt->secsTo(m_driver.now()) > maxPauseSeconds)
        discard(QStringLiteral("paused too long"));
    if (isSelf(frontmostBundleID))
        return;
    if (!m_session) {
        start(field);
        return;
    }
    if (!frontmostBundleID || *frontmostBundleID != m_session->context.appBundleID) {
        if (state() == TypedLearningState::observing)
            pause();
        start(field);
        return;
    }
    if (!field) {
        end();
        return;
    }
    if (field->node == m_session->node) {
        if (state() == TypedLearningState::paused)
            resume();
        return;
    }
    if (carryOver(*field))
        return;
    end();
    start(field);
}

// A browser can replace a field's element while the user stays in it (Firefox does as a page finishes
// loading): the old element is gone and the focus is on one describing the same field. The session
// goes on there, keeping its baseline from before the user typed.
bool TypedValueLearner::carryOver(const FocusedField& field)
{
    if (state() != TypedLearningState::observing || field.context != m_session->context
        || m_driver.readRoleAndSubrole(m_session->node))
        return false;
    m_session->node = field.node;
    observeSession(field.node);
    log(QStringLiteral("session carried over to the field's new element ") + roleText(m_session->roles));
    // The new element was found through a change of its value, or may have changed unseen meanwhile.
    valueChanged();
    return true;
}

void TypedValueLearner::start(const std::optional<FocusedField>& field)
{
    if (!field || isSelf(field->context.appBundleID))
        return;
    if (!m_driver.gates(field->context.appBundleID).isOpen())
        return;
    const QList<SemanticRole> roles = TypedValueRules::learnableRoles(field->context, field->subrole);
    if (roles.isEmpty()) {
        log(QStringLiteral("no session: field is not learnable"));
        return;
    }
    std::optional<QString> baseline = read(field->node, QStringLiteral("baseline"), roles);
    if (!baseline) {
        log(QStringLiteral("no session: baseline read failed role=") + logNames(roles));
        return;
    }
    // On a busy machine the session of a window just opened may start after the user typed into its
    // field: that text is the user's, and the field held nothing typed before the keys.
    if (m_driver.typedBeforeSession && m_driver.typedBeforeSession(field->node)) {
        log(QStringLiteral("keys came before the session: its text counts as typed role=") + logNames(roles));
        baseline = QString();
    }
    if (m_session)
        discard(QStringLiteral("a new session started in another app"));
    m_session = Session{field->node, field->context, roles, *baseline, std::nullopt, false, std::nullopt};
    observeSession(field->node);
    log(QStringLiteral("session started role=") + logNames(roles));
}

void TypedValueLearner::observeSession(const FieldNode& node)
{
    QPointer<TypedValueLearner> self(this);
    m_driver.observe(node, [self] {
        if (self)
            self->valueChanged();
    });
}

void TypedValueLearner::valueChanged()
{
    if (state() != TypedLearningState::observing)
        return;
    m_session->kept.reset();
    m_settleTimer.cancel();
    QPointer<TypedValueLearner> self(this);
    m_settleTimer = m_driver.schedule(settleDelay, [self] {
        if (self)
            self->settled();
    });
}

void TypedValueLearner::settled()
{
    m_settleTimer = ScheduledTask();
    if (state() != TypedLearningState::observing)
        return;
    if (!m_driver.gates(m_session->context.appBundleID).isOpen()) {
        discard(QStringLiteral("gates closed before the settled read"));
        return;
    }
    if (m_driver.isSecureInputOn()) {
        log(QStringLiteral("settled read skipped: secure input is on role=") + logNames(m_session->roles));
        return;
    }
    const std::optional<RoleAndSubrole> kind = m_driver.readRoleAndSubrole(m_session->node);
    if (!kind) {
        // Its new element, if any, takes the session over when the focus is next read (carryOver).
        if (m_driver.lookForFocusAtNextKey) {
            log(QStringLiteral("the field's element is gone: looking for it at the next key"));
            m_driver.lookForFocusAtNextKey();
            return;
        }
        discard(QStringLiteral("the field is gone"));
        return;
    }
    if (!TypedValueRules::hasLearnableRole(kind->role, kind->subrole)) {
        discard(QStringLiteral("the field is no longer learnable"));
        return;
    }
    m_session->kept = read(m_session->node, QStringLiteral("settled"), m_session->roles);
}

void TypedValueLearner::end()
{
    if (!m_session)
        return;
    const Session session = *std::exchange(m_session, std::nullopt);
    m_driver.stopObserving();
    m_settleTimer.cancel();
    const QString roles = roleText(session.roles);

    if (!m_driver.gates(session.context.appBundleID).isOpen()) {
        log(QStringLiteral("ended without a read: gates closed for the session's app ") + roles);
        return;
    }
    if (session.pasted) {
        log(QStringLiteral("ended without a read: a paste happened in the session ") + roles);
        return;
    }
    std::optional<QString> candidate;
    const std::optional<RoleAndSubrole> kind = m_driver.readRoleAndSubrole(session.node);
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
    const TypedValueVerdict verdict = TypedValueRules::valueToLearn(
        *candidate, session.roles, session.baseline, session.context, m_driver.clipboardText);
    if (const auto* reason = std::get_if<TypedSkipReason>(&verdict.result)) {
        log(QStringLiteral("not learned: %1 %2 len=%3")
                .arg(storedName(*reason), roles)
                .arg(TextUtil::characterCount(*candidate)));
        return;
    }
    const QString value = std::get<QString>(verdict.result);
    log(QStringLiteral("learned %1 len=%2").arg(roles).arg(TextUtil::characterCount(value)));
    m_driver.record(value, session.context);
}

void TypedValueLearner::pause()
{
    m_driver.stopObserving();
    m_settleTimer.cancel();
    if (m_session)
        m_session->pausedAt = m_driver.now();
    log(QStringLiteral("session paused"));
}

void TypedValueLearner::resume()
{
    if (!m_session)
        return;
    m_session->pausedAt.reset();
    observeSession(m_session->node);
    log(QStringLiteral("session resumed"));
}

void TypedValueLearner::discard(const QString& reason)
{
    if (!m_session)
        return;
    m_session.reset();
    m_driver.stopObserving();
    m_settleTimer.cancel();
    log(QStringLiteral("session discarded: ") + reason);
}

void TypedValueLearner::notePaste()
{
    if (state() == TypedLearningState::observing)
        m_session->pasted = true;
}

std::optional<QString> TypedValueLearner::read(
    const FieldNode& node, const QString& kind, const QList<SemanticRole>& roles)
{
    const ValueRead value = m_driver.readValue(node);
    if (value.isFailed()) {
        log(kind + QStringLiteral(" read role=") + logNames(roles) + QStringLiteral(" failed"));
        return std::nullopt;
    }
    log(kind + QStringLiteral(" read role=%1 len=%2").arg(logNames(roles)).arg(TextUtil::characterCount(*value.text)));
    return value.text;
}

} // namespace gloamer
