#include "capture/ImageTextRecognizer.h"

#include "rules/SecretModel.h"
#include "core/DebugLog.h"
#include "platform/Scheduler.h"
#include "platform/TextRecognition.h"
#include "platform/TextUtil.h"

#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QPointer>

#include <memory>

namespace gloamer {

namespace {

const QString kCategory = QStringLiteral("ocr");

// ISO 639-1 codes of locales to the names of Tesseract's language data.
QString engineCodeFor(const QString& isoCode)
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("en"), QStringLiteral("eng")},
        {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("es"), QStringLiteral("spa")},
        {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("pt"), QStringLiteral("por")},
        {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("sv"), QStringLiteral("swe")},
        {QStringLiteral("da"), QStringLiteral("dan")},
        {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("no"), QStringLiteral("nor")},
        {QStringLiteral("fi"), QStringLiteral("fin")},
        {QStringLiteral("pl"), QStringLiteral("pol")},
        {QStringLiteral("cs"), QStringLiteral("ces")},
        {QStringLiteral("sk"), QStringLiteral("slk")},
        {QStringLiteral("hu"), QStringLiteral("hun")},
        {QStringLiteral("ro"), QStringLiteral("ron")},
        {QStringLiteral("ru"), QStringLiteral("rus")},
        {QStringLiteral("uk"), QStringLiteral("ukr")},
        {QStringLiteral("tr"), QStringLiteral("tur")},
        {QStringLiteral("el"), QStringLiteral("ell")},
        {QStringLiteral("ja"), QStringLiteral("jpn")},
        {QStringLiteral("ko"), QStringLiteral("kor")},
        {QStringLiteral("zh"), QStringLiteral("chi")},
        {QStringLiteral("ar"), QStringLiteral("ara")},
        {QStringLiteral("he"), QStringLiteral("heb")},
        {QStringLiteral("hi"), QStringLiteral("hin")},
        {QStringLiteral("ca"), QStringLiteral("cat")},
    };
    return codes.value(isoCode, isoCode);
}

} // namespace

ImageTextRecognizer::ImageTextRecognizer(
    TextRecognitionEngine& engine, Scheduler& scheduler, QStringList preferredLanguages, QObject* parent)
    : QObject(parent), m_engine(engine), m_scheduler(scheduler),
      m_preferred(preferredLanguages.isEmpty() ? QLocale::system().uiLanguages() : std::move(preferredLanguages))
{
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(30000);
}

ImageTextRecognizer::~ImageTextRecognizer()
{
    m_worker.clear();
    m_worker.waitForDone();
}

void ImageTextRecognizer::waitForIdle()
{
    m_worker.waitForDone();
}

void ImageTextRecognizer::recognize(const QString& path, QObject* context, std::function<void(const QString&)> done)
{
    QPointer<QObject> guard(context);
    m_worker.start([this, path, guard, done = std::move(done)] {
        const QString text = recognizeNow(path);
        // The caller's context lives on the main thread and may go away while the worker runs, so it is
        // only looked at there. The recognizer itself outlives its worker (its destructor waits).
        m_scheduler.post(this, [guard, done, text] {
            if (guard)
                done(text);
        });
    });
}

QString ImageTextRecognizer::recognizeNow(const QString& path)
{
    const auto image = decode(path);
    if (!image) {
        DebugLog::shared().warn(kCategory, image.error());
        return {};
    }
    const QStringList languages = recognitionLanguages(m_engine.supportedLanguages(), m_preferred);
    const auto lines = m_engine.recognize(*image, languages);
    if (!lines) {
        DebugLog::shared().warn(kCategory, QStringLiteral("recognition failed: ") + lines.error());
        return {};
    }
    return storableText(lines->join(u'\n'));
}

std::expected<QImage, QString> ImageTextRecognizer::decode(const QString& path)
{
    const QString undecodable = QStringLiteral("could not decode an image at the stored path - no text stored");
    const auto open = [&path](const QSize& scaled) {
        auto reader = std::make_unique<QImageReader>(path);
        reader->setAutoTransform(true);
        if (scaled.isValid())
            reader->setScaledSize(scaled);
        return reader;
    };

    const QSize size = QImageReader(path).size();
    const int longest = size.isValid() ? std::max(size.width(), size.height()) : 0;
    if (longest > maxSourcePixelSize) {
        return std::unexpected(QStringLiteral("the image is %1 x %2 pixels, more than the %3 x %3 that text "
                                              "recognition reads - no text stored")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(maxSourcePixelSize));
    }
    // Asked for before reading, the smaller size lets the PNG and JPEG readers decode straight into
    // the small image: a 16,384-pixel screenshot then needs no more than a 4,000-pixel one.
    const QSize scaled
        = longest > maxPixelSize ? size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio) : QSize();
    QImage image = open(scaled)->read();
    if (image.isNull() && scaled.isValid()) {
        // Some images can only be decoded whole (an interlaced PNG, a format without scaled reading),
        // which the image reader's allocation limit refuses for a large one. The limit stays: it holds
        // for every decode in the process, and a small crafted file can claim a huge picture.
        return std::unexpected(QStringLiteral("the image is %1 x %2 pixels and cannot be decoded at a reduced "
                                              "size - no text stored")
                                   .arg(size.width())
                                   .arg(size.height()));
    }
    if (image.isNull())
        return std::unexpected(undecodable);
    // Some decoders ignore a scaled size; the limit holds regardless.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QStringList ImageTextRecognizer::recognitionLanguages(const QStringList& supported, const QStringList& preferred)
{
    if (supported.isEmpty())
        return {};
    QStringList chosen;
    for (const QString& name : preferred) {
        const QString iso = QLocale(name).name().section(u'_', 0, 0);
        if (iso.isEmpty() || iso == QLatin1String("C"))
            continue;
        const QString code = engineCodeFor(iso);
        for (const QString& language : supported) {
            if (chosen.contains(language))
                continue;
            if (language == code || language.startsWith(code + u'_'))
                chosen << language;
        }
    }
    return chosen;
}

QString ImageTextRecognizer::storableText(const QString& text)
{
    const QString lower = TextUtil::lowercased(text);
    if (lower.contains(QLatin1String("-----begin")) && lower.contains(QLatin1String("private key")))
        return {};
    QStringList kept;
    for (const QString& line : text.split(u'\n', Qt::KeepEmptyParts)) {
        if (line.size() > maxLineLength && TextUtil::characterCount(line) > maxLineLength)
            continue;
        if (SecretModel::assess(line).score < 30)
            kept << line;
    }
    const QString joined = kept.join(u'\n');
    if (TextUtil::trimmedWhitespaceAndNewlines(joined).isEmpty())
        return {};
    return joined;
}

} // namespace gloamer
