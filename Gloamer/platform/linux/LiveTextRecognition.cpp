#include "platform/linux/LiveTextRecognition.h"

#include <QMutexLocker>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gloamer {

namespace {
const QString kDefaultLanguage = QStringLiteral("eng");
}

LiveTextRecognition::LiveTextRecognition()
{
    // Tesseract parallelises with OpenMP; recognition is background work and must not take every core
    // from the application the user is typing in.
    if (!std::getenv("OMP_THREAD_LIMIT"))
        ::setenv("OMP_THREAD_LIMIT", "1", 0);
}

LiveTextRecognition::~LiveTextRecognition()
{
    if (m_api)
        m_api->End();
}

QStringList LiveTextRecognition::supportedLanguages() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_supported) {
        QStringList languages;
        tesseract::TessBaseAPI api;
        if (api.Init(nullptr, "eng") == 0) {
            std::vector<std::string> available;
            api.GetAvailableLanguagesAsVector(&available);
            for (const auto& language : available) {
                if (language != "osd" && language != "equ")
                    languages << QString::fromStdString(language);
            }
            api.End();
        }
        m_supported = languages;
    }
    return *m_supported;
}

tesseract::TessBaseAPI* LiveTextRecognition::engineFor(const QString& languages, QString* error)
{
    if (m_api && m_loadedLanguages == languages)
        return m_api.get();
    if (m_api)
        m_api->End();
    m_api = std::make_unique<tesseract::TessBaseAPI>();
    if (m_api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_DEFAULT) != 0) {
        *error = QStringLiteral("the recognition data for \"%1\" could not be loaded").arg(languages);
        m_api.reset();
        m_loadedLanguages.clear();
        return nullptr;
    }
    m_loadedLanguages = languages;
    return m_api.get();
}

std::expected<QStringList, QString> LiveTextRecognition::recognize(const QImage& image, const QStringList& languages)
{
    if (image.isNull())
        return std::unexpected(QStringLiteral("empty image"));
    QMutexLocker lock(&m_mutex);
    QString error;
    tesseract::TessBaseAPI* api = engineFor(languages.isEmpty() ? kDefaultLanguage : languages.join(QLatin1Char('+')),
                                            &error);
    if (!api)
        return std::unexpected(error);

    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    api->SetSourceResolution(96);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return std::unexpected(QStringLiteral("the recogniser stopped with an error"));
    }

    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            QString line = QString::fromUtf8(text.get());
            while (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            lines << line;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    return lines;
}

} // namespace gloamer
