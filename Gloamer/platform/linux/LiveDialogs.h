#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QFileDialog;
class QProgressBar;
class QProgressDialog;

namespace gloamer {

class LiveDialogs final : public Dialogs {
public:
    LiveDialogs();
    ~LiveDialogs() override;

    std::optional<QString> saveZipFile(const QString& proposedName) override;
    std::optional<QString> openZipFile() override;
    QStringList openImageFiles() override;
    bool confirm(const QString& message, const QString& informative, const QString& confirmButton,
        const QString& cancelButton) override;
    void alert(const QString& title, const QString& informative) override;
    void showProgress(const QString& text, std::function<void()> cancel = {}) override;
    void setProgress(double fraction) override;
    void hideProgress() override;

private:
    int runAndRetire(QDialog* dialog);
    // What a file dialog's user chose; nothing when it was cancelled.
    QStringList chosenFiles(QFileDialog* dialog);

    QPointer<QProgressDialog> m_progress;
    // The dialog's own bar, set directly: the dialog's setValue runs the event loop when modal.
    QPointer<QProgressBar> m_bar;
    std::function<void()> m_cancel;
    // Closed dialogs kept a moment before they are deleted, and what times their deletion.
    QList<QPointer<QDialog>> m_retired;
    QObject m_retirement;
};

} // namespace gloamer
