#include "stores/ClipStore.h"

#include "core/DebugLog.h"
#include "core/StoreFile.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipRecordCache.h"
#include "stores/HistoryPreload.h"
#include "stores/HistoryTexts.h"
#include "stores/RecordCodec.h"
#include "stores/StoreWriter.h"
#include "platform/MemoryReturn.h"
#include "platform/Scheduler.h"
#include "platform/TextUtil.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <unicode/unorm2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gloamer {

namespace {

// Below U+0300 no character has a canonical equivalent other than itself, so two such texts are
// equivalent only when they are identical; the ICU comparison is needed only beyond that.
bool mayHaveCanonicalVariants(QStringView text)
{
    // constData, not utf16: the latter may rewrite a literal's storage, which copies on other threads share.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
#if defined(__SSE2__)
    // Eight units at a time: a unit of 0x300 or more has a bit set above the low 0x2FF, seen through
    // an unsigned saturating subtraction.
    const __m128i limit = _mm_set1_epi16(0x2FF);
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(units, limit), _mm_setzero_si128())) != 0xFFFF)
            return true;
    }
#endif
    for (; p != end; ++p) {
        if (*p >= 0x300)
            return true;
    }
    return false;
}

constexpr qint64 secondsPerDay = 86400;
constexpr qint64 clockSanityLimitSeconds = 365 * secondsPerDay;

} // namespace

ClipStore::ClipStore(QString savePath, Scheduler& scheduler, ClipImageStore& images, StoreWriter& writer,
    HistoryPreload* preload, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_scheduler(scheduler), m_images(images), m_writer(writer),
      m_recordCache(std::make_shared<ClipRecordCache>()),
      m_texts(std::make_shared<HistoryTexts>(HistoryTexts::folderOf(m_savePath))), m_retentionDays([] { return 0; }),
      m_imageRetainedElsewhere([](const QString&) { return false; })
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
        else
            dropClipOfUnwrittenImage(path);
    });
    if (preload && preload->path() == m_savePath && preload->isBusy()) {
        // The launch goes on while the history decodes; the clips come in on a later turn of the event
        // loop, or at once when a change needs them first.
        m_pendingPreload = preload;
        preload->setFinishedHandler([this] {
            QMetaObject::invokeMethod(
                this, [this] { ensureLoaded(); }, Qt::QueuedConnection);
        });
    } else
        load(preload);
}

ClipStore::~ClipStore()
{
    if (m_pendingPreload)
        m_pendingPreload->setFinishedHandler(nullptr);
}

void ClipStore::ensureLoaded()
{
    HistoryPreload* preload = std::exchange(m_pendingPreload, nullptr);
    if (!preload)
        return;
    preload->setFinishedHandler(nullptr);
    load(preload);
    emit loaded();
}

void ClipStore::whenLoaded(QObject* context, std::function<void()> then)
{
    if (isLoaded())
        then();
    else
        connect(this, &ClipStore::loaded, context, std::move(then), Qt::SingleShotConnection);
}

namespace {

const UNormalizer2* nfc()
{
    static const UNormalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* n = unorm2_getNFCInstance(&status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return normalizer;
}

// A Latin-1 text never has one: every Latin-1 character is below U+0300.
bool mayHaveCanonicalVariants(const ClipText& text)
{
    return !text.isLatin1() && mayHaveCanonicalVariants(text.utf16());
}

// What ICU's NFC normaliser answers `ask` about the text; false without one.
template <typename Ask> bool askNFC(QStringView text, Ask ask)
{
    const UNormalizer2* n = nfc();
    if (!n)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = ask(n, reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), &status);
    return U_SUCCESS(status) && yes;
}

// True only when ICU can tell at once that the text is in NFC (the usual case for copied text).
bool isSurelyNFC(QStringView text)
{
    return !mayHaveCanonicalVariants(text)
        || askNFC(text, [](auto... args) { return unorm2_quickCheck(args...) == UNORM_YES; });
}

// Whether a text is in NFC, found without making its NFC form.
bool isNFC(QStringView text)
{
    return isSurelyNFC(text) || askNFC(text, [](auto... args) { return bool(unorm2_isNormalized(args...)); });
}

// Finds clips whose content is canonically equivalent to one text, normalising that text once
// instead of once per clip: NFC is unique per equivalence class, so a stored text already in NFC
// matches exactly when it equals the text's NFC form. A text already in NFC is its own form, and a
// large copy is not held twice.
class ContentMatcher {
public:
    explicit ContentMatcher(const ClipText& text)
        : m_text(text),
          m_nfc(mayHaveCanonicalVariants(text) && !isNFC(text.utf16()) ? ClipText(TextUtil::normalizedNFC(text.utf16()))
                                                                       : text)
    {
    }

