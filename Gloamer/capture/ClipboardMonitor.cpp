#include "capture/ClipboardMonitor.h"

#include "capture/PasteboardPrivacy.h"
#include "rules/Categorizer.h"
#include "rules/SecretModel.h"
#include "core/DebugLog.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/ReducedPngReader.h"
#include "platform/FrontmostApplication.h"
#include "platform/Pasteboard.h"
#include "platform/TextUtil.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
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

// Whether a PNG's pixels decode, read at a small size: a header alone can claim any size (69 bytes
// can claim 100,000 x 100,000 pixels), and a picture that never decodes could never be shown. Read
// row by row, so neither a poster nor a 16-bit picture is ever held whole.
bool decodesSmall(const QByteArray& png, const QSize& size)
{
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize small = size.boundedTo(QSize(256, 256)) == size
        ? size
        : size.scaled(256, 256, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return ReducedPngReader::read(buffer, small).has_value();
}

} // namespace

// PNG bytes and pixel size of an image the clipboard offered. PNG is kept as it came (no decode and
// re-encode on the capture path); another format goes through QImage.
std::optional<ClipboardMonitor::CapturedImage> ClipboardMonitor::readImage(const PasteboardEntry& entry)
{
    if (entry.data.isEmpty())
        return std::nullopt;
    if (entry.type == QLatin1String(kPngType)) {
        QByteArray bytes = entry.data;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        const QSize size = reader.size();
        if (reader.canRead() && size.isValid() && !size.isEmpty() && decodesSmall(entry.data, size))
            return CapturedImage{entry.data, size};
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(entry.data) || image.isNull())
        return std::nullopt;
    auto png = ClipImageStore::pngData(image);
    if (!png)
        return std::nullopt;
    return CapturedImage{*png, image.size()};
}

