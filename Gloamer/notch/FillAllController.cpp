#include "notch/FillAllController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

#include "core/DebugLog.h"
#include "design/Layout.h"
#include "notch/FillAllPanel.h"
#include "notch/FillAllView.h"
#include "platform/Appearance.h"
#include "platform/FrontmostApplication.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/Screens.h"
#include "platform/WindowPresenter.h"

namespace gloamer {

namespace {

// The preview's keys by the program's key codes.
std::optional<std::uint16_t> keyCodeOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return 126;
    case Qt::Key_Down:
        return 125;
    case Qt::Key_Left:
        return 123;
    case Qt::Key_Right:
        return 124;
    case Qt::Key_Space:
        return 49;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 36;
    case Qt::Key_Escape:
        return 53;
    default:
        return std::nullopt;
    }
}

DebugLog& log()
{
    return DebugLog::shared();
}

} // namespace

FillAllController::FillAllController(Scheduler& scheduler, WindowPresenter& presenter, Screens& screens,
    FontLibrary& fonts, FrontmostApplication* frontmost, GlobalKeyMonitor* monitor, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_presenter(presenter), m_screens(screens), m_fonts(fonts),
      m_frontmost(frontmost), m_monitor(monitor)
{
}

FillAllController::~FillAllController()
{
    removeDismissMonitors();
    delete m_panel;
}

bool FillAllController::isShown() const
{
    return m_panel && m_presenter.isVisible(*m_panel) && m_state.phase != FillAllPhase::hidden;
}

QSizeF FillAllController::panelSize(const FillAllModel& model)
{
    const double base = model.outcome.kind == FillAllOutcome::Kind::Rows ? 132.0 : (model.rows.empty() ? 132.0 : 178.0);
    return QSizeF(panelWidth, std::clamp(base + 44.0 * double(model.rows.size()), 190.0, 520.0));
}

FillAllPanel& FillAllController::ensurePanel(double panelOpacity)
{
    if (!m_panel) {
        m_panel = new FillAllPanel;
        QPointer<FillAllController> self(this);
        m_panel->onCancel = [self] {
            if (self)
                self->hide();
        };
        m_panel->keyHandler = [self](QKeyEvent* event) { return self && self->handleKey(event); };
        m_panel->onFocusLost = [self] {
            if (self)
                self->panelLostFocus();
        };
        m_view = new FillAllView(m_fonts, m_state);
        m_panel->setContent(m_view);
    }
    m_view->setPanelOpacity(panelOpacity);
    m_view->setIncreasedContrast(increasedContrast());
    return *m_panel;
}

void FillAllController::setAppearance(Appearance* appearance)
{
    if (m_appearance)
        disconnect(m_appearance, nullptr, this, nullptr);
    m_appearance = appearance;
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            if (m_view)
                m_view->setIncreasedContrast(increasedContrast());
        });
    if (m_view)
        m_view->setIncreasedContrast(increasedContrast());
}

bool FillAllController::increasedContrast() const
{
    return m_appearance && m_appearance->current().increasedContrast;
}

void FillAllController::present(const FillAllModel& model, double panelOpacity)
{
    if (m_state.phase == FillAllPhase::filling) {
        log().info(u"fill", [] { return QStringLiteral("preview discarded: a fill is already running"); });
        return;
    }
    m_pendingDismiss.cancel();
    m_state.model = model;
    m_state.phase = FillAllPhase::preview;
    m_state.outcomes.clear();
    m_state.filled = 0;
    m_state.skipped = 0;
    m_state.abort.reset();
    m_state.fillingRowID.reset();
    m_state.remaining = 0;
    FillAllPanel& panel = ensurePanel(panelOpacity);
    panel.setAcceptsKey(true);
    panel.dismissesOnFocusLoss = true;
    m_state.publish();

    const auto screen = m_screens.mainScreen();
    const QRectF frame
        = Layout::fittedFrame(panelSize(model), screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt);
    removeDismissMonitors();
    // The preview takes the keyboard: the form's window is remembered first, to get it back.
    if (!m_holdsFocus && m_frontmost)
        m_frontmost->rememberActiveWindow();
    m_presenter.setFrame(panel, frame, 1);
    m_presenter.showActivated(panel);
    m_holdsFocus = true;
    const auto rows = model.rows.size();
    const bool truncated = model.truncated;
    log().info(u"fill", [rows, truncated] {
        return QStringLiteral("preview: rows=%1 truncated=%2").arg(rows).arg(truncated ? "true" : "false");
    });
}

bool FillAllController::handleKey(QKeyEvent* event)
{
    constexpr auto chordModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & chordModifiers)
        return false;
    if (m_state.phase != FillAllPhase::preview)
        return true;
    const auto code = keyCodeOf(event->key());
    const auto key = code ? fillAllKeyFromKeyCode(*code) : std::nullopt;
    if (!key)
        return true;
    switch (m_state.model.apply(*key)) {
    case FillAllCommand::Handled:
        m_state.publish();
        break;
    case FillAllCommand::Confirm:
        confirm();
        break;
    case FillAllCommand::Dismiss:
        hide();
        break;
    }
    return true;
}

void FillAllController::confirm()
{
    const std::vector<FillAllChoice> choices = m_state.model.confirmedChoices();
    if (choices.empty()) {
        hide();
        return;
    }
    beginFilling();
    if (onFill)
        onFill(choices);
}

