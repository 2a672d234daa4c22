#include "platform/linux/LiveTextRecognition.h"

#include <QLoggingCategory>
#include <QMutexLocker>

// Only the declarations: every function is looked up in the library once it is opened.
#include <tesseract/capi.h>

#include <dlfcn.h>

namespace gloamer {

namespace {
Q_LOGGING_CATEGORY(lcRecognition, "gloamer.ocr")

const QString kDefaultLanguage = QStringLiteral("eng");
} // namespace

// The C interface of the library, resolved by name. The handle is never closed: OpenMP's worker
// threads, started by the first recognition, outlive any point at which unloading would be safe.
struct LiveTextRecognition::Library {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit3) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIGetAvailableLanguagesAsVector) availableLanguages = nullptr;
    decltype(&TessDeleteTextArray) deleteTextArray = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    void (*setOpenMPDynamic)(int) = nullptr;
    void (*setOpenMPThreads)(int) = nullptr;

    // Tesseract runs its network layers in OpenMP regions that ask for ten threads. OMP_THREAD_LIMIT is
    // read when the OpenMP runtime loads, so instead the calling thread turns on the runtime's dynamic
    // adjustment (it never hands out more threads than the cores the machine's load leaves idle) and
    // asks for one thread. On a busy desktop a recognition then takes tens of milliseconds instead of
    // seconds of threads spinning against each other.
    void limitThreads() const
    {
        if (setOpenMPDynamic)
            setOpenMPDynamic(1);
        if (setOpenMPThreads)
            setOpenMPThreads(1);
    }
};

// One initialised TessBaseAPI.
struct LiveTextRecognition::Engine {
    Engine(const Library& library, TessBaseAPI* api) : library(library), api(api) { }
    ~Engine()
    {
        library.end(api);
        library.destroy(api);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Library& library;
    TessBaseAPI* api;
};

LiveTextRecognition::LiveTextRecognition(QString library) : m_libraryName(std::move(library)) { }

LiveTextRecognition::~LiveTextRecognition() = default;

std::expected<const LiveTextRecognition::Library*, QString> LiveTextRecognition::library() const
{
    if (!m_library) {
        m_library = [this]() -> std::expected<std::unique_ptr<Library>, QString> {
            void* handle = ::dlopen(m_libraryName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                return std::unexpected(QStringLiteral("the text recognition library %1 could not be opened (%2) - "
                                                      "install Tesseract 5 to recognise text in images")
                                           .arg(m_libraryName, QString::fromLocal8Bit(::dlerror())));
            }
            auto library = std::make_unique<Library>();
            bool complete = true;
            const auto resolve = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
                complete = complete && function;
            };
            resolve(library->create, "TessBaseAPICreate");
            resolve(library->destroy, "TessBaseAPIDelete");
            resolve(library->init, "TessBaseAPIInit3");
            resolve(library->end, "TessBaseAPIEnd");
            resolve(library->availableLanguages, "TessBaseAPIGetAvailableLanguagesAsVector");
            resolve(library->deleteTextArray, "TessDeleteTextArray");
            resolve(library->setImage, "TessBaseAPISetImage");
            resolve(library->setSourceResolution, "TessBaseAPISetSourceResolution");
            resolve(library->recognize, "TessBaseAPIRecognize");
            resolve(library->clear, "TessBaseAPIClear");
            resolve(library->iterator, "TessBaseAPIGetIterator");
            resolve(library->text, "TessResultIteratorGetUTF8Text");
            resolve(library->next, "TessResultIteratorNext");
            resolve(library->deleteIterator, "TessResultIteratorDelete");
            resolve(library->deleteText, "TessDeleteText");
            if (!complete) {
                return std::unexpected(
                    QStringLiteral("the text recognition library %1 lacks part of the Tesseract 5 interface")
                        .arg(m_libraryName));
            }
            // The OpenMP runtime comes in with the library; looked up through its handle, which sees
            // the library's own dependencies.
            library->setOpenMPDynamic = reinterpret_cast<void (*)(int)>(::dlsym(handle, "omp_set_dynamic"));
            library->setOpenMPThreads = reinterpret_cast<void (*)(int)>(::dlsym(handle, "omp_set_num_threads"));
            return library;
        }();
        if (!*m_library)
            qCWarning(lcRecognition).noquote() << m_library->error();
    }
    if (!*m_library)
        return std::unexpected(m_library->error());
    return m_library->value().get();
}

QStringList LiveTextRecognition::supportedLanguages() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_supported) {
        QStringList languages;
        if (const auto loaded = library()) {
            const Library& tess = **loaded;
            TessBaseAPI* api = tess.create();
            if (tess.init(api, nullptr, "eng") == 0) {
                if (char** available = tess.availableLanguages(api)) {
                    for (char** language = available; *language; ++language) {
                        const QString name = QString::fromUtf8(*language);
                        if (name != QLatin1String("osd") && name != QLatin1String("equ"))
                            languages << name;
                    }
                    tess.deleteTextArray(available);
                }
            }
            tess.end(api);
            tess.destroy(api);
        }
        m_supported = languages;
    }
    return *m_supported;
}

LiveTextRecognition::Engine* LiveTextRecognition::engineFor(
    const Library& library, const QString& languages, QString* error)
{
    if (m_engine && m_loadedLanguages == languages)
        return m_engine.get();
    m_engine.reset();
    m_loadedLanguages.clear();
    auto engine = std::make_unique<Engine>(library, library.create());
    if (library.init(engine->api, nullptr, languages.toUtf8().constData()) != 0) {
        *error = QStringLiteral("the recognition data for \"%1\" could not be loaded").arg(languages);
        return nullptr;
    }
    m_engine = std::move(engine);
    m_loadedLanguages = languages;
    return m_engine.get();
}

std::expected<QStringList, QString> LiveTextRecognition::recognize(const QImage& image, const QStringList& languages)
{
    if (image.isNull())
        return std::unexpected(QStringLiteral("empty image"));
    QMutexLocker lock(&m_mutex);
    const auto loaded = library();
    if (!loaded)
        return std::unexpected(loaded.error());
    const Library& tess = **loaded;
    tess.limitThreads();
    QString error;
    Engine* engine = engineFor(tess, languages.isEmpty() ? kDefaultLanguage : languages.join(QLatin1Char('+')), &error);
    if (!engine)
        return std::unexpected(error);

    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    tess.setImage(engine->api, rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    tess.setSourceResolution(engine->api, 96);
    if (tess.recognize(engine->api, nullptr) != 0) {
        tess.clear(engine->api);
        return std::unexpected(QStringLiteral("the recogniser stopped with an error"));
    }

    QStringList lines;
    if (TessResultIterator* it = tess.iterator(engine->api)) {
        do {
            char* text = tess.text(it, tesseract::RIL_TEXTLINE);
            if (!text)
                continue;
            QString line = QString::fromUtf8(text);
            tess.deleteText(text);
            while (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            lines << line;
        } while (tess.next(it, tesseract::RIL_TEXTLINE));
        tess.deleteIterator(it);
    }
    tess.clear(engine->api);
    return lines;
}

} // namespace gloamer
