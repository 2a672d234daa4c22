// Reading the focused field and following focus: the browsers asked to open their pages, the read
// once a hot key's grab let go, and each settled focus change handed to the island and the learner.
#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "app/NotchDriving.h"
#include "app/SuiteContext.h"
#include "capture/Paster.h"
#include "fields/BrowserPages.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityTrust.h"
#include "platform/FrontmostApplication.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/KeySender.h"
#include "platform/Scheduler.h"
#include "stores/SettingsStore.h"
#include "suggestions/TypedValueLearner.h"

namespace gloamer {

namespace {

// How long after a hot key its field is read again when the chord's grab hid it. The grab lasts while
// the chord is held, however long a person holds it: the keys are looked at this often, for as long
// as the paste itself waits for them, and the field is read that long after they were let go.
constexpr std::chrono::milliseconds grabWait{150};
constexpr std::chrono::milliseconds grabPoll{20};
constexpr std::chrono::milliseconds grabHeldLimit = Paster::magicReleaseWait;

} // namespace

void ClipboardModule::installFieldFollowing()
{
    if (!m_fields)
        return;
    QPointer<ClipboardModule> self(this);
    if (FrontmostApplication* frontmost = m_platform.frontmost) {
        m_activeConnections.push_back(connect(frontmost, &FrontmostApplication::applicationActivated, this,
            [this](const RunningApplication& app) { enableChromiumAccessibility(app); }));
        if (auto app = frontmost->frontmost())
            enableChromiumAccessibility(*app);
        // At launch the accessibility bus and the session's switch answer only after a moment, so
        // that first request finds nothing to ask; a browser already in front would otherwise keep
        // its page to itself, and send no focus event, until it is switched away from and back.
        const auto askFrontmost = [this, frontmost] {
            if (auto app = frontmost->frontmost())
                enableChromiumAccessibility(*app);
        };
        if (m_platform.accessibility)
            m_activeConnections.push_back(
                connect(m_platform.accessibility, &Accessibility::becameAvailable, this, askFrontmost));
        if (m_platform.accessibilityTrust)
            m_activeConnections.push_back(
                connect(m_platform.accessibilityTrust, &AccessibilityTrust::trustChanged, this, askFrontmost));
        m_activeConnections.push_back(connect(
            frontmost, &FrontmostApplication::applicationTerminated, this, [this](const RunningApplication& app) {
                if (app.pid > 0 && m_chromium)
                    m_chromium->forget(app.pid);
            }));
    }
    m_activeConnections.push_back(
        connect(m_fields.get(), &FocusedFieldSource::focusChanged, this, &ClipboardModule::handleFocusChange));
    // Typing into a window that has just opened starts its field's session at once, and what was typed
    // before the session counts as typed.
    if (m_platform.keyMonitor)
        m_activeConnections.push_back(connect(
            m_platform.keyMonitor, &GlobalKeyMonitor::typingPressed, m_fields.get(), &FocusedFieldSource::noteTyping));
    m_fields->startFollowing();
}

void ClipboardModule::enableChromiumAccessibility(const RunningApplication& app)
{
    if (!m_chromium || !m_fields || !app.bundleID || app.pid <= 0 || !BrowserPages::isChromiumFamily(*app.bundleID)
        || !m_chromium->shouldRequest(app.pid))
        return;
    // The browser's accessibility root is asked for only when the browser is one that needs it.
    if (auto front = m_fields->frontmost(); front && front->pid == app.pid)
        m_chromium->enableIfNeeded(*app.bundleID, app.pid, front->accessible.node);
}

void ClipboardModule::uninstallFieldFollowing()
{
    for (const QMetaObject::Connection& connection : m_activeConnections)
        disconnect(connection);
    m_activeConnections.clear();
    if (m_fields)
        m_fields->stopFollowing();
}

std::optional<QString> ClipboardModule::frontmostBundleID() const
{
    if (!m_platform.frontmost)
        return std::nullopt;
    const auto app = m_platform.frontmost->frontmost();
    return app ? app->bundleID : std::nullopt;
}

std::optional<FocusedField> ClipboardModule::readField(const FieldReadPlan& plan)
{
    if (!m_fields)
        return std::nullopt;
    switch (plan.kind) {
    case FieldReadPlan::Kind::noRead:
        return std::nullopt;
    case FieldReadPlan::Kind::read:
        return m_fields->currentField();
    case FieldReadPlan::Kind::readWithPrefilter:
        return m_fields->currentField(plan.prefilter);
    }
    return std::nullopt;
}

std::optional<FocusedField> ClipboardModule::readFocusedField()
{
    return m_fields ? m_fields->currentField() : std::nullopt;
}

void ClipboardModule::readFieldPastGrab(ScheduledTask& retry, std::function<void(std::optional<FocusedField>)> then,
    Scheduler::Duration focusReturn)
{
    retry.cancel();
    disconnect(m_focusReturn);
    std::optional<FocusedField> field = readFocusedField();
    // While a hot key's grab holds the keyboard, GTK reports its field unfocused; once the chord is
    // let go the field has the focus again. Worth the wait only in an application on the
    // accessibility bus: no other could ever name a field.
    if (field || !m_fields || !m_fields->frontmost()) {
        then(std::move(field));
        return;
    }
    readFieldOnceLetGo(retry, m_platform.scheduler.uptime(), false, focusReturn, std::move(then));
}

void ClipboardModule::readFieldOnceLetGo(ScheduledTask& retry, Scheduler::Duration since, bool held,
    Scheduler::Duration focusReturn, std::function<void(std::optional<FocusedField>)> then)
{
    retry = m_platform.scheduler.runAfter(held ? grabPoll : grabWait, this,
        [this, &retry, since, held, focusReturn, then = std::move(then)]() mutable {
            if (!m_active)
                return;
            const bool down = m_platform.keys && m_platform.keys->isAnyKeyDown()
                && m_platform.scheduler.uptime() - since < grabHeldLimit;
            if (down || held) {
                readFieldOnceLetGo(retry, since, down, focusReturn, std::move(then));
                return;
            }
            std::optional<FocusedField> field = readFocusedField();
            if (field || focusReturn <= Scheduler::Duration(0)) {
                then(std::move(field));
                return;
            }
            readFieldAsFocusReturns(retry, m_platform.scheduler.uptime() + focusReturn, std::move(then));
        });
}

void ClipboardModule::readFieldAsFocusReturns(
    ScheduledTask& retry, Scheduler::Duration until, std::function<void(std::optional<FocusedField>)> then)
{
    auto done = std::make_shared<std::function<void(std::optional<FocusedField>)>>(std::move(then));
    // A read started anew, or cancelled through `retry`, ends this one: the timer goes with it.
    m_focusReturn = connect(m_fields.get(), &FocusedFieldSource::focusChanged, this, [this, &retry, until, done] {
        if (!m_active || !retry.isActive()) {
            disconnect(m_focusReturn);
            return;
        }
        std::optional<FocusedField> field = readFocusedField();
        if (!field && m_platform.scheduler.uptime() < until)
            return;
        disconnect(m_focusReturn);
        retry.cancel();
        (*done)(std::move(field));
    });
    retry = m_platform.scheduler.runAfter(until - m_platform.scheduler.uptime(), this, [this, done] {
        disconnect(m_focusReturn);
        if (m_active)
            (*done)(readFocusedField());
    });
}

void ClipboardModule::handleFocusChange()
{
    if (!m_active)
        return;
    // The focus moves as a magic paste's chord lets the keyboard go. A Qt application fetching the
    // pasted value answers no accessibility call until the value comes, and the value is served from
    // this thread: a read of its field now would hold both up, until the paste gave up waiting and
    // the application was handed the user's own clipboard. The field is read once the paste is over.
    if (const Paster* paster = m_capture ? m_capture->paster() : nullptr; paster && paster->isMagicPasting()) {
        // A connection that fired, or whose paster is gone, reads as false.
        if (!m_focusChangeAfterPaste)
            m_focusChangeAfterPaste = connect(paster, &Paster::magicPasteEnded, this,
                &ClipboardModule::handleFocusChange, Qt::SingleShotConnection);
        return;
    }
    const std::optional<QString> front = frontmostBundleID();
    const bool notchWants = notchWantsFieldRead(front);
    const FieldReadPlan plan = m_typedLearner
        ? m_typedLearner->readPlan(notchWants, front)
        : FieldReadPlan{notchWants ? FieldReadPlan::Kind::read : FieldReadPlan::Kind::noRead, std::nullopt};
    const std::optional<FocusedField> field = readField(plan);
    // An application too busy to answer in time said nothing of where its focus is: the island and
    // the typing being learned stay as they are, and the focus is looked at again in a moment, or,
    // once this focus event has held the program up long enough, at the user's next key.
    if (!field && plan.kind != FieldReadPlan::Kind::noRead && m_fields && m_fields->lastReadTimedOut()) {
        if (!m_fields->reportAgainSoon())
            m_fields->reportAgainAtNextKey();
        return;
    }
    if (m_notch) {
        const std::optional<FieldNode> node = field ? std::optional(field->node) : std::nullopt;
        const std::optional<FieldContext> context = field ? std::optional(field->context) : std::nullopt;
        const bool sameField = m_notch->followField(node, context);
        if (notchWants) {
            const bool panelsShown = isPanelShown() || m_context->settingsShown() || isFillAllShown();
            m_notch->decide(node, context, panelsShown, m_context->settings.suggestionBubbleEnabled(), !sameField);
        } else {
            m_notch->hideNotch();
        }
    }
    if (m_typedLearner)
        m_typedLearner->focusChanged(field, front);
    // Firefox starting with a page shows its focused field before the page names it, and tells
    // nothing when the name comes: the user's first key into it has it read again.
    if (field && !field->context.signature())
        m_fields->reportAgainAtNextKey();
}

} // namespace gloamer
