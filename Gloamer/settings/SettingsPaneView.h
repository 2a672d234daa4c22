#pragma once

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsPane.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace gloamer {

// A pane or sub-page view drawn from the stores each time something it shows changes: `build` lays
// out the whole content anew into a fresh column (groups 18 points apart). The old content is deleted
// on the next turn of the event loop, so a control may cause a rebuild from its own click.
class SettingsPaneView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneView(const SettingsPaneContext& context, QWidget* parent = nullptr);

    const SettingsEnvironment& environment() const { return m_environment; }
    const SettingsLook& look() const { return m_environment.look; }
    void rebuild();
    // The content built last.
    QWidget* body() const { return m_body; }

protected:
    virtual void build(QVBoxLayout& column) = 0;
    // Opens a sub-page over the pane.
    void openSubpage(const SettingsSubpage& page) const;
    // Rebuilds on the next turn of the event loop; several requests in one turn rebuild once.
    void scheduleRebuild();

private:
    const SettingsEnvironment& m_environment;
    std::function<void(const SettingsSubpage&)> m_openSubpage;
    QWidget* m_body = nullptr;
    bool m_rebuildPending = false;
};

// A push button in the desktop's style running `action`.
QPushButton* settingsButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

} // namespace gloamer
