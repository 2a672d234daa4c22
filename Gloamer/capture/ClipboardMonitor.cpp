#include "capture/ClipboardMonitor.h"

#include "capture/PasteboardPrivacy.h"
#include "rules/Categorizer.h"
#include "rules/SecretModel.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "platform/FrontmostApplication.h"
#include "platform/Pasteboard.h"
#include "platform/TextUtil.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace gloamer {

namespace {

const QString kCategory = QStringLiteral("clip");

QString bundleOrDash(const std::optional<QString>& bundleID)
{
    return bundleID && !bundleID->isEmpty() ? *bundleID : QStringLiteral("-");
}

QString tierName(SecretTier tier)
{
    const auto name = secretTierName(tier);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// PNG bytes and pixel size of the image on the clipboard. PNG offered by the owner is kept as it is
// (no decode and re-encode on the capture path); anything else goes through QImage.
struct CapturedImage {
    QByteArray png;
    QSize size;
};

std::optional<CapturedImage> readImage(const Pasteboard& pasteboard)
{
    if (pasteboard.hasType(QString::fromLatin1(kPngType))) {
        if (auto bytes = pasteboard.data(QString::fromLatin1(kPngType)); bytes && !bytes->isEmpty()) {
            QBuffer buffer(&*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "PNG");
            const QSize size = reader.size();
            if (reader.canRead() && size.isValid() && !size.isEmpty())
                return CapturedImage{*bytes, size};
        }
    }
    const auto image = pasteboard.image();
    if (!image || image->isNull())
        return std::nullopt;
    auto png = ClipImageStore::pngData(*image);
    if (!png)
        return std::nullopt;
    return CapturedImage{*png, image->size()};
}

// What goes on the clipboard for an image clip. A PNG file is offered as it is, so a picture of any
// size goes back whole without being decoded (a full decode of one above 8,192 x 8,192 pixels passes
// the image reader's memory limit); another format is decoded and offered as an image.
std::optional<PasteboardContent> imageContent(ClipImageStore& images, const QString& name)
{
    auto bytes = images.bytes(name);
    if (!bytes)
        return std::nullopt;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (reader.format() == "png" && reader.canRead() && size.isValid() && !size.isEmpty()) {
        PasteboardContent content;
        content.set(QString::fromLatin1(kPngType), *bytes);
        return content;
    }
    const auto image = images.image(name);
    if (!image)
        return std::nullopt;
    return PasteboardContent::fromImage(*image);
}

} // namespace

ClipboardMonitor::ClipboardMonitor(
    ClipStore& store, Pasteboard& pasteboard, FrontmostApplication& frontmost, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_store(store), m_pasteboard(pasteboard), m_frontmost(frontmost), m_scheduler(scheduler),
      m_lastChangeCount(pasteboard.changeCount())
{
    connect(&m_pasteboard, &Pasteboard::changed, this, &ClipboardMonitor::pasteboardChanged);
}

ClipboardMonitor::~ClipboardMonitor() = default;

void ClipboardMonitor::start()
{
    if (m_timer.isActive())
        return;
    m_timer = m_scheduler.repeatEvery(pollInterval, this, [this] { poll(); });
}

void ClipboardMonitor::stop()
{
    m_timer.cancel();
    m_timer = {};
}

void ClipboardMonitor::setCaptureSuppressedCheck(std::function<bool(const std::optional<QString>&)> check)
{
    m_isCaptureSuppressed = std::move(check);
}

void ClipboardMonitor::setImageCapturedHandler(std::function<void(const QUuid&)> handler)
{
    m_onImageCaptured = std::move(handler);
}

void ClipboardMonitor::setMarkedNotSecretCheck(std::function<bool(const QString&)> check)
{
    m_isMarkedNotSecret = std::move(check);
}

void ClipboardMonitor::setMarkedSecretCheck(std::function<bool(const QString&)> check)
{
    m_isMarkedSecret = std::move(check);
}

void ClipboardMonitor::pasteboardChanged()
{
    // The notice also comes synchronously from the program's own writes, before the writer has adopted
    // the new change count; the tick therefore runs at the next turn of the event loop, not here.
    if (!m_timer.isActive() || m_tickQueued)
        return;
    m_tickQueued = true;
    m_scheduler.post(this, [this] {
        m_tickQueued = false;
        if (m_timer.isActive())
            poll();
    });
}

void ClipboardMonitor::beginCaptureSuppression()
{
    m_suppressDeadline = m_scheduler.now().addMSecs(suppressMaxDuration.count());
}

void ClipboardMonitor::endCaptureSuppression()
{
    m_lastChangeCount = m_pasteboard.changeCount();
    m_suppressDeadline.reset();
}

std::optional<ClipboardMonitor::SeenChange> ClipboardMonitor::currentChange() const
{
    if (!m_seen || m_seen->changeCount != m_pasteboard.changeCount())
        return std::nullopt;
    return m_seen;
}

ClipboardMonitor::Source ClipboardMonitor::sourceApplication() const
{
    Source source{QStringLiteral("Unknown"), std::nullopt};
    if (const auto app = m_frontmost.frontmost()) {
        if (!app->name.isEmpty())
            source.name = app->name;
        source.bundleID = app->bundleID;
    }
    return source;
}

void ClipboardMonitor::poll()
{
    if (m_suppressDeadline) {
        if (m_scheduler.now() <= *m_suppressDeadline)
            return;
        // The window ran out without being closed: whatever is on the clipboard now counts as seen.
        m_lastChangeCount = m_pasteboard.changeCount();
        m_suppressDeadline.reset();
    }

    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    m_lastActivityAt = m_scheduler.now();

    // Markers are read from the list of offered types before any content is fetched, so a concealed
    // value never enters this process.
    m_seen = SeenChange{count, false, false, std::nullopt};
    if (PasteboardPrivacy::skipMarker(m_pasteboard)) {
        m_seen->hasPrivacyMarker = true;
        m_lastClipboardSuppressed = true;
        DebugLog::shared().debug(
            kCategory, [] { return QStringLiteral("capture skipped: concealed/transient pasteboard marker"); });
        return;
    }

    const Source source = sourceApplication();
    if (m_isCaptureSuppressed && m_isCaptureSuppressed(source.bundleID)) {
        m_lastClipboardSuppressed = true;
        DebugLog::shared().debug(kCategory,
            [&] { return QStringLiteral("capture suppressed (paused/ignored) app=") + bundleOrDash(source.bundleID); });
        return;
    }
    m_lastClipboardSuppressed = false;

    m_seen->fromOtherDevice = PasteboardPrivacy::contains(PasteboardPrivacy::remoteClipboard, m_pasteboard);
    const auto text = m_pasteboard.text();
    m_seen->text = text;
    if (text && !TextUtil::trimmedWhitespaceAndNewlines(*text).isEmpty()) {
        captureText(*text, source);
        return;
    }
    captureImage(source);
}

void ClipboardMonitor::captureText(const QString& text, const Source& source)
{
    ClipItem clip = Categorizer::classify(text, source.name, source.bundleID);
    clip.date = m_scheduler.now();

    const bool remote = PasteboardPrivacy::contains(PasteboardPrivacy::remoteClipboard, m_pasteboard);
    const bool markedNotSecret = m_isMarkedNotSecret && m_isMarkedNotSecret(text);
    SecretContext context;
    context.renderType = clip.renderType;
    context.fromOtherDevice = remote;
    context.sourceBundleID = source.bundleID;
    const SecretAssessment assessment = SecretModel::assess(text, context);
    const bool markedSecret = m_isMarkedSecret && m_isMarkedSecret(text);

    SecretVerdict verdict;
    verdict.score = assessment.score;
    verdict.kind = assessment.kind;
    verdict.fromOtherDevice = remote;
    if (markedSecret)
        verdict.choice = SecretChoice::secret;
    else if (markedNotSecret)
        verdict.choice = SecretChoice::notSecret;
    verdict.modelVersion = SecretVerdict::kCurrentModelVersion;
    verdict.assessedLater = false;
    clip.secret = verdict;

    DebugLog::shared().debug(kCategory, [&] {
        return QStringLiteral("captured text len=%1 type=%2 secret=%3 remote=%4 app=%5")
            .arg(TextUtil::characterCount(text))
            .arg(storedName(clip.renderType))
            .arg(tierName(clip.secretTier()))
            .arg(remote ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(bundleOrDash(source.bundleID));
    });
    const QUuid id = m_store.add(clip);
    emit captured(id);
}

void ClipboardMonitor::captureImage(const Source& source)
{
    const auto image = readImage(m_pasteboard);
    if (!image)
        return;
    const auto fileName = m_store.images().save(image->png);
    if (!fileName)
        return;

    const int width = image->size.width();
    const int height = image->size.height();
    DebugLog::shared().debug(kCategory, [&] {
        return QStringLiteral("captured image %1x%2 app=%3").arg(width).arg(height).arg(bundleOrDash(source.bundleID));
    });

    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = ClipImageStore::fingerprint(image->png);
    clip.category = ClipCategory::text;
    clip.renderType = RenderType::image;
    clip.label = QStringLiteral("Image");
    clip.displayValue = QStringLiteral("%1 \u00D7 %2").arg(width).arg(height);
    clip.big = false;
    clip.sourceAppName = source.name;
    clip.sourceBundleID = source.bundleID;
    clip.date = m_scheduler.now();
    clip.meta = QStringLiteral("Image");
    clip.imageFileName = *fileName;

    const QUuid id = m_store.add(clip);
    emit captured(id);
    if (m_onImageCaptured)
        m_onImageCaptured(id);
}

bool ClipboardMonitor::copyToPasteboard(const ClipItem& item)
{
    PasteboardContent content;
    if (item.imageFileName) {
        auto image = imageContent(m_store.images(), *item.imageFileName);
        if (!image) {
            DebugLog::shared().warn(
                kCategory, QStringLiteral("copy skipped: the image file of the clip could not be loaded"));
            return false;
        }
        content = std::move(*image);
    } else {
        content = PasteboardContent::fromText(item.content);
        if (item.secretTier() >= SecretTier::masked)
            PasteboardPrivacy::markConcealed(content);
    }
    m_pasteboard.write(content);
    m_lastChangeCount = m_pasteboard.changeCount();
    m_store.add(item);
    return true;
}

void ClipboardMonitor::copyText(const QString& text)
{
    m_pasteboard.write(PasteboardContent::fromText(text));
    m_lastChangeCount = m_pasteboard.changeCount();
}

} // namespace gloamer