    // `surelyNFC` tells, for the stored text, what `isSurelyNFC` would answer.
    template <typename SurelyNFC> bool matches(const ClipText& stored, SurelyNFC&& surelyNFC) const
    {
        if (stored == m_text || stored == m_nfc)
            return true;
        // Normalisation changes a text's length at most 3x (expanding) or 4x (composing), so texts of
        // very different lengths need no closer look.
        const qsizetype a = stored.size(), b = m_nfc.size();
        if (a > 4 * b + 8 || b > 3 * a + 8)
            return false;
        if (surelyNFC())
            return false;
        return m_nfc == TextUtil::normalizedNFC(stored.toString());
    }

private:
    const ClipText& m_text;
    ClipText m_nfc;
};

} // namespace

bool ClipStore::sameContent(const ClipText& a, const ClipText& b)
{
    if (a == b)
        return true;
    if (!mayHaveCanonicalVariants(a) && !mayHaveCanonicalVariants(b))
        return false;
    return TextUtil::canonicallyEqual(a.toString(), b.toString());
}

bool ClipStore::isWrittenToDisk(const ClipItem& clip)
{
    if (!clip.secret)
        return true;
    const SecretVerdict& v = *clip.secret;
    if (v.choice)
        return *v.choice == SecretChoice::notSecret;
    if (v.score < kMaskedScore)
        return true;
    if (v.score < kCertainScore)
        return v.assessedLater;
    return false;
}

template <typename F> void ClipStore::change(F&& mutate)
{
    emit itemsAboutToChange();
    mutate(m_items);
    emit itemsChanged();
}

void ClipStore::setRetentionDaysProvider(std::function<int()> provider)
{
    m_retentionDays = provider ? std::move(provider) : [] { return 0; };
}

void ClipStore::setImageRetainedElsewhere(std::function<bool(const QString&)> check)
{
    m_imageRetainedElsewhere = check ? std::move(check) : [](const QString&) { return false; };
}

const ClipItem* ClipStore::find(const QUuid& id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? nullptr : &m_items.at(i);
}

qsizetype ClipStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return i;
    }
    return -1;
}

void ClipStore::load(HistoryPreload* preload)
{
    std::optional<QList<ClipItem>> clips;
    std::optional<HistoryPreload::Result> preloaded;
    RecordCodec::TextFiles textFiles;
    if (preload && preload->path() == m_savePath)
        preloaded = preload->take(&textFiles);
    if (preloaded && !*preloaded) {
        // Decoded once already, on the preload's thread: the same bytes would fail the same way.
        RecordCodec::setAsideUndecodable(m_savePath, label, preloaded->error());
        m_lostAtLoad = true;
    } else if (preloaded) {
        m_lostAtLoad = false;
        clips = std::move(**preloaded);
    } else {
        const RecordCodec::TextSource texts{m_texts->folder(), &textFiles};
        clips = RecordCodec::readStoreFile(
            m_savePath, label, [&](QByteArray bytes) { return RecordCodec::decodeClips(std::move(bytes), &texts); },
            &m_lostAtLoad);
    }
    if (clips) {
        // Every clip read is new to the saves, whatever they wrote before from a file of that path.
        // An id met again (a history edited by hand) would make two clips one card: each later one
        // gets an id of its own, so every clip read is on screen and can be found.
        QSet<QUuid> ids;
        ids.reserve(clips->size());
        for (ClipItem& clip : *clips) {
            clip.revision = ClipRevision::next();
            const qsizetype known = ids.size();
            ids.insert(clip.id);
            if (ids.size() == known)
                ids.insert(clip.id = QUuid::createUuid());
        }
        m_texts->adopt(*clips, textFiles);
        change([&](QList<ClipItem>& items) { items = std::move(*clips); });
    } else {
        m_texts->adopt({}, {});
    }
    // The file's bytes and parse tree were freed between the texts the history keeps, in pages the
    // allocator would otherwise hold for the life of the program (5 MB for a full history).
    MemoryReturn::soon();
}

