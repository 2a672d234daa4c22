// The clipboard panel: the gate and the toggle, reading the field before the panel takes the keyboard,
// building the panel on its first showing, its frame on the screen, and its hides.
#include "app/ClipboardModule.h"

#include "app/CaptureWiring.h"
#include "app/SuiteContext.h"
#include "core/DebugLog.h"
#include "design/ClipboardPanelSurface.h"
#include "hotkeys/HotKeyManager.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardView.h"
#include "panel/ClipboardViewModel.h"
#include "panel/StoreSuggestionSource.h"
#include "panel/SuggestionSource.h"
#include "platform/FrontmostApplication.h"
#include "platform/Scheduler.h"
#include "platform/WindowPresenter.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"

#include <algorithm>

namespace gloamer {

ClipboardPanel* ClipboardModule::panel() const
{
    return static_cast<ClipboardPanel*>(m_presenter.window());
}

void ClipboardModule::endEditing()
{
    if (m_view)
        m_view->model().endEdit();
}

void ClipboardModule::togglePanel(PanelTrigger trigger)
{
    if (!m_active)
        return;
    if (m_presenter.isShown() || m_panelRetry.isActive())
        hidePanel();
    else
        showPanel(trigger, uptimeSeconds());
}

void ClipboardModule::showPanel(PanelTrigger trigger, double now)
{
    if (!m_active)
        return;
    bool allowed = false;
    switch (trigger) {
    case PanelTrigger::hotkey:
    case PanelTrigger::menu:
        allowed = true;
        break;
    case PanelTrigger::reopen:
        allowed = launchFinishedAt && now - *launchFinishedAt >= reopenGuard;
        break;
    case PanelTrigger::launch:
    case PanelTrigger::moduleActivation:
        allowed = false;
        break;
    }
    if (!allowed) {
        DebugLog::shared().info(QStringLiteral("panel"),
            [&] { return QStringLiteral("show ignored trigger=") + panelTriggerName(trigger); });
        return;
    }
    presentPanel();
}

void ClipboardModule::presentPanel()
{
    discardTypedSession();
    hideNotch();
    hideFillAll();
    if (m_context->settingsShown() && m_context->hideSettings)
        m_context->hideSettings();
    // The field is read while its application still holds the keyboard, before the panel takes it;
    // once the panel shows, no toolkit reports its field focused any more.
    if (m_presenter.isShown()) {
        presentPanelFor(readFocusedField());
        return;
    }
    readFieldPastGrab(m_panelRetry, [this](std::optional<FocusedField> field) { presentPanelFor(std::move(field)); });
}

void ClipboardModule::presentPanelFor(std::optional<FocusedField> field)
{
    if (!m_active)
        return;
    prepareSuggestion(field);
    // On X11 the panel becomes the active window when it takes the keyboard, so the application the
    // user came from is no longer active. Its window is remembered here so a paste can hand focus back.
    if (m_platform.frontmost && !m_presenter.isShown())
        m_platform.frontmost->rememberActiveWindow();

    ensurePanel();
    m_presenter.show(panelFrame(m_platform.screens ? m_platform.screens->mainScreen() : std::nullopt));
}

ClipboardPanel& ClipboardModule::ensurePanel()
{
    if (ClipboardPanel* existing = panel())
        return *existing;
    auto* panel = new ClipboardPanel();
    // The view draws the panel surface (tinted by the panel-opacity setting) under its content.
    ClipboardPanelSurfaceWidget::prepareWindow(panel);
    m_view = new ClipboardView(panelEnvironment());
    panel->setContent(m_view);
    panel->setHasShadow(true);
    QPointer<ClipboardModule> self(this);
    panel->onCancel = [self] {
        if (self)
            self->hidePanel();
    };
    const QRectF frame = panelFrame(m_platform.screens ? m_platform.screens->mainScreen() : std::nullopt);
    m_platform.windows.setFrame(*panel, frame, 0);
    m_presenter.adopt(panel);
    if (m_context->hostWindow)
        m_context->hostWindow(*panel);
    return *panel;
}

PanelEnvironment ClipboardModule::panelEnvironment()
{
    PanelEnvironment env;
    env.store = &m_context->store;
    env.tagStore = &m_context->tagStore;
    env.folderStore = &m_context->folderStore;
    env.settings = &m_context->settings;
    env.images = &m_context->store.images();
    env.icons = &m_environment.appIcons;
    env.fonts = &m_environment.fonts;
    env.scheduler = &m_platform.scheduler;
    env.notifications = &m_platform.notifications;
    env.appearance = m_platform.appearance;
    env.accessibilityTrust = m_platform.accessibilityTrust;
    env.announcer = m_platform.announcer;
    env.actions = m_context->panelActions;
    if (!m_suggestions) {
        if (m_context->suggestionStore)
            m_suggestions = std::make_unique<StoreSuggestionSource>(*m_context->suggestionStore);
        else
            m_suggestions = std::make_unique<SuggestionSource>();
    }
    env.suggestions = m_suggestions.get();
    env.haptics = m_platform.haptics;
    env.keyboardLayouts = m_platform.keyboardLayouts;
    env.dataDirectory = m_environment.dataDirectory;
    env.magicPasteChord = [self = QPointer<ClipboardModule>(this)] {
        return self && self->m_context ? self->m_context->hotKeys.chord(HotKeySlot::magicPaste).displayText()
                                       : QString();
    };
    env.saveFailed = m_saveFailed;
    if (m_capture) {
        env.monitor = m_capture->monitor();
        env.paster = m_capture->paster();
        env.secretChoices = &m_capture->secretChoices();
    }
    return env;
}

QRectF ClipboardModule::panelFrame(const std::optional<ScreenInfo>& screen) const
{
    std::optional<ScreenInfo> chosen = screen;
    if (!chosen && m_platform.screens) {
        const auto all = m_platform.screens->screens();
        if (!all.empty())
            chosen = all.front();
    }
    const QRectF frame = chosen ? chosen->frame : noScreenFrame;
    QRectF strip(frame.x() + sideMargin, frame.y() + bottomMargin, frame.width() - 2 * sideMargin, panelHeight);
    // The strip may cover a panel along the bottom edge, but on a screen too short for it (a small or
    // scaled one) it would rise past the top panel or off the screen: it is cut to the visible height
    // and its top kept below the visible frame's.
    if (chosen && !chosen->visibleFrame.isEmpty()) {
        const QRectF& visible = chosen->visibleFrame;
        strip.setHeight(std::min(strip.height(), visible.height()));
        const double visibleTop = visible.y() + visible.height();
        if (strip.y() + strip.height() > visibleTop)
            strip.moveTo(strip.x(), visibleTop - strip.height());
    }
    return strip;
}

void ClipboardModule::hidePanel()
{
    m_panelRetry.cancel();
    m_presenter.hide();
}

void ClipboardModule::hidePanelForPaste()
{
    if (!m_active)
        return;
    const bool shown = m_presenter.isShown();
    m_panelRetry.cancel();
    m_presenter.hideNow();
    // On X11 the shown panel holds the keyboard, and nobody hands it back when it goes: a paste from it
    // (a clip or the suggestion card) belongs to the window the user came from.
    if (shown && m_platform.frontmost && m_platform.frontmost->rememberedWindow() != 0)
        m_platform.frontmost->restoreFocusToRememberedWindow();
}

double ClipboardModule::uptimeSeconds() const
{
    return double(m_platform.scheduler.uptime().count()) / 1000.0;
}

} // namespace gloamer