void FillAllController::beginFilling()
{
    m_pendingDismiss.cancel();
    m_state.phase = FillAllPhase::filling;
    m_state.fillingRowID.reset();
    m_state.publish();
    if (!m_panel)
        return;
    // Taken first: changing the window's flags hides it, and the focus it loses then is not lost to
    // another window.
    const bool giveBack = m_holdsFocus;
    m_panel->dismissesOnFocusLoss = false;
    m_panel->setAcceptsKey(false);
    // Shown again so the window manager learns it no longer takes focus; the form gets the keyboard
    // back for the fill.
    m_presenter.hide(*m_panel);
    m_presenter.showWithoutFocus(*m_panel);
    if (giveBack && m_frontmost)
        m_frontmost->restoreFocusToRememberedWindow();
    m_holdsFocus = false;
}

void FillAllController::panelLostFocus()
{
    if (!m_holdsFocus)
        return;
    m_holdsFocus = false;
    QPointer<FillAllController> self(this);
    // Checked a turn later: by then the window that took focus is known.
    m_focusCheck = m_scheduler.runAfter(Scheduler::Duration(0), [self] {
        if (!self || !self->m_panel || !self->m_panel->dismissesOnFocusLoss)
            return;
        QWidget* active = QApplication::activeWindow();
        if (!active || active == self->m_panel)
            self->hide();
    });
}

void FillAllController::showResult(const QMap<int, FillRowOutcome>& outcomes, const FillReport& report)
{
    if (m_state.phase == FillAllPhase::hidden)
        return;
    m_state.phase = FillAllPhase::result;
    m_state.outcomes = outcomes;
    const auto count = [&report](std::initializer_list<FillRowOutcome> kinds) {
        return int(std::count_if(report.outcomes.begin(), report.outcomes.end(),
            [&](FillRowOutcome o) { return std::find(kinds.begin(), kinds.end(), o) != kinds.end(); }));
    };
    m_state.filled = count({FillRowOutcome::Filled, FillRowOutcome::AlreadyCorrect});
    m_state.skipped = count({FillRowOutcome::FocusFailed, FillRowOutcome::ValueNotTaken});
    m_state.notAttempted = count({FillRowOutcome::NotAttempted});
    m_state.abort = report.abort;
    m_state.fillingRowID.reset();
    m_state.publish();
    installDismissMonitors();
    const bool autoClose = !resultNeedsReading(report);
    log().info(u"fill",
        [autoClose] { return QStringLiteral("result shown: autoClose=%1").arg(autoClose ? "true" : "false"); });
    if (autoClose) {
        QPointer<FillAllController> self(this);
        m_pendingDismiss = m_scheduler.runAfter(autoCloseDelay, [self] {
            if (self && self->m_state.phase == FillAllPhase::result)
                self->hide();
        });
    }
}

bool FillAllController::resultNeedsReading(const FillReport& report)
{
    return report.abort.has_value()
        || std::any_of(report.outcomes.begin(), report.outcomes.end(), [](FillRowOutcome o) {
               return o == FillRowOutcome::FocusFailed || o == FillRowOutcome::ValueNotTaken
                   || o == FillRowOutcome::NotAttempted;
           });
}

void FillAllController::hide()
{
    // Closed while the preview holds the keyboard (Escape, Return with nothing chosen, the owner):
    // the form gets it back. Not once focus went elsewhere.
    const bool giveBack = m_holdsFocus;
    m_pendingDismiss.cancel();
    m_focusCheck.cancel();
    removeDismissMonitors();
    m_state.phase = FillAllPhase::hidden;
    m_holdsFocus = false;
    m_state.publish();
    if (m_panel)
        m_presenter.hide(*m_panel);
    if (giveBack && m_frontmost)
        m_frontmost->restoreFocusToRememberedWindow();
    if (onHide)
        onHide();
}

void FillAllController::begin(std::function<void(std::function<void(FillAllModel)>)> enumerate,
    std::function<void(const FillAllModel&)> presentModel)
{
    m_isEnumerating = true;
    QPointer<FillAllController> self(this);
    enumerate([self, presentModel = std::move(presentModel)](FillAllModel model) {
        if (!self)
            return;
        if (presentModel)
            presentModel(model);
        self->m_isEnumerating = false;
    });
}

void FillAllController::installDismissMonitors()
{
    removeDismissMonitors();
    QPointer<FillAllController> self(this);
    auto close = [self] {
        if (self)
            self->hide();
    };
    if (m_monitor && m_monitor->retainPresses()) {
        m_monitorConnections.push_back(connect(m_monitor, &GlobalKeyMonitor::keyPressed, this, close));
        m_monitorConnections.push_back(connect(m_monitor, &GlobalKeyMonitor::buttonPressed, this, close));
    }
    if (qApp) {
        qApp->installEventFilter(this);
        m_dismissMonitors = true;
    }
}

void FillAllController::removeDismissMonitors()
{
    if (!m_monitorConnections.empty()) {
        for (const auto& connection : m_monitorConnections)
            disconnect(connection);
        m_monitorConnections.clear();
        if (m_monitor)
            m_monitor->releasePresses();
    }
    if (m_dismissMonitors && qApp)
        qApp->removeEventFilter(this);
    m_dismissMonitors = false;
}

bool FillAllController::eventFilter(QObject* watched, QEvent* event)
{
    // The result's local monitor: a press in any of the program's windows closes it, and one on the
    // panel goes no further.
    const auto type = event->type();
    if (m_dismissMonitors && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)) {
        // A press reaches the window before its widgets; the first receiver decides.
        QWindow* window = qobject_cast<QWindow*>(watched);
        if (!window) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                window = widget->window()->windowHandle();
        }
        if (!window && !watched->isWidgetType())
            return false;
        const bool onPanel = m_panel && window && window == m_panel->windowHandle();
        hide();
        return onPanel;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace gloamer