namespace {

// Passes the bytes on and holds back the encoder's request for the file once written, so that the save
// can take a step of its own after the file is in place.
class CommitHook : public StoreFile::Output {
public:
    explicit CommitHook(StoreFile::Output& inner) : m_inner(inner) { }
    bool append(QByteArrayView bytes) override { return m_inner.append(bytes); }
    bool appendRange(int from, qint64 offset, qint64 length) override
    {
        return m_inner.appendRange(from, offset, length);
    }
    void keepWritten(std::function<void(FileHandle)> kept) override { m_kept = std::move(kept); }

    std::function<void(FileHandle)> m_kept;

private:
    StoreFile::Output& m_inner;
};

} // namespace

void ClipStore::save()
{
    m_writer.save(
        m_savePath, label, [items = m_items, cache = m_recordCache, texts = m_texts](StoreFile::Output& output) {
            // The large texts reach their own files before the history that names them; the files of
            // texts it no longer names go once it is in place.
            const RecordCodec::TextFiles files = texts->filesFor(items, &ClipStore::isWrittenToDisk);
            CommitHook hook(output);
            auto written = RecordCodec::writeClips(items, &ClipStore::isWrittenToDisk, hook, cache.get(), &files);
            if (written) {
                output.keepWritten([kept = std::move(hook.m_kept), texts, files](FileHandle file) {
                    if (kept)
                        kept(std::move(file));
                    texts->keepOnly(files);
                });
            }
            return written;
        });
}

void ClipStore::deleteImageUnlessRetained(const ClipItem& clip)
{
    if (clip.imageFileName && !m_imageRetainedElsewhere(*clip.imageFileName))
        m_images.remove(*clip.imageFileName);
}

QUuid ClipStore::add(const ClipItem& incoming)
{
    ensureLoaded();
    followClock();
    ClipItem working = incoming;
    working.revision = ClipRevision::next();
    const ContentMatcher sameAsIncoming(incoming.content);
    const auto sameContentAs = [&](const ClipItem& stored) {
        return sameAsIncoming.matches(stored.content, [&] { return isKnownNFC(stored); });
    };
    qsizetype existingIndex = -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (sameContentAs(m_items.at(i))) {
            existingIndex = i;
            break;
        }
    }
    if (existingIndex >= 0) {
        const ClipItem& existing = m_items.at(existingIndex);
        working.id = existing.id;
        working.tagIDs = existing.tagIDs;
        working.customLabel = existing.customLabel;
        working.recognizedText = existing.recognizedText;
        working.secret = SecretVerdict::merged(existing.secret, incoming.secret);
        if (existing.imageFileName && incoming.imageFileName && *existing.imageFileName != *incoming.imageFileName) {
            working.imageFileName = existing.imageFileName;
            m_images.remove(*incoming.imageFileName);
        }
    }

    if (existingIndex == 0) {
        if (m_items.first().secret != working.secret) {
            change([&](QList<ClipItem>& items) {
                items.first().secret = working.secret;
                items.first().revision = working.revision;
            });
            save();
        }
        return m_items.first().id;
    }

    change([&](QList<ClipItem>& items) {
        if (existingIndex > 0) {
            // None before the first match is equal.
            items.erase(std::remove_if(items.begin() + existingIndex, items.end(), sameContentAs), items.end());
        }
        items.prepend(working);
    });
    if (m_copiedThisRun.size() >= hardCap) {
        QHash<QUuid, qint64> present;
        for (const ClipItem& clip : std::as_const(m_items))
            if (const auto copied = m_copiedThisRun.constFind(clip.id); copied != m_copiedThisRun.cend())
                present.insert(clip.id, *copied);
        m_copiedThisRun = std::move(present);
    }
    m_copiedThisRun.insert(working.id, clockMark());
    const QList<ClipItem> expired = takeExpired();
    if (m_nfcKnown.size() > m_items.size() + 64)
        forgetGoneNFCKnowledge();
    save();
    for (const ClipItem& c : expired)
        deleteImageUnlessRetained(c);
    return working.id;
}

