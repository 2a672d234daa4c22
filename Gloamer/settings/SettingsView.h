#pragma once

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsPane.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;

namespace gloamer {

class SettingsContentColumn;
class SettingsHoverButton;

// The settings window's content: a sidebar of panes (General, a section per active module,
// Advanced) and a content column showing the chosen pane or a sub-page opened over it. The navigation
// lives as long as the view, so the last pane and sub-page are shown again when the window returns.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    using Sections = std::function<std::vector<SettingsPaneSection>()>;

    // `sections` gives the active modules' sections each time the panes are worked out; `onClose` hides
    // the window (empty: the close control does nothing).
    SettingsView(
        SettingsEnvironment environment, Sections sections, std::function<void()> onClose, QWidget* parent = nullptr);

    static std::vector<SettingsPane> leadingPanes();
    static std::vector<SettingsPane> trailingPanes();

    const SettingsNavigation& navigation() const { return m_navigation; }
    // A click on a sidebar item: that pane, no sub-page.
    void select(const QString& paneID);
    void openSubpage(const SettingsSubpage& page);
    // The title row's back control.
    void back();
    // Works the panes out again (a module was switched on or off).
    void refreshPanes();

    QString shownPaneID() const { return m_shownPaneID; }
    QString shownTitle() const;
    QWidget* shownContent() const;
    SettingsContentColumn* contentColumn() const { return m_column; }
    // Sidebar entries in order: item ids and section headers ("#Clipboard").
    QStringList sidebarEntries() const { return m_sidebarEntries; }
    const SettingsEnvironment& environment() const { return m_environment; }
    // The note that changes can't be saved; null until they first could not be.
    QWidget* saveWarning() const;

    // The controls Tab stops at, in the order it visits them: the sidebar's entries, then the shown
    // content's controls as they stand on the screen, top to bottom and, on one line, left to right.
    std::vector<QWidget*> tabStops() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A window shown again would otherwise hand the keyboard to the first widget of Qt's chain, which
    // is not the entry of the pane on show: a reader would name the wrong pane.
    void showEvent(QShowEvent* event) override;
    // Qt's focus chain follows the order widgets were made in, and panes and sidebar entries are made
    // as they are first visited or chosen; Tab follows the screen instead.
    bool focusNextPrevChild(bool next) override;

private:
    // What made the window work its content out again.
    enum class Change { navigation, subpageOpened, panes, look };
    void render(Change change);
    SettingsContentColumn* makeColumn(const SettingsPane* pane);
    void showColumn(SettingsContentColumn* column, bool takeFocus = false);
    // Puts the keyboard on the first control of `column`'s page.
    void focusInto(SettingsContentColumn* column);
    // Drops the kept panes not in `keep` (all of them with an empty list).
    void dropPaneColumns(const QSet<QString>& keep);
    void dropSubpageColumn();
    void updateSidebar(bool rebuild);
    void updateSaveWarning();
    void placeSaveWarning();
    void buildSidebar(const std::vector<SettingsPaneSection>& sections);
    SettingsHoverButton* sidebarItem(const SettingsPane& pane, bool selected);

    SettingsEnvironment m_environment;
    Sections m_sections;
    std::function<void()> m_onClose;
    SettingsNavigation m_navigation;
    QString m_shownPaneID;
    QString m_shownSubpageID;
    bool m_rendered = false;
    std::vector<SettingsPane> m_leading;
    std::vector<SettingsPaneSection> m_moduleSections;
    std::vector<SettingsPane> m_trailing;
    QStringList m_sidebarEntries;
    // What the sidebar was built from (ids, titles, icons, headers); it is built anew only when this changes.
    QStringList m_sidebarKey;
    QWidget* m_sidebar = nullptr;
    QVBoxLayout* m_sidebarColumn = nullptr;
    QHash<QString, SettingsHoverButton*> m_sidebarItems;
    QString m_sidebarSelection;
    // Panes are built when first chosen and kept, hidden, while another is shown; a sub-page is built
    // each time it is opened and goes when it is left.
    QHash<QString, SettingsContentColumn*> m_paneColumns;
    SettingsContentColumn* m_subpageColumn = nullptr;
    SettingsContentColumn* m_column = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_saveWarning = nullptr;
};

} // namespace gloamer
