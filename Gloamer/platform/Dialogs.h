#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace gloamer {

// The application's modal file pickers, confirmations, alerts and its one progress dialog. Every text
// is shown as plain text. Main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A save picker for zip archives proposing `proposedName`; the chosen path, or nothing on cancel.
    virtual std::optional<QString> saveZipFile(const QString& proposedName) = 0;
    // An open picker for one zip archive.
    virtual std::optional<QString> openZipFile() = 0;
    // An open picker for image files, several at once; the chosen paths in the picker's order.
    virtual QStringList openImageFiles() = 0;
    // A warning with the confirming button first; true when it was chosen.
    virtual bool confirm(
        const QString& message, const QString& informative, const QString& confirmButton, const QString& cancelButton)
        = 0;
    // A warning with one "OK" button.
    virtual void alert(const QString& title, const QString& informative) = 0;
    // The same warning, left on screen while the program goes on: returns at once, and the program's
    // other windows still take the keyboard and the pointer.
    virtual void notify(const QString& title, const QString& informative) = 0;
    // An application-modal indicator that does not block the main loop; shown until hidden. It starts
    // busy (no measure of how far the work has got). With `cancel` it offers a "Cancel" button, and
    // Escape, that call it; the work it stops hides the indicator when it has stopped.
    virtual void showProgress(const QString& text, std::function<void()> cancel = {}) = 0;
    // How far the shown work has got, from 0 to 1.
    virtual void setProgress(double fraction) = 0;
    virtual void hideProgress() = 0;
};

} // namespace gloamer