bool ClipStore::isKnownNFC(const ClipItem& clip)
{
    // Latin-1 text is NFC.
    if (clip.content.isLatin1())
        return true;
    const auto known = m_nfcKnown.constFind(clip.id);
    if (known != m_nfcKnown.cend() && known->content.sharesBufferWith(clip.content)
        && known->content.size() == clip.content.size())
        return known->nfc;
    const bool nfc = isSurelyNFC(clip.content.utf16());
    m_nfcKnown.insert(clip.id, NFCKnowledge{clip.content, nfc});
    return nfc;
}

void ClipStore::forgetGoneNFCKnowledge()
{
    QHash<QUuid, NFCKnowledge> kept;
    kept.reserve(m_items.size());
    for (const ClipItem& clip : std::as_const(m_items)) {
        if (const auto known = m_nfcKnown.constFind(clip.id); known != m_nfcKnown.cend())
            kept.insert(clip.id, *known);
    }
    m_nfcKnown.swap(kept);
}

void ClipStore::pruneExpired(bool persist)
{
    ensureLoaded();
    const QList<ClipItem> removed = takeExpired();
    if (persist && !removed.isEmpty())
        save();
    // Deleted after the save is queued, so no history on disk names a picture file that is gone.
    for (const ClipItem& c : removed)
        deleteImageUnlessRetained(c);
}

qint64 ClipStore::clockMark() const
{
    return m_scheduler.now().toMSecsSinceEpoch() - qint64(m_scheduler.sinceBoot().count());
}

void ClipStore::followClock()
{
    // Each copy of this run is dated by the clock of its moment, whose mark (the wall clock less the
    // time since boot) it keeps. A mark that has moved on since is the clock set, not time passed: set
    // forward, the clock may have been wrong when the copy was made (a machine resumed from an old
    // snapshot, put right by hand or by the network, in one step or several), and the copy was made
    // later than its date says, by the difference. A copy the age rule would now take for old takes
    // its true date; the others keep theirs, which may be right (a paused machine's clock set on): no
    // date is moved on a guess when nothing would go.
    const int days = m_retentionDays();
    if (days < 1 || m_copiedThisRun.isEmpty())
        return;
    const qint64 mark = clockMark();
    const QDateTime cutoff = m_scheduler.now().addSecs(-qint64(days) * secondsPerDay);
    const auto behind = [&](const ClipItem& clip) -> qint64 {
        if (clip.date >= cutoff)
            return 0;
        const auto copied = m_copiedThisRun.constFind(clip.id);
        if (copied == m_copiedThisRun.cend() || mark - *copied <= clockStepMs)
            return 0;
        return mark - *copied;
    };
    if (std::none_of(m_items.cbegin(), m_items.cend(), [&](const ClipItem& clip) { return behind(clip) > 0; }))
        return;
    DebugLog::shared().warn(QStringLiteral("store"),
        QStringLiteral("the clock was set forward since copies were made: they are dated again"));
    change([&](QList<ClipItem>& items) {
        for (ClipItem& clip : items) {
            const qint64 step = behind(clip);
            if (step <= 0)
                continue;
            clip.date = clip.date.addMSecs(step);
            clip.revision = ClipRevision::next(); // its record is written anew
            m_copiedThisRun[clip.id] = mark;
        }
    });
    save();
}

