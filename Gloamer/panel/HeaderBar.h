#pragma once

#include "model/Folder.h"
#include "design/TextAlert.h"
#include "panel/HeaderContext.h"
#include "panel/Popover.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLineEdit;

namespace gloamer {

class AccessibilityHelpView;
class ClipboardViewModel;
class FolderStrip;
class SearchFieldView;
class SymbolButton;
class TagPickerPopover;


// The single header row above the cards: the search field with its tag tokens and tag picker, the
// folder strip, a warning once a store failed to save, and the settings button; it also carries the
// alerts that create, rename and delete folders and the accessibility help. It holds no data: it reads
// and writes the panel's bound state through the view model (search text, tag filter, match mode, tag
// picker, accessibility notice, save warning and focus, its search field being the `search` focus) and
// reads the folders, tags and active folder from it; what it asks of the panel goes through the
// callbacks. Its own state is that of its alerts, the help and the folder strip's drags.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    // The row's height as the panel plans it (its 2-point top inset above the 32-point search field
    // and the folder pills); the panel's fixed height holds exactly this much header.
    static constexpr int plannedHeight = 35;

    struct Callbacks {
        std::function<void(const std::optional<Folder>&)> onSelectFolder;
        std::function<void(const QString&)> onCreateFolder;
        std::function<void(const Folder&, const QString&)> onRenameFolder;
        std::function<void(const Folder&)> onDeleteFolder;
        std::function<void(const QUuid& clipID, const QUuid& folderID)> onDropItem;
        std::function<void()> onSearchDown;
        std::function<void(const QList<QUuid>&)> onReorderFolders;
        std::function<void()> onOpenSettings;
    };

    // A press that finds a popover closed this long ago by losing activation is the press that closed
    // it, and only closes.
    static constexpr std::chrono::milliseconds closingPressWindow{300};

    HeaderBar(ClipboardViewModel& bindings, Callbacks callbacks, QWidget* parent = nullptr);
    ~HeaderBar() override;

    QLineEdit* searchField() const;
    SearchFieldView* searchFieldView() const { return m_search; }
    FolderStrip* folderStrip() const { return m_strip; }
    SymbolButton* saveWarning() const { return m_saveWarning; }
    SymbolButton* settingsButton() const { return m_settings; }
    const Callbacks& callbacks() const { return m_callbacks; }

    // The popovers while open.
    TagPickerPopover* tagPicker() const;
    Popover* tagPickerPopover() const { return m_picker; }
    AccessibilityHelpView* accessibilityHelp() const;
    Popover* accessibilityHelpPopover() const { return m_help; }
    bool showAccessibilityHelp() const { return m_showHelp; }
    void setShowAccessibilityHelp(bool show);

    // The alerts. Each opens over the panel, which stays shown.
    void openNewFolderAlert();
    void openRenameAlert(const Folder& folder);
    void openDeleteAlert(const Folder& folder);
    TextAlert* currentAlert() const { return m_alert; }
    const QString& newFolderName() const { return m_newFolderName; }
    const std::optional<Folder>& renamingFolder() const { return m_renamingFolder; }
    const std::optional<Folder>& deletingFolder() const { return m_deletingFolder; }
    // "Create" and "Rename" with the field's text.
    void saveFolder();
    void commitRename();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeaderContext context() const;
    // An alert's content, in the panel's colours.
    TextAlert::Content alertContent() const;
    void followFocus();
    void refreshTokens();
    void followTagPickerFlag();
    void openTagPicker();
    void tagPickerClosed(Popover::CloseReason reason);
    void helpClosed(Popover::CloseReason reason);
    void allowAccessibility();
    void leadingIconClicked();
    bool pressClosesPopover(bool open, const std::optional<std::chrono::milliseconds>& closedAt) const;
    std::chrono::milliseconds now() const;
    void showAlert(TextAlert* alert);

    ClipboardViewModel& m_bindings;
    Callbacks m_callbacks;
    SearchFieldView* m_search = nullptr;
    FolderStrip* m_strip = nullptr;
    SymbolButton* m_saveWarning = nullptr;
    SymbolButton* m_settings = nullptr;

    // The picker while open; its window is kept between presentations, so opening it neither builds
    // its widgets nor makes a window again.
    QPointer<Popover> m_picker;
    QPointer<Popover> m_pickerWindow;
    QPointer<Popover> m_help;
    bool m_showHelp = false;
    // When a popover last closed by losing activation (scheduler uptime).
    std::optional<std::chrono::milliseconds> m_pickerLostAt;
    std::optional<std::chrono::milliseconds> m_helpLostAt;
    bool m_tagPressCloses = false;
    bool m_iconPressCloses = false;

    QPointer<TextAlert> m_alert;
    bool m_showSaveFolder = false;
    QString m_newFolderName;
    std::optional<Folder> m_renamingFolder;
    QString m_renameDraft;
    std::optional<Folder> m_deletingFolder;
};

} // namespace gloamer
