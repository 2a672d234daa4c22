#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "fields/FillAllModel.h"
#include "fields/FormFillerTypes.h"
#include "notch/FillAllPanel.h"
#include "notch/FillAllState.h"
#include "notch/FillAllView.h"
#include "platform/Scheduler.h"

class QKeyEvent;

namespace gloamer {

class Appearance;
class FontLibrary;
class FrontmostApplication;
class GlobalKeyMonitor;
class Screens;
class WindowPresenter;

// The Fill All review: previews a value for every field of the front window, takes the user's keys
// while the preview shows, hands the confirmed choices to its owner for filling, shows the progress
// the owner writes and the result, and closes (by itself when nothing needs reading). The form's
// window is remembered before the preview takes focus and gets it back whenever the preview lets it
// go, unless focus already went elsewhere. Main thread.
class FillAllController : public QObject {
    Q_OBJECT
public:
    static constexpr double panelWidth = 480;
    static constexpr Scheduler::Duration autoCloseDelay{900};

    FillAllController(Scheduler& scheduler, WindowPresenter& presenter, Screens& screens, FontLibrary& fonts,
        FrontmostApplication* frontmost, GlobalKeyMonitor* monitor, QObject* parent = nullptr);
    ~FillAllController() override;

    // The desktop's appearance, whose increased-contrast setting the panel follows (null: none).
    void setAppearance(Appearance* appearance);

    std::function<void(const std::vector<FillAllChoice>&)> onFill;
    std::function<void()> onHide;

    // `panelOpacity` is the clipboard panel's opacity setting, the glass's fill.
    void present(const FillAllModel& model, double panelOpacity);
    void showResult(const QMap<int, FillRowOutcome>& outcomes, const FillReport& report);
    void hide();
    bool isShown() const;

    // Runs an enumeration that answers through `done` (now or later) and presents its model;
    // `isEnumerating` holds in between.
    void begin(std::function<void(std::function<void(FillAllModel)>)> enumerate,
        std::function<void(const FillAllModel&)> presentModel);
    bool isEnumerating() const { return m_isEnumerating; }
    void beginFilling();

    static bool resultNeedsReading(const FillReport& report);
    static QSizeF panelSize(const FillAllModel& model);

    FillAllState& state() { return m_state; }
    FillAllPanel* panel() const { return m_panel; }
    FillAllView* view() const { return m_view; }
    // Whether the preview holds the keyboard (it took it and has not lost it).
    bool holdsFocus() const { return m_holdsFocus; }

    // The preview's keys, as the panel's key handler gets them; true when consumed.
    bool handleKey(QKeyEvent* event);
    // The panel lost the keyboard (checked a turn later).
    void panelLostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FillAllPanel& ensurePanel(double panelOpacity);
    bool increasedContrast() const;
    void confirm();
    void installDismissMonitors();
    void removeDismissMonitors();

    Scheduler& m_scheduler;
    WindowPresenter& m_presenter;
    Screens& m_screens;
    FontLibrary& m_fonts;
    QPointer<FrontmostApplication> m_frontmost;
    QPointer<GlobalKeyMonitor> m_monitor;
    QPointer<Appearance> m_appearance;

    FillAllState m_state;
    QPointer<FillAllPanel> m_panel;
    QPointer<FillAllView> m_view;
    bool m_isEnumerating = false;
    bool m_holdsFocus = false;
    bool m_dismissMonitors = false;
    std::vector<QMetaObject::Connection> m_monitorConnections;
    ScheduledTask m_pendingDismiss;
    ScheduledTask m_focusCheck;
};

} // namespace gloamer
