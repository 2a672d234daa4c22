#pragma once

#include "platform/Dialogs.h"

#include <QPointer>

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
    void showProgress(const QString& text) override;
    void hideProgress() override;

private:
    QPointer<QProgressDialog> m_progress;
};

} // namespace gloamer
