#include "platform/sim/SimulatedTextRecognition.h"

#include <QMutexLocker>

namespace gloamer {

QStringList SimulatedTextRecognition::supportedLanguages() const
{
    QMutexLocker lock(&m_mutex);
    return m_supported;
}

std::expected<QStringList, QString> SimulatedTextRecognition::recognize(
    const QImage& image, const QStringList& languages)
{
    QMutexLocker lock(&m_mutex);
    m_sizes << image.size();
    m_languages << languages;
    return m_result;
}

void SimulatedTextRecognition::setSupportedLanguages(const QStringList& languages)
{
    QMutexLocker lock(&m_mutex);
    m_supported = languages;
}

void SimulatedTextRecognition::setResult(const QStringList& lines)
{
    QMutexLocker lock(&m_mutex);
    m_result = lines;
}

void SimulatedTextRecognition::setError(const QString& error)
{
    QMutexLocker lock(&m_mutex);
    m_result = std::unexpected(error);
}

QList<QSize> SimulatedTextRecognition::imageSizes() const
{
    QMutexLocker lock(&m_mutex);
    return m_sizes;
}

QList<QStringList> SimulatedTextRecognition::requestedLanguages() const
{
    QMutexLocker lock(&m_mutex);
    return m_languages;
}

} // namespace gloamer
