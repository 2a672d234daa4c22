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
// The window keeps a pane it has built while another is shown ("parked"): a parked pane builds nothing
// until it is back, and coming back it starts its view state afresh, as a pane put on screen anew.
class SettingsPaneView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneView(const SettingsPaneContext& context, QWidget* parent = nullptr);

    const SettingsEnvironment& environment() const { return m_environment; }
    const SettingsLook& look() const { return m_environment.look; }
    // Builds the content now; while parked, when the pane is back.
    void rebuild();
    // The content built last.
    QWidget* body() const { return m_body; }

    void park();
    // Back on screen: `reappeared()`, then the rebuild asked for while away, if any.
    void unpark();
    bool isParked() const { return m_parked; }

protected:
    // Put on screen again after another pane or a sub-page was shown: the view state goes back to its
    // initial values and what the pane reads from outside is read again.
    virtual void reappeared() { }
    // Another pane or a sub-page takes the place of this one.
    virtual void parked() { }
    virtual void build(QVBoxLayout& column) = 0;
    // Opens a sub-page over the pane.
    void openSubpage(const SettingsSubpage& page) const;
    // Rebuilds on the next turn of the event loop; several requests in one turn rebuild once.
    void scheduleRebuild();
    // Speaks each refusal written under a group (an error footer) that was not shown before: the
    // keyboard stays on the control that was refused, and a reader would not find the line by itself.
    // A rebuild does this itself; a pane that changes its footers in place calls it after.
    void announceRefusals();

private:
    const SettingsEnvironment& m_environment;
    std::function<void(const SettingsSubpage&)> m_openSubpage;
    QWidget* m_body = nullptr;
    QStringList m_refusals;
    bool m_rebuildPending = false;
    bool m_parked = false;
    bool m_rebuildWhenBack = false;
};

// A push button in the desktop's style running `action`.
QPushButton* settingsButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

} // namespace gloamer
