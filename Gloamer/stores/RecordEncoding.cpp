#include "stores/RecordCodec.h"
#include "stores/RecordCodecWorkers.h"
#include "stores/ClipRecordCache.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <functional>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gloamer::RecordCodec {

QThreadPool& workerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

void runBelowInterface()
{
    // Linux gives each thread its own nice value; Qt's thread priorities do nothing under the normal
    // scheduling policy. Once per pool thread; a refusal leaves the thread as it was.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto tid = id_t(::syscall(SYS_gettid));
    const int current = ::getpriority(PRIO_PROCESS, tid);
    ::setpriority(PRIO_PROCESS, tid, std::max(current, 5));
}

namespace {

// One ASCII character of a JSON string value, escaped as RapidJSON's writer escapes it.
char* appendAscii(char* out, char c)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    if (c >= 0x20 && c != '"' && c != '\\') {
        *out++ = c;
        return out;
    }
    *out++ = '\\';
    switch (c) {
    case '"':
        *out++ = '"';
        break;
    case '\\':
        *out++ = '\\';
        break;
    case '\b':
        *out++ = 'b';
        break;
    case '\t':
        *out++ = 't';
        break;
    case '\n':
        *out++ = 'n';
        break;
    case '\f':
        *out++ = 'f';
        break;
    case '\r':
        *out++ = 'r';
        break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hex[uchar(c) >> 4];
        *out++ = hex[uchar(c) & 15];
    }
    return out;
}

// Appends `text` as the inside of a JSON string value in UTF-8, escaped as RapidJSON's writer escapes
// (the quote, the backslash and the control characters; \b \t \n \f \r by name, the others as
// \u00XX), converted and escaped in one pass: the bulk of a history is plain ASCII, which goes eight
// characters at a time. Lone surrogates, which no UTF-8 text can hold, come out as U+FFFD instead of
// failing the whole file. Needs room for 6 bytes a character.
char* appendJsonString(char* out, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
#if defined(__SSE2__)
        const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i quote = _mm_set1_epi16('"');
        const __m128i backslash = _mm_set1_epi16('\\');
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed compares: units of 0x8000 and above count as below the space, which only adds
            // them to the ones already set apart as not ASCII.
            const __m128i special
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                    _mm_or_si128(_mm_cmplt_epi16(units, space),
                        _mm_xor_si128(
                            _mm_cmpeq_epi16(_mm_and_si128(units, notAscii), _mm_setzero_si128()), _mm_set1_epi16(-1))));
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            // The room reserved for the eight characters holds their bytes whatever follows.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            if (mask == 0) {
                out += 8;
                p += 8;
                continue;
            }
            const int plain = std::countr_zero(mask) / 2;
            out += plain;
            p += plain;
            break;
        }
        if (p == end)
            break;
