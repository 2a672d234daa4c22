#pragma once

#include "platform/Dialogs.h"

#include <QStringList>

namespace gloamer {

// Dialogs answered by a test: the pickers return what the test set, confirmations the set answer, and
// every alert, notice and progress change is recorded.
class SimulatedDialogs final : public Dialogs {
public:
    struct Alert {
        QString title;
        QString informative;
        bool operator==(const Alert&) const = default;
    };

    std::optional<QString> saveZipFile(const QString& proposedName) override
    {
        proposedNames << proposedName;
        return savePath;
    }
    std::optional<QString> openZipFile() override { return openPath; }
    QStringList openImageFiles() override { return imagePaths; }
    bool confirm(const QString& message, const QString&, const QString&, const QString&) override
    {
        confirmations << message;
        return confirmAnswer;
    }
    void alert(const QString& title, const QString& informative) override { alerts.append({title, informative}); }
    void notify(const QString& title, const QString& informative) override { notices.append({title, informative}); }
    void showProgress(const QString& text, std::function<void()> cancel = {}) override
    {
        progressShown = true;
        progressTexts << text;
        cancelProgress = std::move(cancel);
        progress.clear();
    }
    void setProgress(double fraction) override { progress << fraction; }
    void hideProgress() override
    {
        progressShown = false;
        cancelProgress = {};
    }

    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QStringList imagePaths;
    bool confirmAnswer = true;

    QStringList proposedNames;
    QStringList confirmations;
    QList<Alert> alerts;
    QList<Alert> notices;
    QStringList progressTexts;
    bool progressShown = false;
    // The shown progress's "Cancel" (empty: none offered) and the fractions it was given.
    std::function<void()> cancelProgress;
    QList<double> progress;
};

} // namespace gloamer