namespace {

// What a capture read fetches: the privacy markers first, then the text, else an image, PNG first.
const ClipboardQuery& captureQuery()
{
    static const ClipboardQuery query = [] {
        ClipboardQuery query;
        query.markers = PasteboardPrivacy::skipMarkers();
        query.imageTypes << QString::fromLatin1(kPngType);
        for (const QByteArray& type : QImageReader::supportedMimeTypes())
            if (!query.imageTypes.contains(QString::fromLatin1(type)))
                query.imageTypes << QString::fromLatin1(type);
        // No copy the history keeps is larger; a bigger one is passed over rather than held twice.
        query.maxBytes = qsizetype(256) << 20;
        // A copy lives on the clipboard until the next: an owner that takes seconds to answer (over
        // `ssh -X`, or busy) is waited for, as any application pasting from it would.
        query.patient = true;
        return query;
    }();
    return query;
}

// Only the list of types, for a change that is not captured anyway.
const ClipboardQuery& typesQuery()
{
    static const ClipboardQuery query = [] {
        ClipboardQuery query;
        query.markers = PasteboardPrivacy::skipMarkers();
        query.content = false;
        query.patient = true;
        return query;
    }();
    return query;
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

ClipboardMonitor::ClipboardMonitor(ClipStore& store, Pasteboard& pasteboard, ClipboardReader& reader,
    FrontmostApplication& frontmost, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_store(store), m_pasteboard(pasteboard), m_reader(reader), m_frontmost(frontmost),
      m_scheduler(scheduler), m_lastChangeCount(pasteboard.changeCount())
{
    connect(&m_pasteboard, &Pasteboard::changed, this, &ClipboardMonitor::pasteboardChanged);
    m_imageChecks.setMaxThreadCount(1);
    m_imageChecks.setExpiryTimeout(30000);
}

ClipboardMonitor::~ClipboardMonitor()
{
    m_imageChecks.clear();
    m_imageChecks.waitForDone();
}

void ClipboardMonitor::waitForImageChecks()
{
    m_imageChecks.waitForDone();
}

void ClipboardMonitor::start()
{
    if (m_held) {
        m_held = false;
        // What was copied while held is taken now.
        pasteboardChanged();
    }
    if (m_started)
        return;
    m_started = true;
    m_reader.readAhead(captureQuery());
    armSuppressionDeadline();
}

void ClipboardMonitor::stop()
{
    m_started = false;
    m_held = false;
    m_suppressionEnd = {};
    m_reader.readAhead(std::nullopt);
    // A stopped monitor stores nothing: copies still waiting on a picture's check are dropped (the
    // check's answer then finds no place in the queue).
    m_pendingCaptures.clear();
}

void ClipboardMonitor::hold()
{
    if (m_started)
        m_held = true;
}

void ClipboardMonitor::armSuppressionDeadline()
{
    if (!m_started || !m_suppressDeadline) {
        m_suppressionEnd = {};
        return;
    }
    // Looked at again at most a window's length later, should the wall clock have been set back.
    const qint64 left
        = std::clamp<qint64>(m_scheduler.now().msecsTo(*m_suppressDeadline), 0, suppressMaxDuration.count());
    m_suppressionEnd = m_scheduler.runAfter(std::chrono::milliseconds(left + 1), this, [this] {
        poll();
        armSuppressionDeadline();
    });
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
    if (!m_started || m_held || m_tickQueued)
        return;
    m_tickQueued = true;
    m_scheduler.post(this, [this] {
        m_tickQueued = false;
        if (m_started && !m_held)
            poll();
    });
}

void ClipboardMonitor::beginCaptureSuppression()
{
    ++m_ownUses;
    m_suppressDeadline = m_scheduler.now().addMSecs(suppressMaxDuration.count());
    armSuppressionDeadline();
}

void ClipboardMonitor::endCaptureSuppression(bool foreignCopy)
{
    ++m_ownUses;
    m_suppressDeadline.reset();
    m_suppressionEnd = {};
    if (!foreignCopy) {
        m_lastChangeCount = m_pasteboard.changeCount();
        // What the reader read ahead meanwhile counts as seen with it.
        m_reader.takeMissed(std::nullopt, this, {});
        return;
    }
    if (m_started)
        readChange();
}

void ClipboardMonitor::captureForeignChange()
{
    // Outside a window the tick takes every change itself.
    if (m_started && m_suppressDeadline)
        readChange();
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
        m_reader.takeMissed(std::nullopt, this, {});
        m_suppressDeadline.reset();
        ++m_ownUses;
    }
    readChange();
}

void ClipboardMonitor::readChange()
{
    if (m_held)
        return;
    // Asked first: a newer owner found here is counted as a change of its own.
    const std::optional<quint64> owner = m_pasteboard.owner();
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    m_lastActivityAt = m_scheduler.now();
    m_seen.reset();

    // Who copied and whether capture takes it are decided now, at the change; a paused or ignored
    // copy is read only as far as its list of types.
    Change change{count, m_scheduler.now(), sourceApplication(), false, m_ownUses, owner};
    change.suppressed = m_isCaptureSuppressed && m_isCaptureSuppressed(change.source.bundleID);
    m_lastClipboardSuppressed = change.suppressed;
    // Copies made and replaced while the main thread was held come first, as the reader read them
    // ahead; their app is the one in front now, the best still known.
    m_reader.takeMissed(owner, this, [this, change](const std::vector<ClipboardPeek>& missed) {
        for (const ClipboardPeek& peek : missed) {
            Change earlier = change;
            --earlier.count; // never the current change
            earlier.seenAt = peek.seenAt.value_or(change.seenAt);
            earlier.owner = peek.owner;
            take(earlier, peek);
        }
    });
    // A read for this copy only: one that found a newer owner would fetch a copy it cannot keep, as
    // its app and time are not the ones noted here.
    ClipboardQuery query = change.suppressed ? typesQuery() : captureQuery();
    query.owner = owner;
    m_reader.read(query, this, [this, change](std::optional<ClipboardPeek> peek) { take(change, peek); });
}

void ClipboardMonitor::take(const Change& change, const std::optional<ClipboardPeek>& peek)
{
    // The program used the clipboard meanwhile, which counts whatever is on it as seen; or it changed
    // again and the answer may describe either copy (the newer one has a read of its own). An answer
    // given throughout by the client that owned the clipboard at the change is that change's copy, late
    // only because the main thread was held (by an import's swap, say) and is taken all the same.
    const bool current = change.count == m_pasteboard.changeCount();
    if (change.ownUses != m_ownUses || (!current && !(change.owner && peek && peek->owner == change.owner)))
        return;
    if (!peek) {
        // Only an owner silent for half a minute, or gone, leaves a copy on the clipboard out of the
        // history: the user is to be able to find out why.
        DebugLog::shared().warn(kCategory,
            QStringLiteral("copy not kept: the clipboard's owner did not answer app=")
                + bundleOrDash(change.source.bundleID));
        return;
    }

    m_seen = SeenChange{change.count, false, false, std::nullopt};
    if (peek->marker) {
        m_seen->hasPrivacyMarker = true;
        if (current)
            m_lastClipboardSuppressed = true;
        DebugLog::shared().debug(
            kCategory, [] { return QStringLiteral("capture skipped: concealed/transient pasteboard marker"); });
        return;
    }
    if (change.suppressed) {
        DebugLog::shared().debug(kCategory, [&] {
            return QStringLiteral("capture suppressed (paused/ignored) app=") + bundleOrDash(change.source.bundleID);
        });
        return;
    }

    const bool remote = peek->types.contains(PasteboardPrivacy::remoteClipboard);
    m_seen->fromOtherDevice = remote;
    if (peek->text)
        m_seen->text = ClipText(*peek->text);
    if (peek->text && !TextUtil::trimmedWhitespaceAndNewlines(*peek->text).isEmpty()) {
        // The clip holds the very text the change keeps: a large copy is held once, not as a second
        // text beside the clip.
        const auto pending = std::make_shared<PendingCapture>();
        pending->commit = [this, text = *peek->text, content = *m_seen->text, change, remote] {
            captureText(text, content, change, remote);
        };
        m_pendingCaptures.push_back(pending);
        commitReady();
        return;
    }
    if (peek->image)
        checkImage(*peek->image, change);
}

void ClipboardMonitor::checkImage(const PasteboardEntry& entry, const Change& change)
{
    // A poster takes seconds to decode even at a small size, so it is checked on the worker; the main
    // thread goes on, and what is copied after it is stored after it.
    const auto pending = std::make_shared<PendingCapture>();
    m_pendingCaptures.push_back(pending);
    m_imageChecks.start([this, entry, change, pending] {
        std::optional<CapturedImage> image = readImage(entry);
        // The monitor outlives its worker (its destructor waits), and the answer is dropped with it.
        m_scheduler.post(this, [this, image = std::move(image), change, pending] {
            pending->commit = [this, image, change] {
                if (image)
                    captureImage(*image, change);
            };
            commitReady();
        });
    });
}

void ClipboardMonitor::commitReady()
{
    while (!m_pendingCaptures.empty() && m_pendingCaptures.front()->commit) {
        const std::function<void()> commit = std::move(m_pendingCaptures.front()->commit);
        m_pendingCaptures.pop_front();
        commit();
    }
}

void ClipboardMonitor::captureText(const QString& text, const ClipText& content, const Change& change, bool remote)
{
    const Source& source = change.source;
    ClipItem clip = Categorizer::classify(text, content, source.name, source.bundleID);
    clip.date = change.seenAt;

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

void ClipboardMonitor::captureImage(const CapturedImage& image, const Change& change)
{
    const Source& source = change.source;
    const auto fileName = m_store.images().save(image.png);
    if (!fileName)
        return;

    const int width = image.size.width();
    const int height = image.size.height();
    DebugLog::shared().debug(kCategory, [&] {
        return QStringLiteral("captured image %1x%2 app=%3").arg(width).arg(height).arg(bundleOrDash(source.bundleID));
    });

    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = ClipImageStore::fingerprint(image.png);
    clip.category = ClipCategory::text;
    clip.renderType = RenderType::image;
    clip.label = QStringLiteral("Image");
    clip.displayValue = QStringLiteral("%1 \u00D7 %2").arg(width).arg(height);
    clip.big = false;
    clip.sourceAppName = source.name;
    clip.sourceBundleID = source.bundleID;
    clip.date = change.seenAt;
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
        content = PasteboardContent::fromText(item.content.toString());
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
