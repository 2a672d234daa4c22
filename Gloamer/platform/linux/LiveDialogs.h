#pragma once

#include "platform/Dialogs.h"

#include <functional>

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QDialog;
class QFileDialog;
class QProgressBar;
class QProgressDialog;

namespace gloamer {

class LiveDialogs final : public Dialogs {
public:
    // `palette` gives the colours of the application's windows as they are when a dialog opens;
    // without it the dialogs take the desktop theme's.
    explicit LiveDialogs(std::function<QPalette()> palette = {});
    ~LiveDialogs() override;

    std::optional<QString> saveZipFile(const QString& proposedName) override;
    std::optional<QString> openZipFile() override;
    QStringList openImageFiles() override;
    bool confirm(const QString& message, const QString& informative, const QString& confirmButton,
        const QString& cancelButton) override;
    void alert(const QString& title, const QString& informative) override;
    void notify(const QString& title, const QString& informative) override;
    void showProgress(const QString& text, std::function<void()> cancel = {}) override;
    void setProgress(double fraction) override;
    void hideProgress() override;

private:
    // Opens a dialog in the application's colours and runs it.
    int runAndRetire(QDialog* dialog);
    void giveColours(QWidget* dialog) const;
    // What a file dialog's user chose; nothing when it was cancelled.
    QStringList chosenFiles(QFileDialog* dialog);

    std::function<QPalette()> m_palette;
    QPointer<QProgressDialog> m_progress;
    // The dialog's own bar, set directly: the dialog's setValue runs the event loop when modal.
    QPointer<QProgressBar> m_bar;
    std::function<void()> m_cancel;
    // Notices still open and closed dialogs kept a moment before they are deleted, and what times their
    // deletion.
    QList<QPointer<QDialog>> m_retired;
    QObject m_retirement;
};

} // namespace gloamer
