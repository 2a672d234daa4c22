#include "app/FillAllDriving.h"

#include <QPointer>

#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/FieldOrder.h"
#include "notch/FillAllController.h"
#include "platform/AccessibilityTrust.h"
#include "stores/SettingsStore.h"
#include "suggestions/SuggestionEngine.h"

namespace gloamer {

namespace {

const QString kFill = QStringLiteral("fill");

DebugLog& log()
{
    return DebugLog::shared();
}

const QString kOwnBundleID = QStringLiteral("com.brackenloft.gloamer");

QList<std::optional<FieldContext>> contextsOf(const FillAllSession& session)
{
    QList<std::optional<FieldContext>> contexts;
    contexts.reserve(qsizetype(session.fields.size()));
    for (const EnumeratedField& field : session.fields)
        contexts.append(field.context);
    return contexts;
}

QList<FillAllChoice> listOf(const std::vector<FillAllChoice>& choices)
{
    return QList<FillAllChoice>(choices.begin(), choices.end());
}

} // namespace

FillAllDriving::FillAllDriving(FillAllController& controller, FocusedFieldSource& fields,
    FrontmostApplication& frontmost, AccessibilityTrust* trust, const SettingsStore& settings, Scheduler& scheduler,
    Hooks hooks, QObject* parent)
    : QObject(parent), m_controller(controller), m_fields(fields), m_frontmost(frontmost), m_trust(trust),
      m_settings(settings), m_scheduler(scheduler), m_hooks(std::move(hooks))
{
    QPointer<FillAllDriving> self(this);
    m_controller.onFill = [self](const std::vector<FillAllChoice>& choices) {
        if (self)
            self->performFillAll(choices);
    };
    m_controller.onHide = [self] {
        if (self)
            self->m_session.reset();
    };
}

FillAllDriving::~FillAllDriving()
{
    m_controller.onFill = nullptr;
    m_controller.onHide = nullptr;
}

bool FillAllDriving::isFilling() const
{
    // The filler also counts once its panel was closed under it: its clipboard is still staged.
    return m_controller.state().phase == FillAllPhase::filling || m_filler.isFilling();
}

bool FillAllDriving::isShown() const
{
    return m_controller.isShown();
}

std::optional<RunningApplication> FillAllDriving::frontmostApplication() const
{
    const bool panelHoldsKeyboard = m_hooks.isPanelShown && m_hooks.isPanelShown();
    if (panelHoldsKeyboard || m_controller.holdsFocus()) {
        const NativeWindowId remembered = m_frontmost.rememberedWindow();
        return remembered ? m_frontmost.applicationOfWindow(remembered) : std::nullopt;
    }
    return m_frontmost.frontmost();
}

void FillAllDriving::fillAllFromHotkey()
{
    if (!m_hooks.isActive || !m_hooks.isActive())
        return;
    if (m_hooks.discardTypedSession)
        m_hooks.discardTypedSession();
    if (m_controller.isEnumerating() || isFilling()) {
        const bool filling = isFilling();
        log().info(kFill, [filling] {
            return QStringLiteral("ignored: %1 is already running")
                .arg(filling ? QStringLiteral("a fill") : QStringLiteral("an enumeration"));
        });
        return;
    }
    const bool trusted = m_trust && m_trust->isTrusted();
    if (!trusted && m_hooks.requestOnboarding && m_hooks.requestOnboarding()) {
        log().info(kFill, [] { return QStringLiteral("no Accessibility grant, showing onboarding"); });
        return;
    }
    const std::optional<RunningApplication> app = frontmostApplication();
    if (!app || !app->bundleID || app->bundleID->isEmpty()) {
        log().warn(kFill, QStringLiteral("no frontmost app to fill"));
        return;
    }
    if (app->pid == m_frontmost.ownPid() || *app->bundleID == kOwnBundleID) {
        log().info(kFill, [] { return QStringLiteral("ignored: Gloamer itself is the frontmost app"); });
        return;
    }
    if (m_hooks.hideNotch)
        m_hooks.hideNotch();
    if (m_hooks.isPanelShown && m_hooks.isPanelShown() && m_hooks.hidePanel)
        m_hooks.hidePanel();
    if (m_hooks.isSettingsShown && m_hooks.isSettingsShown() && m_hooks.hideSettings)
        m_hooks.hideSettings();

    // The chord's handler returns at once; the window is examined on the next turn.
    QPointer<FillAllDriving> self(this);
    const RunningApplication target = *app;
    m_controller.begin(
        [self, target](std::function<void(FillAllModel)> done) {
            if (!self) {
                done({});
                return;
            }
            self->m_enumeration = self->m_scheduler.runAfter(Scheduler::Duration(0), [self, target, done] {
                const bool active = self && self->m_hooks.isActive && self->m_hooks.isActive();
                if (!active) {
                    done({});
                    return;
                }
                self->examine(target, done);
            });
        },
        [self](const FillAllModel& model) {
            // Switched off while examining: nothing is shown.
            if (self && self->m_hooks.isActive && self->m_hooks.isActive())
                self->m_controller.present(model, self->m_settings.panelOpacity());
        });
}

void FillAllDriving::examine(const RunningApplication& target, std::function<void(FillAllModel)> done, int retries)
{
    FillAllModel model = fillAllModel(target, *target.bundleID);
    if (retries < slowListingRetries && listingCutShortByTime()) {
        log().info(kFill, [] { return QStringLiteral("the window answered too slowly: listing it again"); });
        QPointer<FillAllDriving> self(this);
        m_enumeration = m_scheduler.runAfter(slowListingPause, [self, target, done, retries] {
            if (!self)
                return;
            if (self->m_hooks.isActive && self->m_hooks.isActive())
                self->examine(target, done, retries + 1);
            else
                done({});
        });
        return;
    }
    if (!m_session || !m_session->target || !m_fields.awaitsPageTree(*m_session->target)) {
        done(std::move(model));
        return;
    }
    // The browser was asked for its page by this very listing and shows only its own controls until
    // it has built it (about 0.1 s): list again then, or once the page has had its time.
    log().info(kFill, [] { return QStringLiteral("waiting for the browser's page before listing"); });
    QPointer<FillAllDriving> self(this);
    auto again = [self, target, done] {
        if (!self)
            return;
        disconnect(self->m_pageWait);
        self->m_enumeration.cancel();
        const bool active = self->m_hooks.isActive && self->m_hooks.isActive();
        done(active ? self->fillAllModel(target, *target.bundleID) : FillAllModel{});
    };
    m_pageWait = connect(&m_fields, &FocusedFieldSource::pageTreeBuilt, this, again);
    m_enumeration = m_scheduler.runAfter(FocusedFieldSource::chromiumTreeWait, again);
}

bool FillAllDriving::listingCutShortByTime() const
{
    const std::optional<EnumerationLimit> limit = m_session ? m_session->limit : std::nullopt;
    return limit == EnumerationLimit::AXTimeout || limit == EnumerationLimit::Deadline;
}

FillAllModel FillAllDriving::fillAllModel(const RunningApplication& app, const QString& bundleID)
{
    SuggestionEngine* engine = m_hooks.engine ? m_hooks.engine() : nullptr;
    // Empty while Smart Fill is off.
    const QList<SmartFillMatcher::PreparedClip> prepared
        = engine ? engine->preparedClips() : QList<SmartFillMatcher::PreparedClip>();
    const QString appName = app.name.isEmpty() ? bundleID : app.name;
    if (m_settings.isIgnoredApp(bundleID)) {
        log().info(kFill, [&] { return QStringLiteral("destination app is on the Ignored list: ") + bundleID; });
        FillAllModel model;
        model.outcome = FillAllOutcome::ignoredApp(appName);
        m_session = FillAllSession{app, std::nullopt, {}, std::nullopt};
        return model;
    }
    const std::optional<FieldApplication> target = m_fields.application(app);
    FieldEnumeration enumeration = m_fields.enumerateFields(target);
    std::vector<FillAllRow> rows;
    rows.reserve(enumeration.fields.size());
    for (std::size_t i = 0; i < enumeration.fields.size(); ++i) {
        const EnumeratedField& field = enumeration.fields[i];
        if (engine)
            rows.push_back(engine->fillAllRow(int(i), field.context, field.existingValue, prepared));
    }
    orderAsOnScreen(rows, enumeration.fields, bundleID);
    FillAllModel model = FillAllModel::make(std::move(rows), enumeration.limit.has_value());
    m_session = FillAllSession{app, target, std::move(enumeration.fields), enumeration.limit};
    return model;
}

void FillAllDriving::orderAsOnScreen(
    std::vector<FillAllRow>& rows, const std::vector<EnumeratedField>& fields, const QString& bundleID)
{
    // A page is listed in its document's order, the order its author meant it to be read in (and its
    // fields' places cost a browser a layout each); a toolkit's tree may run against the screen, as a
    // GTK 3 grid's does, bottom row first.
    if (rows.size() < 2 || rows.size() != fields.size() || BrowserPages::isBrowser(bundleID))
        return;
    std::vector<std::optional<QRect>> frames;
    frames.reserve(fields.size());
    for (const EnumeratedField& field : fields)
        frames.push_back(m_fields.extents(field.node));
    const std::optional<std::vector<int>> order = FieldOrder::screenOrder(frames);
    if (!order)
        return;
    std::vector<FillAllRow> ordered;
    ordered.reserve(rows.size());
    for (const int position : *order)
        ordered.push_back(std::move(rows[size_t(position)]));
    rows = std::move(ordered);
}

void FillAllDriving::performFillAll(const std::vector<FillAllChoice>& choices)
{
    const bool active = m_hooks.isActive && m_hooks.isActive();
    if (!active || !m_session) {
        log().warn(kFill, QStringLiteral("confirmed with no session to fill through - closing the preview"));
        m_controller.hide();
        return;
    }
    runFillAll(choices, *m_session);
}

void FillAllDriving::runFillAll(const std::vector<FillAllChoice>& choices, const FillAllSession& session)
{
    std::vector<FillAllChoice> valid;
    for (const FillAllChoice& choice : choices)
        if (choice.index >= 0 && std::size_t(choice.index) < session.fields.size())
            valid.push_back(choice);
    if (valid.empty()) {
        log().warn(kFill, QStringLiteral("no confirmed row survived: every captured field ref was stale"));
        FillReport none;
        none.outcomes.assign(choices.size(), FillRowOutcome::NotAttempted);
        report(choices, session, none);
        return;
    }
    startRows(std::move(valid), session, Scheduler::Duration(0));
}

void FillAllDriving::startRows(std::vector<FillAllChoice> valid, FillAllSession session, Scheduler::Duration waited)
{
    if (m_controller.state().phase != FillAllPhase::filling) {
        log().info(kFill, [] { return QStringLiteral("fill dropped: the panel closed before the first row"); });
        return;
    }
    // The preview handed the keyboard back to the form's window as the fill began; keys typed before
    // the window manager answered would land in the wrong window (the filler then stops as switched).
    const auto front = m_frontmost.frontmost();
    const bool ownWindowActive = front && front->pid == m_frontmost.ownPid();
    if (ownWindowActive && waited < focusBackLimit) {
        QPointer<FillAllDriving> self(this);
        m_focusWait = m_scheduler.runAfter(focusBackPoll, [self, valid, session, waited] {
            if (self)
                self->startRows(valid, session, waited + focusBackPoll);
        });
        return;
    }
    std::optional<FormFiller::Driver> driver
        = session.target && m_hooks.fillDriver ? m_hooks.fillDriver(*session.target) : std::nullopt;
    if (!driver) {
        log().warn(kFill, QStringLiteral("no way to reach the form: nothing was filled"));
        FillReport none;
        none.outcomes.assign(valid.size(), FillRowOutcome::NotAttempted);
        report(valid, session, none);
        return;
    }
    QPointer<FillAllDriving> self(this);
    driver->onProgress = [self, valid](int row, int remaining) {
        if (self && row >= 0 && std::size_t(row) < valid.size())
            self->m_controller.state().setProgress(valid[std::size_t(row)].index, remaining);
    };
    std::vector<FillRow> rows;
    rows.reserve(valid.size());
    for (const FillAllChoice& choice : valid) {
        const EnumeratedField& field = session.fields[std::size_t(choice.index)];
        const QString value
            = m_hooks.shapedForField ? m_hooks.shapedForField(choice.value, field.context) : choice.value;
        rows.push_back(FillRow{field.node, value});
    }
    m_filler.fill(std::move(rows), std::move(*driver), [self, valid, session](const FillReport& result) {
        if (self)
            self->report(valid, session, result);
    });
}

void FillAllDriving::report(
    const std::vector<FillAllChoice>& choices, const FillAllSession& session, const FillReport& result)
{
    SuggestionEngine* engine = m_hooks.engine ? m_hooks.engine() : nullptr;
    QMap<int, FillRowOutcome> outcomes;
    if (engine) {
        outcomes = engine->recordFillOutcomes(result.outcomes, listOf(choices), contextsOf(session));
    } else {
        for (std::size_t i = 0; i < choices.size() && i < result.outcomes.size(); ++i)
            outcomes.insert(choices[i].index, result.outcomes[i]);
    }
    m_controller.showResult(outcomes, result);
}

void FillAllDriving::deactivate()
{
    // A pending examination runs on and finds the module off (it must end for the next chord to work).
    m_focusWait.cancel();
    m_controller.hide();
    m_session.reset();
}

} // namespace gloamer
