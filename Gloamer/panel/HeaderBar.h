#pragma once

#include "model/Folder.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace gloamer {

class ClipboardViewModel;

// The single header row above the cards. It reads and writes the panel's bound state through the
// view model (search text, tag filter, match mode, tag picker, accessibility notice, save warning and
// focus, the search field being the `search` focus) and reads the folders, tags and active folder
// from it; what it asks of the panel goes through the callbacks. For now it holds one search field.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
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

    HeaderBar(ClipboardViewModel& bindings, Callbacks callbacks, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    const Callbacks& callbacks() const { return m_callbacks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followFocus();
    void applyStyle();

    ClipboardViewModel& m_bindings;
    Callbacks m_callbacks;
    QLineEdit* m_search = nullptr;
};

} // namespace gloamer
