#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

#include "notch/BubblePanel.h"
#include "notch/IslandState.h"
#include "platform/Scheduler.h"

namespace gloamer {

class Announcer;
class Compositor;
class FontLibrary;
class NotchIslandView;
class Screens;
class WindowPresenter;

// The arrow-key offer of one showing: offered when the field was empty with several values, released
// when a non-arrow key or a later show without arrows withdrew it.
struct NotchArrowSession {
    bool offered = false;
    bool released = false;
    bool operator==(const NotchArrowSession&) const = default;
};

// The island at the top of the screen offering the values remembered for the field in another
// application: shows, steps, narrows by typing, parks and comes back, and reports the user's choices
// through its callbacks. It never takes focus. The clipboard module decides when and for what it shows.
// Main thread.
class NotchSuggestionController : public QObject {
    Q_OBJECT
public:
    static constexpr double panelHeight = 240;
    static constexpr double minimumPanelWidth = 620;
    static constexpr Scheduler::Duration closeDuration{420};

    // `compositor`: whether the island may glow beyond its outline; null: it never does.
    NotchSuggestionController(Scheduler& scheduler, Screens& screens, WindowPresenter& presenter, FontLibrary& fonts,
        Announcer* announcer, Compositor* compositor = nullptr, QObject* parent = nullptr);
    ~NotchSuggestionController() override;

    std::function<void(const QString&)> onFill;
    std::function<void()> onBlock;
    std::function<void(const QString&)> onReset;
    std::function<void()> onHidden;
    std::function<void()> onSessionEnded;

    // Shows or refreshes the island; true when it (re)built and opened it, false when the same
    // showing stays (or there is no screen or no value). `chordSymbols` are the magic-paste chord's
    // key caps.
    bool show(const QStringList& candidates, const std::optional<QString>& signature, bool arrowsOffered,
        const QStringList& chordSymbols);
    void hide();
    // Builds what a first showing would otherwise build while the user waits for it: the window and
    // its view, the native window, the fonts' metrics and the key caps' glyphs. Nothing shows.
    void prepare(const QStringList& chordSymbols);
    void stepSelection(int delta);
    std::optional<QString> selectedValue(const std::optional<QString>& signature) const;
    bool typedSinceShow() const;
    void releaseArrows(bool afterKey);
    bool reofferArrows();
    void resetTypingState();
    void applyTyped(const QString& typed);
    void updateCandidates(const QStringList& candidates);
    // The close animation; `then` runs once the window is gone (also when the controller is).
    void closeWindow(std::function<void()> then = {});
    // Closes the island as parked: it comes back when typing matches again.
    void park();

    bool isVisible() const;
    bool isClosing() const { return m_orderOut.isActive(); }
    bool isParked() const { return m_isParked; }
    bool keyReleased() const { return m_keyReleased; }
    const NotchArrowSession& session() const { return m_session; }
    const QStringList& fullCandidates() const { return m_fullCandidates; }
    IslandState& state() { return m_state; }
    BubblePanel* panel() const { return m_panel; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

private:
    NotchIslandView& ensurePanel();
    void orderFrontAndOpen();
    void represent();
    void step(int delta);

    Scheduler& m_scheduler;
    Screens& m_screens;
    WindowPresenter& m_presenter;
    FontLibrary& m_fonts;
    Announcer* m_announcer;
    Compositor* m_compositor;

    QPointer<BubblePanel> m_panel;
    IslandState m_state;
    ScheduledTask m_orderOut;
    ScheduledTask m_open;
    std::optional<QString> m_signature;
    QStringList m_fullCandidates;
    NotchArrowSession m_session;
    bool m_keyReleased = false;
    bool m_isParked = false;
    bool m_reduceMotion = false;
    QRectF m_screenFrame;
};

} // namespace gloamer
