#pragma once

#include "design/PanelWindow.h"

#include <QPoint>
#include <QStringList>

#include <functional>

namespace gloamer {

class Announcer;
class Appearance;
class FontLibrary;
class OnboardingState;
class OnboardingView;

// What the onboarding content may ask of its controller.
struct OnboardingActions {
    std::function<void()> onAllow;
    std::function<void()> onOpenPane;
    std::function<void()> onToggleTrustDetail;
    std::function<void()> onDismiss;
};

// The onboarding window: frameless, at the normal level, moved by dragging its background. Escape
// dismisses it (`onCancel`), Return presses the button that holds the keyboard (the page's primary
// button when none does), Ctrl+Q quits the application.
class OnboardingWindow : public PanelWindow {
    Q_OBJECT
public:
    OnboardingWindow(OnboardingState& state, QStringList chordSymbols, OnboardingActions actions,
        Appearance* appearance = nullptr, FontLibrary* fonts = nullptr, QWidget* parent = nullptr);

    // The content; only while the window has some (see `dropContent`).
    OnboardingView& view() const { return *m_view; }
    bool hasContent() const { return m_view != nullptr; }
    // The window outlives its showings: hidden, it lets its content go (deleted later, since a
    // control's own click may be what hid it), and gets new content before it is shown again, so
    // each showing starts as fresh as the first. `ensureContent` builds it when there is none.
    void dropContent();
    void ensureContent(QStringList chordSymbols);
    // The content's height at the window's width, laid out now; 0 when it cannot be laid out.
    double fittingHeight() const;
    // Speaks `text` through the status row (the announcer names it by the text); without an
    // announcer the row's accessible name alone changes.
    void announce(const QString& text, Announcer* announcer);
    // Speaks the page's heading and explanation, which a reader does not read by itself: it names a
    // window by its title and then the control the keyboard lands on. With `onceActive`, after the
    // window has taken the keyboard, so that the reader's own words for the window come first.
    void announceHeadline(Announcer* announcer, bool onceActive);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OnboardingState& m_state;
    OnboardingActions m_actions;
    Appearance* m_appearance;
    FontLibrary* m_fonts;
    OnboardingView* m_view = nullptr;
    bool m_dragging = false;
    QPoint m_grabOffset;
    Announcer* m_headlineAnnouncer = nullptr;
};

} // namespace gloamer
