#pragma once

#include "panel/PanelActions.h"
#include "platform/Scheduler.h"

#include <QPointer>

namespace gloamer {

class AppDelegate;

// The application's side of the panel's actions. Holds the delegate weakly: once it is gone every
// action does nothing.
class AppPanelActions final : public PanelActions {
public:
    explicit AppPanelActions(AppDelegate* delegate);

    void showSettings() override;
    void tagPickerDidClose(bool closedFromInside) override;
    // Until the onboarding window exists: asks the trust seam to turn the desktop's accessibility
    // support on, and keeps the panel shown (its notice goes when the trust seam reports the change).
    // When nothing has changed a little later, says so in the log.
    void allowAccessibility() override;

    // How long the desktop has to answer before the log says pasting stays off.
    static constexpr Scheduler::Duration trustAnswerWait{3000};

private:
    QPointer<AppDelegate> m_delegate;
    ScheduledTask m_trustCheck;
};

} // namespace gloamer
