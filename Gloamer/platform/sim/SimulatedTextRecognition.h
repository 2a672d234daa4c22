#pragma once

#include "platform/TextRecognition.h"

#include <QMutex>
#include <QSize>

namespace gloamer {

// Answers with fixed lines (or a fixed error) and remembers the size of every image it was given.
// Thread-safe: the recognizer calls it from its worker.
class SimulatedTextRecognition final : public TextRecognitionEngine {
public:
    QStringList supportedLanguages() const override;
    std::expected<QStringList, QString> recognize(const QImage& image, const QStringList& languages) override;

    void setSupportedLanguages(const QStringList& languages);
    void setResult(const QStringList& lines);
    void setError(const QString& error);

    QList<QSize> imageSizes() const;
    QList<QStringList> requestedLanguages() const;

private:
    mutable QMutex m_mutex;
    QStringList m_supported{QStringLiteral("eng")};
    std::expected<QStringList, QString> m_result{QStringList{}};
    QList<QSize> m_sizes;
    QList<QStringList> m_languages;
};

} // namespace gloamer
