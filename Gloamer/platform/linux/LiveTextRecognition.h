#pragma once

#include "platform/TextRecognition.h"

#include <QMutex>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace gloamer {

// Tesseract 5 with the installed traineddata files. One engine instance is kept per language set and
// reused; calls are serialised by a lock (the recognizer calls from one worker anyway).
class LiveTextRecognition final : public TextRecognitionEngine {
public:
    LiveTextRecognition();
    ~LiveTextRecognition() override;

    QStringList supportedLanguages() const override;
    std::expected<QStringList, QString> recognize(const QImage& image, const QStringList& languages) override;

private:
    tesseract::TessBaseAPI* engineFor(const QString& languages, QString* error);

    mutable QMutex m_mutex;
    mutable std::optional<QStringList> m_supported;
    QString m_loadedLanguages;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace gloamer
