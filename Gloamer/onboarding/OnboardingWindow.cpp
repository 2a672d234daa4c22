#include "onboarding/OnboardingWindow.h"

#include "onboarding/OnboardingGeometry.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingView.h"
#include "platform/Announcer.h"
#include "platform/WindowPresenter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace gloamer {

OnboardingWindow::OnboardingWindow(OnboardingState& state, QStringList chordSymbols, OnboardingActions actions,
    Appearance* appearance, FontLibrary* fonts, QWidget* parent)
    : PanelWindow(Qt::WindowFlags(), parent), m_state(state), m_actions(std::move(actions)),
      m_appearance(appearance), m_fonts(fonts)
{
    setObjectName(QStringLiteral("OnboardingWindow"));
    setWindowTitle(QStringLiteral("Welcome to Gloamer"));
    // The window asks for one thing now: it stays on the desktop where it was shown.
    setJoinsAllDesktops(*this, false);
    // A screen shorter than the window gets a window of its height, which scrolls.
    setScrollsContent(true);
    ensureContent(std::move(chordSymbols));
    setHasShadow(true);
    resize(int(OnboardingGeometry::windowWidth), int(OnboardingGeometry::initialBaseHeight));
}

void OnboardingWindow::dropContent()
{
    m_dragging = false;
    m_headlineAnnouncer = nullptr;
    if (!m_view)
        return;
    // Until it is deleted, the old content must not follow the state the next showing starts from.
    disconnect(&m_state, nullptr, m_view, nullptr);
    m_view = nullptr;
    if (QWidget* content = takeContent())
        content->deleteLater();
}

void OnboardingWindow::ensureContent(QStringList chordSymbols)
{
    if (m_view)
        return;
    m_view = new OnboardingView(m_state, std::move(chordSymbols), m_actions, m_appearance, m_fonts);
    setContent(m_view);
    // The keyboard starts on the page's default button, drawn as holding it: Return presses it and
    // Tab walks on from there.
    if (QAbstractButton* primary = m_view->primaryButton())
        primary->setFocus(Qt::OtherFocusReason);
}

double OnboardingWindow::fittingHeight() const
{
    if (!m_view)
        return 0;
    if (QLayout* layout = m_view->layout())
        layout->activate();
    return m_view->heightForWidth(int(OnboardingGeometry::windowWidth));
}

void OnboardingWindow::announce(const QString& text, Announcer* announcer)
{
    if (m_view)
        m_view->announce(text, announcer);
}

void OnboardingWindow::announceHeadline(Announcer* announcer, bool onceActive)
{
    m_headlineAnnouncer = nullptr;
    if (!announcer || !m_view)
        return;
    if (onceActive && !isActiveWindow()) {
        m_headlineAnnouncer = announcer;
        return;
    }
    // Not through the status row: its name is the status, which the headline would replace.
    announcer->setSpeaker(nullptr);
    announcer->announce(m_view->headline(), Announcer::Priority::medium);
}

void OnboardingWindow::changeEvent(QEvent* event)
{
    PanelWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_headlineAnnouncer)
        return;
    // After this turn, once the keyboard has landed on its control and the reader has said where it is.
    QPointer<OnboardingWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, announcer = std::exchange(m_headlineAnnouncer, nullptr)] {
            if (self && self->isVisible())
                self->announceHeadline(announcer, false);
        },
        Qt::QueuedConnection);
}

void OnboardingWindow::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Only Ctrl+Q exactly: with Shift or Alt added it is some other command.
    if (event->key() == Qt::Key_Q && modifiers == Qt::ControlModifier) {
        event->accept();
        QCoreApplication::quit();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier && m_view
        && m_view->triggerPrimary()) {
        event->accept();
        return;
    }
    PanelWindow::keyPressEvent(event);
}

// Presses that reach the window itself landed on its background (controls take their own), so they
// move the window: through the window manager when it offers a move, by hand otherwise.
void OnboardingWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PanelWindow::mousePressEvent(event);
        return;
    }
    event->accept();
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    m_grabOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void OnboardingWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_grabOffset);
        event->accept();
        return;
    }
    PanelWindow::mouseMoveEvent(event);
}

void OnboardingWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    PanelWindow::mouseReleaseEvent(event);
}

} // namespace gloamer