QList<ClipItem> ClipStore::takeExpired()
{
    followClock();
    QList<ClipItem> removed;
    const int days = m_retentionDays();
    if (days >= 1 && !m_items.isEmpty()) {
        const QDateTime cutoff = m_scheduler.now().addSecs(-qint64(days) * secondsPerDay);
        // The history is in copy order, which no clock can get wrong: a clip counts as no older than
        // any clip copied before it. Copies made while the clock was behind (a machine resumed from an
        // old snapshot) are then never the first to go once the clock is right; with a right clock the
        // dates already run in copy order and the rule is the plain age rule. Only dates not past the
        // clock count for the clips after them: a copy made while the clock was far ahead stays until
        // its own date is old, and the copies after it still go at theirs.
        const QDateTime now = m_scheduler.now();
        QList<bool> expired(m_items.size(), false);
        QDateTime newestExpired;
        QDateTime pastMax;
        for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
            const QDateTime& date = m_items.at(i).date;
            const QDateTime countsAs = pastMax.isValid() && pastMax > date ? pastMax : date;
            if (date <= now && (!pastMax.isValid() || date > pastMax))
                pastMax = date;
            if (countsAs >= cutoff)
                continue;
            expired[i] = true;
            if (!newestExpired.isValid() || countsAs > newestExpired)
                newestExpired = countsAs;
        }
        // The guard looks at the newest clip the age rule would remove, not the newest clip of all: a
        // copy made while the clock is far ahead is dated by that clock, and measured against it the
        // whole history would look a year stale and go at once.
        if (newestExpired.isValid() && newestExpired.msecsTo(cutoff) > clockSanityLimitSeconds * 1000) {
            DebugLog::shared().warn(QStringLiteral("store"),
                QStringLiteral("skipping prune: the cutoff is over a year past the newest "
                               "clip - the system clock looks wrong"));
        } else if (newestExpired.isValid()) {
            change([&](QList<ClipItem>& items) {
                QList<ClipItem> kept;
                kept.reserve(items.size());
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (expired.at(i))
                        removed.append(std::move(items[i]));
                    else
                        kept.append(std::move(items[i]));
                }
                items = std::move(kept);
            });
        }
    }
    if (m_items.size() > hardCap) {
        change([&](QList<ClipItem>& items) {
            for (qsizetype i = hardCap; i < items.size(); ++i)
                removed.append(std::move(items[i]));
            items.resize(hardCap);
        });
    }
    return removed;
}

void ClipStore::dropClipOfUnwrittenImage(const QString& path)
{
    ensureLoaded();
    // A picture file that could not be written: its clip would show and paste nothing, so the copy is
    // lost as a failed write at capture loses it.
    const QFileInfo file(path);
    if (file.absolutePath() != QFileInfo(m_images.dir()).absoluteFilePath())
        return;
    const QString name = file.fileName();
    const auto named
        = std::find_if(m_items.cbegin(), m_items.cend(), [&](const ClipItem& c) { return c.imageFileName == name; });
    if (named == m_items.cend())
        return;
    const qsizetype i = named - m_items.cbegin();
    change([&](QList<ClipItem>& items) { items.removeAt(i); });
    save();
    emit saveFailed();
}

void ClipStore::remove(const QUuid& id)
{
    ensureLoaded();
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    ClipItem clip = m_items.at(i);
    change([&](QList<ClipItem>& items) { items.removeAt(i); });
    pushUndo(DeleteAction{std::move(clip), i});
    save();
}

void ClipStore::clear()
{
    ensureLoaded();
    const QList<ClipItem> cleared = m_items;
    change([](QList<ClipItem>& items) { items.clear(); });
    m_undoStack.clear();
    m_nfcKnown.clear();
    save();
    for (const ClipItem& c : cleared)
        deleteImageUnlessRetained(c);
}

void ClipStore::update(const QUuid& id, const std::function<void(ClipItem&)>& edit)
{
    ensureLoaded();
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    ClipItem previous = m_items.at(i);
    change([&](QList<ClipItem>& items) {
        edit(items[i]);
        items[i].revision = ClipRevision::next();
    });
    pushUndo(SnapshotAction{id, std::move(previous)});
    save();
}