#endif
        const char16_t unit = *p++;
        if (unit < 0x80) {
            out = appendAscii(out, char(unit));
            continue;
        }
        char32_t code = unit;
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && p != end && QChar::isLowSurrogate(*p))
                code = QChar::surrogateToUcs4(unit, *p++);
            else
                code = QChar::ReplacementCharacter;
        }
        if (code < 0x800) {
            *out++ = char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *out++ = char(0xE0 | (code >> 12));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// The same for Latin-1 text, sixteen characters at a time; the bytes written are those the UTF-16
// form of the text gives. Needs room for 6 bytes a character.
char* appendJsonLatin1(char* out, QLatin1StringView text)
{
    const uchar* p = reinterpret_cast<const uchar*>(text.data());
    const uchar* const end = p + text.size();
    while (p != end) {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed compare: bytes of 0x80 and above count as below the space, so one test sets
            // apart the control characters and everything beyond ASCII.
            const __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            if (mask == 0) {
                out += 16;
                p += 16;
                continue;
            }
            const int plain = std::countr_zero(mask);
            out += plain;
            p += plain;
            break;
        }
        if (p == end)
            break;
#endif
        const uchar c = *p++;
        if (c < 0x80) {
            out = appendAscii(out, char(c));
        } else {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Where to cut a text into parts of about `most` units, never between the two halves of a pair.
qsizetype partEnd(QStringView text, qsizetype from, qsizetype most)
{
    qsizetype end = std::min(text.size(), from + most);
    if (end < text.size() && end > from + 1 && text[end - 1].isHighSurrogate())
        --end;
    return end;
}
qsizetype partEnd(QLatin1StringView text, qsizetype from, qsizetype most)
{
    return std::min(text.size(), from + most);
}

// RapidJSON's writer with string values taken straight from UTF-16. With a spill, what it wrote is
// handed on and dropped from its buffer whenever that holds a few hundred kilobytes, also inside a long
// string value: a record of a very large clip is then never whole in memory.
class JsonWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
public:
    using Spill = std::function<bool(QByteArrayView)>;
    explicit JsonWriter(rapidjson::StringBuffer& buffer, Spill spill = {}) : Writer(buffer), m_spill(std::move(spill))
    {
    }

    bool Utf16String(QStringView text)
    {
        return stringValue(text, [](char* out, QStringView part) { return appendJsonString(out, part); });
    }

    bool Latin1String(QLatin1StringView text)
    {
        return stringValue(text, [](char* out, QLatin1StringView part) { return appendJsonLatin1(out, part); });
    }

    // Hands on what the buffer holds; false once the spill refused it.
    bool spill()
    {
        if (!m_spill || os_->GetSize() == 0)
            return m_spilled;
        m_spilled = m_spilled && m_spill(QByteArrayView(os_->GetString(), qsizetype(os_->GetSize())));
        os_->Clear();
        return m_spilled;
    }

private:
    static constexpr qsizetype partUnits = 64 * 1024;
    static constexpr std::size_t spillBytes = 256 * 1024;

    // A string value written a part at a time, so the room set aside is that of a part.
    template <typename View, typename Append> bool stringValue(View text, Append append)
    {
        Prefix(rapidjson::kStringType);
        os_->Put('"');
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype end = partEnd(text, at, partUnits);
            const std::size_t room = std::size_t(end - at) * 6;
            char* begin = os_->Push(room);
            char* written = append(begin, text.sliced(at, end - at));
            os_->Pop(room - std::size_t(written - begin));
            at = end;
            if (m_spill && os_->GetSize() >= spillBytes && !spill())
                return false;
        }
        os_->Put('"');
        return EndValue(true);
    }

    Spill m_spill;
    bool m_spilled = true;
};

void writeKey(JsonWriter& w, std::string_view key)
{
    w.Key(key.data(), rapidjson::SizeType(key.size()));
}

bool writeString(JsonWriter& w, QStringView text)
{
    return w.Utf16String(text);
}

bool writeText(JsonWriter& w, const ClipText& text)
{
    return text.isLatin1() ? w.Latin1String(text.latin1()) : w.Utf16String(text.utf16());
}

bool writeLatin1(JsonWriter& w, QLatin1StringView text)
{
    return w.String(text.data(), rapidjson::SizeType(text.size()));
}

bool writeAscii(JsonWriter& w, std::string_view text)
{
    return w.String(text.data(), rapidjson::SizeType(text.size()));
}

bool writeUuid(JsonWriter& w, const QUuid& id)
{
    char out[36];
    uuidChars(id, out);
    return w.String(out, 36);
}

bool writeOptionalString(JsonWriter& w, std::string_view key, const std::optional<QString>& value)
{
    if (!value)
        return true;
    writeKey(w, key);
    return writeString(w, *value);
}

bool writeVerdict(JsonWriter& w, const SecretVerdict& v)
{
    bool ok = w.StartObject();
    writeKey(w, "score");
    ok &= w.Int64(v.score);
    writeKey(w, "kind");
    ok &= writeAscii(w, secretKindName(v.kind));
    writeKey(w, "fromOtherDevice");
    ok &= w.Bool(v.fromOtherDevice);
    if (v.choice) {
        writeKey(w, "choice");
        ok &= writeAscii(w, secretChoiceName(*v.choice));
    }
    writeKey(w, "modelVersion");
    ok &= w.Int64(v.modelVersion);
    writeKey(w, "assessedLater");
    ok &= w.Bool(v.assessedLater);
    ok &= w.EndObject();
    return ok;
}

// `textFile`, when given, is the file that holds the clip's text: the record then names it and leaves
// the text and its display value empty (readers of the record's earlier form still find every key).
bool writeClip(JsonWriter& w, const ClipItem& c, const QString* textFile = nullptr)
{
    bool ok = w.StartObject();
    writeKey(w, "id");
    ok &= writeUuid(w, c.id);
    writeKey(w, "content");
    ok &= textFile ? writeAscii(w, "") : writeText(w, c.content);
    writeKey(w, "category");
    ok &= writeLatin1(w, storedName(c.category));
    writeKey(w, "renderType");
    ok &= writeLatin1(w, storedName(c.renderType));
    writeKey(w, "label");
    ok &= writeString(w, c.label);
    writeKey(w, "displayValue");
    ok &= textFile ? writeAscii(w, "") : writeText(w, c.displayValue);
    writeKey(w, "big");
    ok &= w.Bool(c.big);
    ok &= writeOptionalString(w, "linkTitle", c.linkTitle);
    ok &= writeOptionalString(w, "linkHost", c.linkHost);
    writeKey(w, "sourceAppName");
    ok &= writeString(w, c.sourceAppName);
    ok &= writeOptionalString(w, "sourceBundleID", c.sourceBundleID);
    writeKey(w, "date");
    ok &= w.Double(referenceSeconds(c.date)); // refuses a non-finite value, as the file layer must
    writeKey(w, "meta");
    ok &= writeString(w, c.meta);
    writeKey(w, "tagIDs");
    ok &= w.StartArray();
    for (const QUuid& tag : c.tagIDs)
        ok &= writeUuid(w, tag);
    ok &= w.EndArray();
    ok &= writeOptionalString(w, "imageFileName", c.imageFileName);
    if (textFile) {
        writeKey(w, "contentFileName");
        ok &= writeString(w, *textFile);
    }
    ok &= writeOptionalString(w, "customLabel", c.customLabel);
    ok &= writeOptionalString(w, "recognizedText", c.recognizedText);
    if (c.secret) {
        writeKey(w, "secret");
        ok &= writeVerdict(w, *c.secret);
    }
    ok &= w.EndObject();
    return ok;
}

bool writeFolder(JsonWriter& w, const Folder& f)
{
    bool ok = w.StartObject();
    writeKey(w, "id");
    ok &= writeUuid(w, f.id);
    writeKey(w, "name");
    ok &= writeString(w, f.name);
    writeKey(w, "colorHex");
    ok &= writeString(w, f.colorHex);
    writeKey(w, "items");
    ok &= w.StartArray();
    for (const ClipItem& clip : f.items)
        ok &= writeClip(w, clip);
    ok &= w.EndArray();
    // A folder still holding ids that named no history clip keeps them on disk, so that the
    // conversion can try them again after a later import; emptied lists are left out.
    if (!f.legacyItemIDs.isEmpty()) {
        writeKey(w, "itemIDs");
        ok &= w.StartArray();
        for (const QUuid& id : f.legacyItemIDs)
            ok &= writeUuid(w, id);
        ok &= w.EndArray();
    }
    ok &= w.EndObject();
    return ok;
}

bool writeTag(JsonWriter& w, const Tag& t)
{
    bool ok = w.StartObject();
    writeKey(w, "id");
    ok &= writeUuid(w, t.id);
    writeKey(w, "name");
    ok &= writeString(w, t.name);
    writeKey(w, "colorHex");
    ok &= writeString(w, t.colorHex);
    ok &= w.EndObject();
    return ok;
}

Encoded finish(bool ok, const rapidjson::StringBuffer& buffer)
{
    if (!ok)
        return std::unexpected(QStringLiteral("a value could not be encoded (a date that is not a finite number)"));
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

} // namespace

namespace {

constexpr std::string_view encodingFailed = "a value could not be encoded (a date that is not a finite number)";

const QString* textFileOf(const TextFiles* textFiles, const ClipItem& clip)
{
    if (!textFiles)
        return nullptr;
    const auto file = textFiles->constFind(clip.id);
    return file == textFiles->cend() ? nullptr : &*file;
}

// A guess at a record's encoded size, for cutting the history into pieces of about equal bytes.
std::size_t estimatedSize(const ClipItem& clip, const TextFiles* textFiles)
{
    if (textFileOf(textFiles, clip))
        return 450;
    return 400 + std::size_t(clip.content.size() + clip.displayValue.size()) * 11 / 10;
}

// A record whose bytes are copied from the file written before: the clip's place in the history and
// where the bytes lie in that file.
struct Reused {
    qsizetype index = 0;
    qint64 offset = 0;
    qint64 length = 0;
};

// A run of whole records written as one piece: encoded from the clips [begin, end) that are included
// (about `estimate` bytes; a record larger than a piece is a run of its own), or copied as
// `length` bytes from `from` in the file written before, which hold the records `reused[firstReused,
// endReused)` and the commas between them.
struct Run {
    bool copied = false;
    qsizetype begin = 0;
    qsizetype end = 0;
    std::size_t estimate = 0;
    qint64 from = 0;
    qint64 length = 0;
    std::size_t firstReused = 0;
    std::size_t endReused = 0;
};

// Where one encoded record lies in its piece's buffer.
struct Span {
    qsizetype index = 0;
    std::size_t start = 0;
    std::size_t length = 0;
};

// One piece of the array: the records of a run as an array of their own (so the writer's comma
// handling stays its own; the brackets are dropped when the pieces are joined).
struct Piece {
    rapidjson::StringBuffer buffer;
    std::vector<Span> spans;
    bool ok = true;
    bool any = false;
    QSemaphore ready;

    void encode(const QList<ClipItem>& clips, const Run& run, const std::function<bool(const ClipItem&)>& include,
        const TextFiles* textFiles, bool locate)
    {
        buffer.Clear();
        buffer.Reserve(run.estimate + 16);
        spans.clear();
        JsonWriter w(buffer);
        bool good = w.StartArray();
        any = false;
        for (qsizetype i = run.begin; i < run.end; ++i) {
            const ClipItem& clip = clips.at(i);
            if (!include || include(clip)) {
                // The writer puts the comma before a record other than the first.
                const std::size_t start = buffer.GetSize() + (any ? 1 : 0);
                good &= writeClip(w, clip, textFileOf(textFiles, clip));
                if (locate)
                    spans.push_back(Span{i, start, buffer.GetSize() - start});
                any = true;
            }
        }
        good &= w.EndArray();
        ok = good;
    }
    QByteArrayView records() const { return QByteArrayView(buffer.GetString() + 1, qsizetype(buffer.GetSize()) - 2); }
};

// Cuts the history into runs: the clips whose record the file written before holds unchanged become
// copies of that file's bytes (neighbours there, one run), the others runs to encode of about
// `target` bytes each, so that the pieces in flight stay small whatever the history holds.
std::vector<Run> plan(const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include,
    const TextFiles* textFiles, const ClipRecordCache::Contents& before, std::size_t target,
    std::vector<Reused>& reused)
{
    std::vector<Run> runs;
    const bool reusing = bool(before.file) && !before.records.isEmpty();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const ClipItem& clip = clips.at(i);
        if (include && !include(clip))
            continue;
        if (reusing) {
            const auto kept = before.records.constFind(clip.id);
            // Revision 0 is that of a clip no store took in: nothing tells what its record held.
            if (kept != before.records.cend() && clip.revision.value != 0 && kept->revision == clip.revision.value) {
                Run* last = runs.empty() ? nullptr : &runs.back();
                if (last && last->copied && last->from + last->length + 1 == kept->offset) {
                    last->length = kept->offset + kept->length - last->from;
                } else {
                    runs.push_back(Run{.copied = true,
                        .from = kept->offset,
                        .length = kept->length,
                        .firstReused = reused.size(),
                        .endReused = reused.size()});
                    last = &runs.back();
                }
                reused.push_back(Reused{i, kept->offset, kept->length});
                last->endReused = reused.size();
                continue;
            }
        }
        const std::size_t size = estimatedSize(clip, textFiles);
        Run* last = runs.empty() ? nullptr : &runs.back();
        if (!last || last->copied || last->estimate + size > target) {
            runs.push_back(Run{.begin = i, .end = i + 1, .estimate = size});
        } else {
            last->end = i + 1;
            last->estimate += size;
        }
    }
    return runs;
}

// One record written to `output` as it is encoded; `length` counts the bytes written, `writable`
// turns false when the output refused them. False when the record could not be encoded.
bool writeStreamed(
    const ClipItem& clip, const QString* textFile, StoreFile::Output& output, bool& writable, qint64& length)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer, [&](QByteArrayView bytes) {
        writable = writable && output.append(bytes);
        length += bytes.size();
        return writable;
    });
    const bool ok = writeClip(w, clip, textFile);
    w.spill();
    return ok;
}

