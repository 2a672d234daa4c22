#include "platform/linux/LiveTextRecognition.h"

#include <QMutexLocker>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gloamer {

namespace {
const QString kDefaultLanguage = QStringLiteral("eng");

// Tesseract runs its network layers in OpenMP regions that ask for ten threads. OMP_THREAD_LIMIT is
// read when the OpenMP runtime loads, long before this code runs, so instead the calling thread turns
// on the runtime's dynamic adjustment (it never hands out more threads than the cores the machine's
// load leaves idle) and asks for one thread. On a busy desktop a recognition then takes tens of
// milliseconds instead of seconds of threads spinning against each other. The runtime is looked up
// at run time because it comes in through Tesseract, not through this program's own link line.
void limitRecognitionThreads()
{
    using SetInt = void (*)(int);
    static const auto setDynamic = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    static const auto setThreads = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (setDynamic)
        setDynamic(1);
    if (setThreads)
        setThreads(1);
}
} // namespace

LiveTextRecognition::LiveTextRecognition()
{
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
    limitRecognitionThreads();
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
