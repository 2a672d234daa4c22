#include "notch/NotchSuggestionController.h"

#include <QSet>

#include <algorithm>

#include "notch/BubblePanel.h"
#include "notch/NotchArrowRules.h"
#include "notch/NotchGeometry.h"
#include "notch/NotchIslandView.h"
#include "platform/Announcer.h"
#include "platform/Screens.h"
#include "platform/WindowPresenter.h"

namespace gloamer {

NotchSuggestionController::NotchSuggestionController(Scheduler& scheduler, Screens& screens, WindowPresenter& presenter,
    FontLibrary& fonts, Announcer* announcer, Compositor* compositor, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_screens(screens), m_presenter(presenter), m_fonts(fonts),
      m_announcer(announcer), m_compositor(compositor)
{
}

NotchSuggestionController::~NotchSuggestionController()
{
    delete m_panel;
}

bool NotchSuggestionController::isVisible() const
{
    return m_panel && m_presenter.isVisible(*m_panel) && !m_orderOut.isActive();
}

bool NotchSuggestionController::show(const QStringList& candidates, const std::optional<QString>& signature,
    bool arrowsOffered, const QStringList& chordSymbols)
{
    std::optional<ScreenInfo> screen = m_screens.mainScreen();
    if (!screen) {
        const auto all = m_screens.screens();
        if (!all.empty())
            screen = all.front();
    }
    if (!screen || candidates.isEmpty())
        return false;

    const auto asSet = [](const QStringList& list) { return QSet<QString>(list.begin(), list.end()); };
    if (isVisible() && m_signature == signature && asSet(m_fullCandidates) == asSet(candidates)
        && m_screenFrame == screen->frame) {
        if (!m_session.offered || m_session.released || arrowsOffered)
            return false;
        releaseArrows(false);
        return false;
    }

    m_isParked = false;
    m_signature = signature;
    m_fullCandidates = candidates;
    m_session = NotchArrowSession{arrowsOffered && candidates.size() > 1, false};
    m_keyReleased = false;
    m_screenFrame = screen->frame;

    const NotchMetrics metrics = NotchMetrics::forScreen(*screen);
    const auto widths = NotchIslandLayout::layout(m_fonts, candidates, chordSymbols, m_session.offered);
    m_orderOut.cancel();
    m_state.withoutAnimation([&] {
        m_state.setCandidates(candidates);
        m_state.setIndex(0);
        m_state.setArrowsLive(m_session.offered && !m_session.released);
        m_state.setTyped(QString());
        m_state.setExpanded(false);
        m_state.setContentShown(false);
    });

    const double width = std::max(widths.total + 40, minimumPanelWidth);
    NotchIslandView& view = ensurePanel();
    view.setReduceMotion(m_reduceMotion);
    view.rebuild(NotchIslandView::Config{metrics, chordSymbols, widths.valueZone, widths.total, m_session.offered});

    // Model frames grow upwards: the panel's top edge is the screen's top edge, centred.
    const QRectF frame(
        screen->frame.center().x() - width / 2, screen->frame.bottom() - panelHeight, width, panelHeight);
    m_presenter.setFrame(*m_panel, frame, 1);
    orderFrontAndOpen();
    return true;
}

NotchIslandView& NotchSuggestionController::ensurePanel()
{
    // One window and one view for every showing: each show only reconfigures them, so a showing
    // builds no widgets and a thousand showings leave nothing behind.
    if (m_panel && m_panel->view())
        return *m_panel->view();
    if (!m_panel)
        m_panel = new BubblePanel(m_compositor);
    auto* view = new NotchIslandView(m_fonts, m_scheduler, m_state);
    QPointer<NotchSuggestionController> self(this);
    view->onFill = [self] {
        if (self && self->onFill)
            if (auto value = self->m_state.selectedValue())
                self->onFill(*value);
    };
    view->onBlock = [self] {
        if (!self)
            return;
        if (self->onBlock)
            self->onBlock();
        self->hide();
    };
    view->onReset = [self] {
        if (self && self->onReset)
            if (auto value = self->m_state.selectedValue())
                self->onReset(*value);
    };
    view->onDismiss = [self] {
        if (self)
            self->hide();
    };
    view->onScrollStep = [self](int delta) {
        if (self)
            self->step(delta);
    };
    m_panel->setView(view);
    return *view;
}

void NotchSuggestionController::prepare(const QStringList& chordSymbols)
{
    NotchIslandLayout::layout(m_fonts, {QStringLiteral("Value")}, chordSymbols, true);
    NotchIslandView& view = ensurePanel();
    m_panel->winId();
    view.warmUp(chordSymbols);
}

void NotchSuggestionController::orderFrontAndOpen()
{
    m_presenter.showWithoutFocus(*m_panel);
    m_panel->raise();
    QPointer<NotchSuggestionController> self(this);
    // The next turn: the window is mapped at notch size before it grows. The view fades the content in
    // a moment after the growth starts.
    m_open = m_scheduler.runAfter(Scheduler::Duration(0), [self] {
        if (!self)
            return;
        self->m_state.setExpanded(true);
        self->m_state.setContentShown(true);
    });
}

void NotchSuggestionController::closeWindow(std::function<void()> then)
{
    m_open.cancel();
    m_state.setContentShown(false);
    m_state.setExpanded(false);
    QPointer<NotchSuggestionController> self(this);
    m_orderOut = m_scheduler.runAfter(closeDuration, [self, then = std::move(then)] {
        if (self) {
            if (self->m_panel)
                self->m_presenter.hide(*self->m_panel);
            self->m_orderOut = ScheduledTask();
        }
        if (then)
            then();
    });
}

void NotchSuggestionController::park()
{
    m_isParked = true;
    closeWindow();
}

void NotchSuggestionController::hide()
{
    if (m_isParked) {
        m_isParked = false;
        if (onSessionEnded)
            onSessionEnded();
        return;
    }
    if (!isVisible())
        return;
    if (onSessionEnded)
        onSessionEnded();
    QPointer<NotchSuggestionController> self(this);
    closeWindow([self] {
        if (self && self->onHidden)
            self->onHidden();
    });
}

void NotchSuggestionController::stepSelection(int delta)
{
    const qsizetype count = m_state.candidates().size();
    if (!isVisible() || !m_session.offered || m_session.released || count < 2)
        return;
    const int index = std::clamp(m_state.index() + delta, 0, int(count - 1));
    if (index == m_state.index())
        return;
    m_state.setIndex(index);
    if (m_announcer) {
        const QString value = NotchArrowRules::cut(m_state.candidates()[index]);
        m_announcer->announce(NotchArrowRules::announcement(index, int(count), value), Announcer::Priority::high);
    }
}

void NotchSuggestionController::step(int delta)
{
    const qsizetype count = m_state.candidates().size();
    if (count < 2)
        return;
    m_state.setIndex(std::clamp(m_state.index() + delta, 0, int(count - 1)));
}

std::optional<QString> NotchSuggestionController::selectedValue(const std::optional<QString>& signature) const
{
    if (!isVisible() || !signature || !m_signature || *signature != *m_signature)
        return std::nullopt;
    return m_state.selectedValue();
}

bool NotchSuggestionController::typedSinceShow() const
{
    return isVisible() && m_keyReleased && m_session.offered && m_session.released;
}

void NotchSuggestionController::releaseArrows(bool afterKey)
{
    m_session.released = true;
    if (afterKey)
        m_keyReleased = true;
    m_state.setArrowsLive(false);
}

bool NotchSuggestionController::reofferArrows()
{
    if (!(isVisible() || m_isParked) || !m_session.offered)
        return false;
    m_session.released = false;
    m_keyReleased = false;
    auto assign = [this] {
        m_state.setArrowsLive(true);
        m_state.setTyped(QString());
        m_state.setCandidates(m_fullCandidates);
        m_state.setIndex(0);
    };
    if (!m_isParked) {
        assign();
    } else {
        m_state.withoutAnimation(assign);
        represent();
    }
    return true;
}

void NotchSuggestionController::resetTypingState()
{
    if (!isVisible())
        return;
    m_keyReleased = false;
    m_state.setTyped(QString());
    m_state.setCandidates(m_fullCandidates);
    m_state.setIndex(0);
}

void NotchSuggestionController::applyTyped(const QString& typed)
{
    if (!(isVisible() || m_isParked) || m_fullCandidates.isEmpty())
        return;
    const QString prefix = typed.trimmed();
    const QStringList filtered = NotchArrowRules::filter(m_fullCandidates, prefix);
    if (filtered.isEmpty()) {
        if (isVisible())
            park();
        return;
    }
    if (m_isParked) {
        m_state.withoutAnimation([&] {
            m_state.setCandidates(filtered);
            m_state.setIndex(0);
            m_state.setTyped(prefix);
        });
        represent();
        return;
    }
    if (filtered == m_state.candidates() && prefix == m_state.typed())
        return;
    const bool whole = prefix.isEmpty() && filtered.size() == m_fullCandidates.size();
    const int index = whole ? std::min(int(filtered.size()) - 1, m_state.index()) : 0;
    m_state.setCandidates(filtered);
    m_state.setIndex(index);
    m_state.setTyped(prefix);
}

void NotchSuggestionController::represent()
{
    if (!m_isParked || !m_panel)
        return;
    m_isParked = false;
    m_orderOut.cancel();
    m_state.withoutAnimation([this] {
        m_state.setExpanded(false);
        m_state.setContentShown(false);
    });
    orderFrontAndOpen();
}

void NotchSuggestionController::updateCandidates(const QStringList& candidates)
{
    if (candidates.isEmpty()) {
        hide();
        return;
    }
    m_fullCandidates = candidates;
    QStringList narrowed;
    if (!m_state.typed().isEmpty())
        narrowed = NotchArrowRules::filter(candidates, m_state.typed().trimmed());
    if (narrowed.isEmpty()) {
        m_state.setCandidates(candidates);
        m_state.setTyped(QString());
    } else {
        m_state.setCandidates(narrowed);
    }
    m_state.setIndex(0);
}

} // namespace gloamer