class ByteOutput : public StoreFile::Output {
public:
    bool append(QByteArrayView bytes) override
    {
        m_bytes.append(bytes);
        return true;
    }
    QByteArray m_bytes;
};

} // namespace

std::expected<void, QString> writeClips(const QList<ClipItem>& clips,
    const std::function<bool(const ClipItem&)>& include, StoreFile::Output& output, ClipRecordCache* cache,
    const TextFiles* textFiles)
{
    // The records to encode are encoded in runs on the worker threads, a few runs ahead of the one
    // being written, and each piece goes to the output in order as soon as it is done, between the
    // copies of unchanged records: the memory a save takes is that of the pieces in flight, not of the
    // whole file.
    constexpr std::size_t sliceBytes = 256 * 1024;
    ClipRecordCache::Contents before = cache ? cache->take() : ClipRecordCache::Contents{};
    std::vector<Reused> reused;
    const std::vector<Run> runs = plan(clips, include, textFiles, before, sliceBytes, reused);
    // A record larger than a piece is a run of its own, written straight to the output as it is
    // encoded instead of being held whole first.
    const auto streamed = [&](const Run& run) { return !run.copied && run.estimate > sliceBytes; };
    std::vector<const Run*> encoded;
    std::size_t encodedEstimate = 0;
    for (const Run& run : runs) {
        if (!run.copied && !streamed(run)) {
            encoded.push_back(&run);
            encodedEstimate += run.estimate;
        }
    }
    const std::size_t count = encoded.size();
    // A few changed records are encoded here: waking the workers would cost more.
    const bool here = count == 1 || encodedEstimate <= sliceBytes;
    const std::size_t window = std::max<std::size_t>(
        1, std::min<std::size_t>(count, std::size_t(std::max(1, workerPool().maxThreadCount()))));
    std::vector<std::unique_ptr<Piece>> pieces;
    for (std::size_t i = 0; i < window; ++i)
        pieces.push_back(std::make_unique<Piece>());

    const bool locate = cache != nullptr;
    std::size_t launched = 0;
    const auto launch = [&] {
        Piece* piece = pieces[launched % window].get();
        const Run* run = encoded[launched];
        ++launched;
        if (here) {
            piece->encode(clips, *run, include, textFiles, locate);
            piece->ready.release();
            return;
        }
        workerPool().start([&clips, &include, textFiles, piece, run, locate] {
            runBelowInterface();
            piece->encode(clips, *run, include, textFiles, locate);
            piece->ready.release();
        });
    };
    while (launched < window && launched < count)
        launch();

    // Where each record lands in the new file, for the cache.
    struct Placed {
        qsizetype index;
        qint64 offset;
        qint64 length;
        bool reused;
    };
    std::vector<Placed> placed;
    if (locate)
        placed.reserve(std::size_t(clips.size()));

    std::optional<QString> failure;
    bool writable = output.append("[");
    qint64 position = 1;
    bool first = true;
    std::size_t done = 0;
    for (const Run& run : runs) {
        if (run.copied) {
            if (failure || !writable)
                continue;
            if (!first) {
                writable = output.append(",");
                ++position;
            }
            writable = writable && output.appendRange(before.file.get(), run.from, run.length);
            first = false;
            if (locate) {
                for (std::size_t r = run.firstReused; r < run.endReused; ++r)
                    placed.push_back({reused[r].index, position + reused[r].offset - run.from, reused[r].length, true});
            }
            position += run.length;
            continue;
        }
        if (streamed(run)) {
            if (failure || !writable)
                continue;
            if (!first) {
                writable = output.append(",");
                ++position;
            }
            // The plan puts only included clips in a run.
            qint64 length = 0;
            const ClipItem& clip = clips.at(run.begin);
            if (writable && !writeStreamed(clip, textFileOf(textFiles, clip), output, writable, length) && writable)
                failure = QString::fromLatin1(encodingFailed.data(), qsizetype(encodingFailed.size()));
            first = false;
            if (locate)
                placed.push_back({run.begin, position, length, false});
            position += length;
            continue;
        }
        // Pieces already started are waited for even after a failure: they write into `pieces`.
        if (done >= launched)
            continue;
        Piece& piece = *pieces[done % window];
        ++done;
        piece.ready.acquire();
        if (!piece.ok && !failure)
            failure = QString::fromLatin1(encodingFailed.data(), qsizetype(encodingFailed.size()));
        if (!failure && writable && piece.any) {
            if (!first) {
                writable = output.append(",");
                ++position;
            }
            const QByteArrayView records = piece.records();
            writable = writable && output.append(records);
            first = false;
            for (const Span& span : piece.spans)
                placed.push_back({span.index, position + qint64(span.start) - 1, qint64(span.length), false});
            position += records.size();
        }
        if (!failure && writable && launched < count)
            launch();
    }
    if (failure)
        return std::unexpected(*failure);
    if (!writable)
        return {};
    output.append("]");

    if (cache) {
        // The records of the new file: the copied ones keep their revision, the encoded ones take their
        // clip's, and the clips gone from the history leave.
        // An id that two clips share (only a damaged or hand-made file holds such) is not kept, as its one
        // record could not tell which of them its bytes encode.
        ClipRecordCache::Records& records = before.records;
        QSet<QUuid> shared;
        for (const Placed& p : placed) {
            const ClipItem& clip = clips.at(p.index);
            auto kept = records.find(clip.id);
            if (kept != records.end() && kept->current) {
                records.erase(kept);
                shared.insert(clip.id);
            } else if (shared.contains(clip.id)) {
                continue;
            } else if (p.reused) {
                if (kept != records.end()) {
                    kept->offset = p.offset;
                    kept->current = true;
                }
            } else {
                records.insert(clip.id, ClipRecordCache::Record{clip.revision.value, p.offset, p.length, true});
            }
        }
        for (auto it = records.begin(); it != records.end();) {
            if (!it->current) {
                it = records.erase(it);
            } else {
                it->current = false;
                ++it;
            }
        }
        output.keepWritten([cache, records = std::move(records)](
                               FileHandle file) mutable { cache->keep(std::move(file), std::move(records)); });
    }
    return {};
}

Encoded encodeClips(const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include)
{
    ByteOutput output;
    if (auto written = writeClips(clips, include, output); !written)
        return std::unexpected(written.error());
    return std::move(output.m_bytes);
}

Encoded encodeClip(const ClipItem& clip)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    return finish(writeClip(w, clip), buffer);
}

Encoded encodeFolders(const QList<Folder>& folders)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    bool ok = w.StartArray();
    for (const Folder& folder : folders)
        ok &= writeFolder(w, folder);
    ok &= w.EndArray();
    return finish(ok, buffer);
}

Encoded encodeTags(const QList<Tag>& tags)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    bool ok = w.StartArray();
    for (const Tag& tag : tags)
        ok &= writeTag(w, tag);
    ok &= w.EndArray();
    return finish(ok, buffer);
}

Encoded encodeVerdict(const SecretVerdict& verdict)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    return finish(writeVerdict(w, verdict), buffer);
}

} // namespace gloamer::RecordCodec
