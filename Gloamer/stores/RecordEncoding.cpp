#include "stores/RecordCodec.h"
#include "stores/RecordCodecWorkers.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QSemaphore>
#include <QStringEncoder>
#include <QThread>

#include <string_view>
#include <vector>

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

namespace {

// Strings are converted to UTF-8 into one reused scratch buffer (no allocation per string) and
// written by the UTF-8 writer, whose escaping scan is vectorised.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

class Utf8Scratch {
public:
    std::string_view convert(QStringView text)
    {
        // Lone surrogates, which no UTF-8 text can hold, come out as U+FFFD instead of failing the
        // whole file.
        const qsizetype needed = text.size() * 3;
        if (qsizetype(m_buffer.size()) < needed)
            m_buffer.resize(std::size_t(needed));
        QStringEncoder encoder(QStringEncoder::Utf8);
        char* end = encoder.appendToBuffer(m_buffer.data(), text);
        return {m_buffer.data(), std::size_t(end - m_buffer.data())};
    }

private:
    std::vector<char> m_buffer;
};

Utf8Scratch& scratch()
{
    thread_local Utf8Scratch instance;
    return instance;
}

void writeKey(JsonWriter& w, std::string_view key)
{
    w.Key(key.data(), rapidjson::SizeType(key.size()));
}

bool writeString(JsonWriter& w, QStringView text)
{
    const std::string_view utf8 = scratch().convert(text);
    return w.String(utf8.data(), rapidjson::SizeType(utf8.size()));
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

bool writeClip(JsonWriter& w, const ClipItem& c)
{
    bool ok = w.StartObject();
    writeKey(w, "id");
    ok &= writeUuid(w, c.id);
    writeKey(w, "content");
    ok &= writeString(w, c.content);
    writeKey(w, "category");
    ok &= writeLatin1(w, storedName(c.category));
    writeKey(w, "renderType");
    ok &= writeLatin1(w, storedName(c.renderType));
    writeKey(w, "label");
    ok &= writeString(w, c.label);
    writeKey(w, "displayValue");
    ok &= writeString(w, c.displayValue);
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

Encoded encodeClips(const QList<ClipItem>& clips, const std::function<bool(const ClipItem&)>& include)
{
    // A full history is encoded in slices on all cores (the values are only read, and the caller
    // waits), then the slices are joined with commas. Every slice is a run of complete records.
    constexpr qsizetype slice = 1024;
    const qsizetype n = clips.size();
    const qsizetype sliceCount = std::max<qsizetype>(1, (n + slice - 1) / slice);
    std::vector<rapidjson::StringBuffer> parts(static_cast<std::size_t>(sliceCount));
    std::vector<char> ok(static_cast<std::size_t>(sliceCount), 1);
    std::vector<char> empty(static_cast<std::size_t>(sliceCount), 1);
    auto encodeSlice = [&](qsizetype index) {
        const qsizetype begin = index * slice;
        const qsizetype end = std::min(n, begin + slice);
        std::size_t estimate = 16;
        for (qsizetype i = begin; i < end; ++i)
            estimate += 400 + std::size_t(clips.at(i).content.size() + clips.at(i).displayValue.size()) * 11 / 10;
        rapidjson::StringBuffer& buffer = parts[std::size_t(index)];
        buffer.Reserve(estimate);
        // Each slice is written as an array so the writer's comma handling stays its own; the
        // brackets are dropped when the slices are joined.
        JsonWriter w(buffer);
        bool good = w.StartArray();
        bool any = false;
        for (qsizetype i = begin; i < end; ++i) {
            const ClipItem& clip = clips.at(i);
            if (!include || include(clip)) {
                good &= writeClip(w, clip);
                any = true;
            }
        }
        good &= w.EndArray();
        ok[std::size_t(index)] = good;
        empty[std::size_t(index)] = !any;
    };
    if (sliceCount == 1) {
        encodeSlice(0);
    } else {
        QSemaphore done;
        for (qsizetype index = 1; index < sliceCount; ++index) {
            workerPool().start([&, index] {
                encodeSlice(index);
                done.release();
            });
        }
        encodeSlice(0);
        done.acquire(int(sliceCount - 1));
    }
    std::size_t total = 2;
    for (qsizetype index = 0; index < sliceCount; ++index) {
        if (!ok[std::size_t(index)])
            return std::unexpected(QStringLiteral("a value could not be encoded (a date that is not a finite number)"));
        total += parts[std::size_t(index)].GetSize();
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    bytes.append('[');
    bool first = true;
    for (qsizetype index = 0; index < sliceCount; ++index) {
        if (empty[std::size_t(index)])
            continue;
        const rapidjson::StringBuffer& part = parts[std::size_t(index)];
        if (!first)
            bytes.append(',');
        bytes.append(part.GetString() + 1, qsizetype(part.GetSize()) - 2);
        first = false;
    }
    bytes.append(']');
    return bytes;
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
