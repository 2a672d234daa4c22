// The island at the top of the screen and the Fill All panel: building each with its hooks into the
// module, and whether the island may read the field now.
#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "app/FillAllDriving.h"
#include "app/NotchDriving.h"
#include "app/SuiteContext.h"
#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "core/DebugLog.h"
#include "fields/FocusedFieldSource.h"
#include "fields/FormFiller.h"
#include "hotkeys/HotKeyManager.h"
#include "notch/FillAllController.h"
#include "notch/NotchSuggestionController.h"
#include "stores/SettingsStore.h"
#include "suggestions/SuggestionEngine.h"
#include "suggestions/SuggestionStore.h"

namespace gloamer {

void ClipboardModule::installIsland()
{
    if (m_notch || !m_platform.screens)
        return;
    m_island = std::make_unique<NotchSuggestionController>(
        m_platform.scheduler, *m_platform.screens, m_platform.windows, m_environment.fonts, m_platform.announcer,
        m_platform.compositor);
    QPointer<ClipboardModule> self(this);
    NotchDriving::Hooks hooks;
    hooks.candidateValues
        = [self](const FieldContext& context) { return self ? self->candidateValues(context) : QStringList(); };
    hooks.magicChordSymbols = [self] {
        return self && self->m_context ? self->m_context->hotKeys.chord(HotKeySlot::magicPaste).displayWords()
                                       : QStringList();
    };
    hooks.isSecureInputOn = [self] { return self && self->m_fields && self->m_fields->isSecureInputOn(); };
    hooks.readValue = [self](const FieldNode& node) -> ValueReadWithFlag {
        if (!self || !self->m_fields)
            return {ValueRead::failed(), false};
        // A value this long is text whatever it holds: it is not read.
        constexpr qint64 longest = 512;
        if (const auto count = self->m_fields->characterCount(node); count && *count > longest)
            return {ValueRead::of(QString(longest + 1, QLatin1Char('x'))), false};
        return self->m_fields->readValue(node);
    };
    hooks.block = [self](const QString& signature) {
        if (self && self->m_context && self->m_context->suggestionStore)
            self->m_context->suggestionStore->block(signature);
    };
    hooks.resetCount = [self](const QString& value, const FieldContext& context) {
        if (self && self->m_engine)
            self->m_engine->resetCount(value, context);
    };
    hooks.fill = [self](const QString& value, const std::optional<FieldContext>& context) {
        if (self)
            self->recordAndPaste(value, context);
    };
    hooks.isOwnChord = [self](std::uint16_t keyCode, std::uint32_t modifiers) {
        if (!self || !self->m_context)
            return false;
        for (HotKeySlot slot : {HotKeySlot::panel, HotKeySlot::magicPaste, HotKeySlot::fillAll}) {
            const KeyChord chord = self->m_context->hotKeys.chord(slot);
            if (chord.keyCode == keyCode && chord.modifiers == modifiers)
                return true;
        }
        return false;
    };
    m_notch = std::make_unique<NotchDriving>(*m_island, m_platform.keyMonitor, m_platform.scheduler, std::move(hooks));
}

void ClipboardModule::installFillAll()
{
    if (m_fillAllDriving || !m_fields || !m_platform.screens || !m_platform.frontmost)
        return;
    m_fillAll = std::make_unique<FillAllController>(m_platform.scheduler, m_platform.windows, *m_platform.screens,
        m_environment.fonts, m_platform.frontmost, m_platform.keyMonitor);
    m_fillAll->setAppearance(m_platform.appearance);
    QPointer<ClipboardModule> self(this);
    FillAllDriving::Hooks hooks;
    hooks.isActive = [self] { return self && self->m_active; };
    hooks.discardTypedSession = [self] {
        if (self)
            self->discardTypedSession();
    };
    hooks.requestOnboarding
        = [self] { return self && self->m_context->requestOnboarding && self->m_context->requestOnboarding(); };
    hooks.isPanelShown = [self] { return self && self->isPanelShown(); };
    hooks.hidePanel = [self] {
        if (self)
            self->hidePanel();
    };
    hooks.isSettingsShown = [self] { return self && self->m_context->settingsShown(); };
    hooks.hideSettings = [self] {
        if (self && self->m_context->hideSettings)
            self->m_context->hideSettings();
    };
    hooks.hideNotch = [self] {
        if (self)
            self->hideNotch();
    };
    hooks.engine = [self] { return self ? self->m_engine.get() : nullptr; };
    hooks.shapedForField = [self](const QString& value, const std::optional<FieldContext>& context) {
        return self ? self->shapedForField(value, context) : value;
    };
    hooks.fillDriver = [self](const FieldApplication& target) -> std::optional<FormFiller::Driver> {
        if (!self || !self->m_capture || !self->m_fields || !self->m_platform.keys)
            return std::nullopt;
        ClipboardMonitor* monitor = self->m_capture->monitor();
        Paster* paster = self->m_capture->paster();
        if (!monitor || !paster)
            return std::nullopt;
        return FormFiller::liveDriver(
            *self->m_fields, target, *monitor, *paster, *self->m_platform.keys, self->m_platform.scheduler);
    };
    m_fillAllDriving = std::make_unique<FillAllDriving>(*m_fillAll, *m_fields, *m_platform.frontmost,
        m_platform.accessibilityTrust, m_context->settings, m_platform.scheduler, std::move(hooks));
}

void ClipboardModule::fillAllFromHotkey()
{
    if (m_fillAllDriving)
        m_fillAllDriving->fillAllFromHotkey();
}

void ClipboardModule::hideFillAll()
{
    if (m_fillAll)
        m_fillAll->hide();
}

void ClipboardModule::hideNotch()
{
    if (m_notch)
        m_notch->hideNotch();
}

bool ClipboardModule::notchWantsFieldRead(const std::optional<QString>& frontmostBundleID) const
{
    if (!m_notch)
        return false;
    const bool panelOpen = isPanelShown() || m_context->settingsShown() || isFillAllShown();
    const bool ignoredApp = m_context->settings.isIgnoredApp(frontmostBundleID);
    const bool toggle = m_context->settings.suggestionBubbleEnabled();
    if (toggle && !panelOpen && !ignoredApp)
        return true;
    DebugLog::shared().debug(u"notch", [&] {
        return QStringLiteral("suppressed: toggle=%1 panelOpen=%2 ignoredApp=%3")
            .arg(toggle ? "true" : "false", panelOpen ? "true" : "false", ignoredApp ? "true" : "false");
    });
    return false;
}

bool ClipboardModule::fillAllOwnsClipboard() const
{
    return m_fillAllDriving && m_fillAllDriving->isFilling();
}

bool ClipboardModule::isFillAllShown() const
{
    return m_fillAllDriving && m_fillAllDriving->isShown();
}

} // namespace gloamer
