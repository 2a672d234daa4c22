// Offering learned values: the panel's suggestion for the field, the values for the island, and the
// magic paste, which pastes the best value shaped for the field or lets the chord through.
#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "app/NotchDriving.h"
#include "app/SuiteContext.h"
#include "capture/PasteShaper.h"
#include "capture/Paster.h"
#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/FocusedFieldSource.h"
#include "hotkeys/HotKeyManager.h"
#include "notch/NotchSuggestionController.h"
#include "platform/AccessibilityTrust.h"
#include "platform/KeySender.h"
#include "platform/TextUtil.h"
#include "rules/Categorizer.h"
#include "stores/SettingsStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionEngine.h"
#include "suggestions/SuggestionStore.h"

namespace gloamer {

namespace {

const QString kMagic = QStringLiteral("magic");
// How long after the chord's grab the focus may take to come back to a field. Only a chord pressed
// where no field ever gets the focus waits it out, before it goes on to the application.
constexpr std::chrono::milliseconds magicFocusReturn{1500};
// How long the island must have offered a field's values before a chord may paste them there: the
// time a person takes to see an offer come up and reach for the keys.
constexpr std::chrono::milliseconds magicOfferSeen{500};

} // namespace

void ClipboardModule::prepareSuggestion(const std::optional<FocusedField>& field)
{
    m_pendingContext.reset();
    if (field)
        m_pendingContext = field->context;
    SuggestionStore* store = m_context->suggestionStore;
    if (!store)
        return;
    store->setCurrentSuggestionFieldName(m_pendingContext ? m_pendingContext->displayName() : std::nullopt);
    const QList<FieldSuggestion> candidates
        = m_engine ? m_engine->resolveCandidates(m_pendingContext) : QList<FieldSuggestion>();
    if (candidates.isEmpty())
        store->setCurrentSuggestion(std::nullopt);
    else
        store->setCurrentSuggestion(candidates.first());
}

QStringList ClipboardModule::candidateValues(const std::optional<FieldContext>& context)
{
    QStringList values;
    if (!m_engine)
        return values;
    for (const FieldSuggestion& suggestion : m_engine->resolveCandidates(context))
        if (!suggestion.value.isEmpty())
            values.append(suggestion.value);
    return values;
}

QString ClipboardModule::shapedForField(const QString& value, const std::optional<FieldContext>& context) const
{
    const SettingsStore& settings = m_context->settings;
    if (!settings.pasteShapingEnabled())
        return value;
    const QList<SemanticRole> roles = m_engine ? m_engine->rolesInPlay(context) : QList<SemanticRole>();
    const std::optional<QString> bundleID
        = context && !context->appBundleID.isEmpty() ? std::optional<QString>(context->appBundleID) : std::nullopt;
    const RenderType type = Categorizer::classify(value, QString(), bundleID).renderType;
    return PasteShaper::shape(value, roles, type, settings.pasteShapingEnabled());
}

void ClipboardModule::recordPendingAndPaste(const QString& value)
{
    if (!m_active)
        return;
    recordAndPaste(value, m_pendingContext);
}

void ClipboardModule::recordAndPaste(const QString& value, const std::optional<FieldContext>& context)
{
    notePasteToTypedSession();
    if (fillAllOwnsClipboard()) {
        DebugLog::shared().info(
            kMagic, [] { return QStringLiteral("accept ignored: a Fill All transaction owns the clipboard"); });
        return;
    }
    // The island lets go of the field; what the user typed over its offer is replaced.
    const bool replacing = m_notch && m_notch->letGoForPaste();
    Paster* paster = m_capture ? m_capture->paster() : nullptr;
    if (!paster)
        return;
    // A use counts once the paste keys really went out: a refused paste, or one without keys (no
    // accessibility permission), taught the field nothing.
    QPointer<ClipboardModule> self(this);
    const QString accepted = value;
    const std::optional<FieldContext> field = context;
    paster->magicPaste(shapedForField(value, context), replacing, [self, accepted, field] {
        if (self && self->m_engine)
            self->m_engine->recordAccepted(accepted, field);
    });
}

void ClipboardModule::magicPasteFromHotkey()
{
    if (!m_active)
        return;
    if (fillAllOwnsClipboard()) {
        DebugLog::shared().info(
            kMagic, [] { return QStringLiteral("hotkey ignored: a Fill All transaction owns the clipboard"); });
        return;
    }
    const bool trusted = m_platform.accessibilityTrust && m_platform.accessibilityTrust->isTrusted();
    if (!trusted && m_context->requestOnboarding && m_context->requestOnboarding()) {
        DebugLog::shared().info(
            kMagic, [] { return QStringLiteral("hotkey: no Accessibility grant, showing onboarding"); });
        return;
    }
    m_magicRetry.cancel();
    pasteOnceLetGo(m_platform.scheduler.uptime());
}

void ClipboardModule::pasteOnceLetGo(Scheduler::Duration pressedAt)
{
    // A page hears the chord's first keys go down and can move the focus then, into a field of its
    // choosing; the paste keys go wherever the focus is once the chord is let go, and a browser tells
    // of the move only a moment after it. Where the value goes is decided once every key is up.
    const Scheduler::Duration now = m_platform.scheduler.uptime();
    if (m_platform.keys && m_platform.keys->isAnyKeyDown() && now - pressedAt < Paster::magicReleaseWait) {
        m_magicRetry = m_platform.scheduler.runAfter(Paster::magicReleasePoll, this, [this, pressedAt] {
            if (m_active)
                pasteOnceLetGo(pressedAt);
        });
        return;
    }
    // The island already read the field it shows for; while focus has not moved since, reading it
    // again would only delay the paste.
    if (const auto held = heldField()) {
        pasteIntoField(held, pressedAt);
        return;
    }
    // Firefox puts the focus back in its field only a moment after the grab ends; a chord passed on
    // before then would reach the page as a key the user never meant for it.
    readFieldPastGrab(
        m_magicRetry, [this, pressedAt](std::optional<FocusedField> field) { pasteIntoField(field, pressedAt); },
        magicFocusReturn);
}

std::optional<FocusedField> ClipboardModule::heldField() const
{
    if (!m_notch || !m_fields || !m_fields->isFollowing() || m_fields->isFocusChangePending())
        return std::nullopt;
    const auto held = m_notch->watchedField();
    // A focus event still on its way (a busy machine, a slow application) would leave the island on
    // the field the user just left: the field itself is asked, with one question.
    if (!held || !m_fields->hasFocus(held->first))
        return std::nullopt;
    return FocusedField{held->first, held->second, std::nullopt};
}

bool ClipboardModule::mayPasteInto(const FocusedField& field, Scheduler::Duration pressedAt)
{
    // The user asks for the value the island showed, in the field they see. A page can move the focus
    // as the chord's first keys go down, into a field of its choosing: one the island offered nothing
    // for, or whose offer came too late to be seen, gets nothing.
    if (m_notch && m_notch->offeredElsewhereSince(field.node, field.context.signature(), pressedAt - magicOfferSeen)) {
        DebugLog::shared().info(kMagic, [] {
            return QStringLiteral("hotkey: the focus moved from the field the island offered for, nothing pasted");
        });
        return false;
    }
    // A field its page keeps out of sight never gets a value, as Fill All never fills one; one the
    // browser could not place in time is not known to show. A native program keeps no field from the
    // user that has the keyboard: one too busy to say where its field stands still gets the paste the
    // user asked for.
    const bool page = BrowserPages::isBrowser(field.context.appBundleID);
    const std::optional<bool> hidden = m_fields ? m_fields->isHiddenByPage(field.node) : std::optional<bool>(false);
    if (hidden.value_or(page)) {
        const QString why = hidden ? QStringLiteral("the field is hidden by its page, nothing pasted")
                                   : QStringLiteral("the page did not say where the field stands, nothing pasted");
        DebugLog::shared().warn(kMagic, QStringLiteral("hotkey: ") + why);
        return false;
    }
    // A browser tells of a focus its page moved only a while later, later still on a busy machine: the
    // field may still say it has the focus while the paste keys would reach another. The field the
    // value is for takes the focus back first; a browser handles that before the keys that follow.
    if (BrowserPages::isBrowser(field.context.appBundleID) && m_fields)
        m_fields->focus(field.node);
    return true;
}

void ClipboardModule::pasteIntoField(const std::optional<FocusedField>& field, Scheduler::Duration pressedAt)
{
    if (!m_active)
        return;
    const std::optional<FieldContext> context = field ? std::optional(field->context) : std::nullopt;
    // The island's selected value for this field comes first.
    if (m_island) {
        const std::optional<QString> signature = context ? context->signature() : std::nullopt;
        if (const auto selected = m_island->selectedValue(signature)) {
            DebugLog::shared().info(kMagic, [&] {
                return QStringLiteral("hotkey: pasting notch selection len=%1")
                    .arg(TextUtil::characterCount(*selected));
            });
            if (mayPasteInto(*field, pressedAt))
                recordAndPaste(*selected, context);
            return;
        }
    }
    const QList<FieldSuggestion> candidates
        = m_engine ? m_engine->resolveCandidates(context) : QList<FieldSuggestion>();
    if (!candidates.isEmpty()) {
        const QString value = candidates.first().value;
        DebugLog::shared().info(kMagic,
            [&] { return QStringLiteral("hotkey: pasting suggestion len=%1").arg(TextUtil::characterCount(value)); });
        if (mayPasteInto(*field, pressedAt))
            recordAndPaste(value, context);
        return;
    }
    DebugLog::shared().info(kMagic, [] { return QStringLiteral("hotkey: no suggestion, passing chord through"); });
    notePasteToTypedSession();
    m_context->hotKeys.passThroughMagic();
}

void ClipboardModule::forgetLearnedValue(const QString& value)
{
    if (!m_active)
        return;
    if (m_context->suggestionStore)
        m_context->suggestionStore->remove(value);
    if (m_context->roleStore)
        m_context->roleStore->remove(value);
}

void ClipboardModule::dismissSuggestionField()
{
    if (!m_active || !m_pendingContext || !m_context->suggestionStore)
        return;
    const std::optional<QString> signature = m_pendingContext->signature();
    if (!signature)
        return;
    m_context->suggestionStore->block(*signature);
    m_context->suggestionStore->setCurrentSuggestion(std::nullopt);
}

} // namespace gloamer
