#pragma once

#include "panel/PanelActions.h"

#include <QPointer>

namespace gloamer {

class AppDelegate;

// The application's side of the panel's actions. Holds the delegate weakly: once it is gone every
// action does nothing.
class AppPanelActions final : public PanelActions {
public:
    explicit AppPanelActions(AppDelegate* delegate);

    void showSettings() override;
    void allowAccessibility() override;
    void showOnboarding() override;
    void recordPaste(const QString& value, bool fromOtherDevice) override;
    void recordAndPaste(const QString& value) override;
    void forgetLearnedValue(const QString& value) override;
    void dismissSuggestionField() override;
    void tagPickerDidClose(bool closedFromInside) override;

private:
    QPointer<AppDelegate> m_delegate;
};

} // namespace gloamer