void ClipStore::setSecretVerdict(const QUuid& id, const SecretVerdict& verdict)
{
    ensureLoaded();
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    change([&](QList<ClipItem>& items) {
        items[i].secret = verdict;
        items[i].revision = ClipRevision::next();
    });
    save();
}

void ClipStore::attachRecognizedText(const QUuid& id, const QString& text)
{
    ensureLoaded();
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    change([&](QList<ClipItem>& items) {
        items[i].recognizedText = text;
        items[i].revision = ClipRevision::next();
    });
    save();
}

void ClipStore::applySecretVerdicts(
    const QHash<QUuid, SecretVerdict>& verdicts, const QHash<QUuid, ClipText>& scoredContent)
{
    ensureLoaded();
    if (verdicts.isEmpty() || m_items.isEmpty())
        return;
    QList<ClipItem> copy = m_items;
    bool changed = false;
    for (ClipItem& clip : copy) {
        if (SecretRescoring::takeScoredVerdict(clip, verdicts, scoredContent, &ClipStore::sameContent)) {
            clip.revision = ClipRevision::next();
            changed = true;
        }
    }
    if (!changed)
        return;
    change([&](QList<ClipItem>& items) { items = std::move(copy); });
    save();
}

RescoreJob ClipStore::refreshSecretVerdicts(const NotSecretSnapshot& notSecret)
{
    ensureLoaded();
    const bool anyNeeds = std::any_of(
        m_items.cbegin(), m_items.cend(), [](const ClipItem& c) { return SecretRescoring::needsScoring(c); });
    if (!anyNeeds)
        return {};
    const int epoch = m_reloadEpoch;
    QPointer<ClipStore> self(this);
    return RescoreJob::start(m_items, notSecret, m_scheduler, this, [self, epoch](RescoreResult result) {
        if (!self || self->m_reloadEpoch != epoch)
            return;
        self->applySecretVerdicts(result.verdicts, result.scoredContent);
        // Scoring every clip and saving the verdicts left tens of MB freed in the arenas of the
        // threads that did it, which the allocator keeps for good unless asked.
        MemoryReturn::soon();
    });
}

void ClipStore::pushUndo(UndoAction action)
{
    m_undoStack.append(std::move(action));
    while (m_undoStack.size() > maxUndo)
        m_undoStack.removeFirst();
}

std::optional<QUuid> ClipStore::undo()
{
    ensureLoaded();
    if (m_undoStack.isEmpty())
        return std::nullopt;
    UndoAction action = m_undoStack.takeLast();
    std::optional<QUuid> result;
    if (auto* snapshot = std::get_if<SnapshotAction>(&action)) {
        const qsizetype i = indexOf(snapshot->id);
        if (i >= 0) {
            change([&](QList<ClipItem>& items) {
                ClipItem& current = items[i];
                ClipItem restored = snapshot->previous;
                restored.recognizedText = current.recognizedText;
                // An edit never dates a clip; its date may have been put right since (followClock).
                restored.date = current.date;
                if (sameContent(restored.content, current.content))
                    restored.secret = current.secret;
                // A mix of the earlier value and the current one: a value of its own.
                restored.revision = ClipRevision::next();
                current = std::move(restored);
            });
            result = snapshot->id;
        }
    } else {
        auto& deleted = std::get<DeleteAction>(action);
        change([&](QList<ClipItem>& items) {
            items.insert(std::min(deleted.index, items.size()), std::move(deleted.clip));
        });
    }
    save();
    return result;
}

void ClipStore::reload()
{
    ensureLoaded();
    m_writer.flush(); // the file must hold the history before it is read back
    ++m_reloadEpoch;
    change([](QList<ClipItem>& items) { items.clear(); });
    m_undoStack.clear();
    m_nfcKnown.clear();
    // Another history: its clips were not dated by this run's clock.
    m_copiedThisRun.clear();
    load();
}

} // namespace gloamer
