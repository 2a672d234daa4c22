#include "stores/RecordCodec.h"
#include "stores/RecordCodecWorkers.h"

#include "rules/CommandDetector.h"
#include "stores/HistoryTexts.h"
#include "stores/StoreJson.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

#include <QSemaphore>
#include <QSet>

#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gloamer::RecordCodec {

namespace {

using Value = rapidjson::Value;

std::string_view view(const Value& v)
{
    return {v.GetString(), v.GetStringLength()};
}

QString toQString(const Value& v)
{
    // Decoding reserves one UTF-16 unit per UTF-8 byte; text beyond ASCII needs fewer, and a history
    // holds its texts for their whole life, so the spare room is given back.
    QString s = QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    if (s.capacity() > s.size())
        s.squeeze();
    return s;
}

// Short strings that repeat across a history (labels, application names, hosts) share one copy.
class Interner {
public:
    QString get(const Value& v)
    {
        const std::string_view key = view(v);
        auto it = m_strings.find(key);
        if (it != m_strings.end())
            return it->second;
        QString s = toQString(v);
        if (m_strings.size() < 4096)
            m_strings.emplace(key, s);
        return s;
    }

private:
    std::unordered_map<std::string_view, QString> m_strings;
};

template <std::size_t N>
void collectMembers(
    const Value& object, const std::array<std::string_view, N>& keys, std::array<const Value*, N>& found)
{
    found.fill(nullptr);
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        // A null reads as an absent key, as the record's earlier writers and readers treated it: an
        // optional is then none, and a required key is missing.
        if (m->value.IsNull())
            continue;
        const std::string_view name = view(m->name);
        for (std::size_t k = 0; k < N; ++k) {
            if (keys[k] == name) {
                if (!found[k])
                    found[k] = &m->value;
                break;
            }
        }
    }
}

std::unexpected<DecodeError> fail(const QString& where, std::string_view key, const char* what)
{
    return std::unexpected(
        DecodeError{QStringLiteral("%1: \"%2\" %3")
                        .arg(where, QLatin1StringView(key.data(), qsizetype(key.size())), QLatin1StringView(what))});
}

std::optional<std::int64_t> integerOf(const Value& v)
{
    if (v.IsInt64())
        return v.GetInt64();
    if (v.IsUint64())
        return std::nullopt; // beyond a signed 64-bit number
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        if (d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18)
            return std::int64_t(d);
    }
    return std::nullopt;
}

std::optional<SecretVerdict> readVerdict(const Value& v)
{
    if (!v.IsObject())
        return std::nullopt;
    static constexpr std::array<std::string_view, 6> keys{SecretVerdictJson::kScore, SecretVerdictJson::kKind,
        SecretVerdictJson::kFromOtherDevice, SecretVerdictJson::kChoice, SecretVerdictJson::kModelVersion,
        SecretVerdictJson::kAssessedLater};
    std::array<const Value*, 6> s{};
    collectMembers(v, keys, s);
    SecretVerdictJson::Fields fields;
    if (s[0]) {
        fields.score = integerOf(*s[0]);
        if (!fields.score)
            return std::nullopt;
    }
    if (s[1]) {
        if (!s[1]->IsString())
            return std::nullopt;
        fields.kind = view(*s[1]);
    }
    if (s[2]) {
        if (!s[2]->IsBool())
            return std::nullopt;
        fields.fromOtherDevice = s[2]->GetBool();
    }
    if (s[3] && !s[3]->IsNull()) {
        if (!s[3]->IsString())
            return std::nullopt;
        fields.choice = view(*s[3]);
    }
    if (s[4]) {
        fields.modelVersion = integerOf(*s[4]);
        if (!fields.modelVersion)
            return std::nullopt;
    }
    if (s[5]) {
        if (!s[5]->IsBool())
            return std::nullopt;
        fields.assessedLater = s[5]->GetBool();
    }
    auto verdict = SecretVerdictJson::decode(fields);
    if (!verdict)
        return std::nullopt;
    return *verdict;
}

std::expected<QList<QUuid>, bool> readUuidArray(const Value& v)
{
    if (!v.IsArray())
        return std::unexpected(false);
    QList<QUuid> ids;
    ids.reserve(v.Size());
    for (const Value& e : v.GetArray()) {
        if (!e.IsString())
            return std::unexpected(false);
        const auto id = uuidFromText(view(e));
        if (!id)
            return std::unexpected(false);
        ids.append(*id);
    }
    return ids;
}

// The clip record, one row per key in the order they are read. A row names the JSON type its value
// must have and takes the value into the clip; a taker that refuses a value of the right type says
// why. An absent optional key leaves the clip's default.
enum class JsonType { string, boolean, number, any };

struct ClipReading {
    ClipItem clip;
    Interner& interner;
    const Value* content = nullptr; // the raw content, which the display value usually repeats
    QString textFile; // the file holding the text, for a record that keeps it apart
};

using Taker = const char* (*)(const Value& v, ClipReading& r);

struct ClipField {
    std::string_view key;
    JsonType type;
    bool required;
    Taker take;
};

template <std::optional<QString> ClipItem::*member, bool intern>
const char* takeOptionalString(const Value& v, ClipReading& r)
{
    r.clip.*member = intern ? r.interner.get(v) : toQString(v);
    return nullptr;
}

template <QString ClipItem::*member> const char* takeInterned(const Value& v, ClipReading& r)
{
    r.clip.*member = r.interner.get(v);
    return nullptr;
}

constexpr ClipField clipFields[] = {
    {"id", JsonType::string, true,
        [](const Value& v, ClipReading& r) -> const char* {
            const auto uuid = uuidFromText(view(v));
            if (!uuid)
                return "is not a UUID";
            r.clip.id = *uuid;
            return nullptr;
        }},
    {"content", JsonType::string, true,
        [](const Value& v, ClipReading& r) -> const char* {
            r.clip.content = ClipText::fromUtf8(QByteArrayView(v.GetString(), qsizetype(v.GetStringLength())));
            r.content = &v;
            return nullptr;
        }},
    {"category", JsonType::string, true,
        [](const Value& v, ClipReading& r) -> const char* {
            const auto category = clipCategoryFromStoredName(view(v));
            if (!category)
                return "is not a known category";
            r.clip.category = *category;
            return nullptr;
        }},
    {"renderType", JsonType::string, true,
        [](const Value& v, ClipReading& r) -> const char* {
            const auto render = renderTypeFromStoredName(view(v));
            if (!render)
                return "is not a known render type";
            r.clip.renderType = *render;
            return nullptr;
        }},
    {"label", JsonType::string, true, takeInterned<&ClipItem::label>},
    {"displayValue", JsonType::string, true,
        [](const Value& v, ClipReading& r) -> const char* {
            // The display value is usually the content itself; sharing the one copy halves the memory a
            // large history takes.
            if (view(v) == view(*r.content))
                r.clip.displayValue = r.clip.content;
            else
                r.clip.displayValue = ClipText::fromUtf8(QByteArrayView(v.GetString(), qsizetype(v.GetStringLength())));
            return nullptr;
        }},
    {"big", JsonType::boolean, true,
        [](const Value& v, ClipReading& r) -> const char* {
            r.clip.big = v.GetBool();
            return nullptr;
        }},
    {"linkTitle", JsonType::string, false, takeOptionalString<&ClipItem::linkTitle, false>},
    {"linkHost", JsonType::string, false, takeOptionalString<&ClipItem::linkHost, true>},
    {"sourceAppName", JsonType::string, true, takeInterned<&ClipItem::sourceAppName>},
    {"sourceBundleID", JsonType::string, false, takeOptionalString<&ClipItem::sourceBundleID, true>},
    {"date", JsonType::number, true,
        [](const Value& v, ClipReading& r) -> const char* {
            r.clip.date = dateFromReferenceSeconds(v.GetDouble());
            return nullptr;
        }},
    {"meta", JsonType::string, true, takeInterned<&ClipItem::meta>},
    {"tagIDs", JsonType::any, false,
        [](const Value& v, ClipReading& r) -> const char* {
            auto tags = readUuidArray(v);
            if (!tags)
                return "is not an array of UUID strings";
            r.clip.tagIDs = std::move(*tags);
            return nullptr;
        }},
    {"imageFileName", JsonType::string, false, takeOptionalString<&ClipItem::imageFileName, false>},
    {"contentFileName", JsonType::string, false,
        [](const Value& v, ClipReading& r) -> const char* {
            r.textFile = toQString(v);
            const bool plain = r.textFile.size() > 4 && r.textFile.endsWith(QStringLiteral(".txt"))
                && !r.textFile.startsWith(u'.') && !r.textFile.contains(u'/') && !r.textFile.contains(u'\\')
                && !r.textFile.contains(QChar(0));
            return plain ? nullptr : "is not the name of a text file";
        }},
    {"customLabel", JsonType::string, false, takeOptionalString<&ClipItem::customLabel, false>},
    {"recognizedText", JsonType::string, false, takeOptionalString<&ClipItem::recognizedText, false>},
    // An unreadable verdict is dropped; the clip is scored again later.
    {"secret", JsonType::any, false,
        [](const Value& v, ClipReading& r) -> const char* {
            r.clip.secret = readVerdict(v);
            return nullptr;
        }},
};

constexpr std::size_t kClipFieldCount = std::size(clipFields);

constexpr std::array<std::string_view, kClipFieldCount> clipKeys = [] {
    std::array<std::string_view, kClipFieldCount> keys{};
    for (std::size_t k = 0; k < kClipFieldCount; ++k)
        keys[k] = clipFields[k].key;
    return keys;
}();

bool hasType(const Value& v, JsonType type)
{
    switch (type) {
    case JsonType::string:
        return v.IsString();
    case JsonType::boolean:
        return v.IsBool();
    case JsonType::number:
        return v.IsNumber();
    case JsonType::any:
        return true;
    }
    return false;
}

// What the log says of a key whose value is absent or of another type.
const char* typeError(JsonType type, bool required)
{
    switch (type) {
    case JsonType::string:
        return required ? "is missing or not a string" : "is not a string";
    case JsonType::boolean:
        return required ? "is missing or not a Boolean" : "is not a Boolean";
    case JsonType::number:
        return required ? "is missing or not a number" : "is not a number";
    case JsonType::any:
        break;
    }
    return "is missing";
}

// What reading one record of a history whose texts may be kept apart tells besides the clip.
struct TextRead {
    QString file; // the file the clip's text came from
    bool lost = false; // the record names a file that is not there: the clip is left out
};

// Takes the text of a record that keeps it apart from its file; an error when the file is there but
// cannot be read.
std::optional<DecodeError> readKeptText(ClipReading& r, const TextSource& texts, const QString& where, TextRead& read)
{
    const QString path = texts.folder + u'/' + r.textFile;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT) {
        read.lost = true;
        read.file = r.textFile;
        return std::nullopt;
    }
    auto bytes = RegularFile::read(path);
    if (!bytes)
        return DecodeError{
            QStringLiteral("%1: the text file it names could not be read (%2)").arg(where, bytes.error())};
    r.clip.content = ClipText::fromUtf8(*bytes);
    r.clip.displayValue = HistoryTexts::displayValueOf(r.clip.content);
    read.file = r.textFile;
    return std::nullopt;
}

std::expected<ClipItem, DecodeError> readClip(const Value& v, const QString& where, Interner& interner,
    const TextSource* texts = nullptr, TextRead* read = nullptr)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    std::array<const Value*, kClipFieldCount> found{};
    collectMembers(v, clipKeys, found);

    ClipReading reading{ClipItem(), interner, nullptr, {}};
    for (std::size_t k = 0; k < kClipFieldCount; ++k) {
        const ClipField& field = clipFields[k];
        if (!found[k]) {
            if (field.required)
                return fail(where, field.key, typeError(field.type, true));
            continue;
        }
        if (!hasType(*found[k], field.type))
            return fail(where, field.key, typeError(field.type, field.required));
        if (const char* refused = field.take(*found[k], reading))
            return fail(where, field.key, refused);
    }
    if (texts && read && !reading.textFile.isEmpty()) {
        if (auto error = readKeptText(reading, *texts, where, *read))
            return std::unexpected(*error);
    }
    return std::move(reading.clip);
}

std::expected<QList<ClipItem>, DecodeError> readClipArray(const Value& v, const QString& where, Interner& interner)
{
    if (!v.IsArray())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an array")});
    QList<ClipItem> clips;
    clips.reserve(v.Size());
    int index = 0;
    for (const Value& e : v.GetArray()) {
        auto clip = readClip(e, where + QStringLiteral("[%1]").arg(index++), interner);
        if (!clip)
            return std::unexpected(clip.error());
        clips.append(std::move(*clip));
    }
    return clips;
}

std::expected<Folder, DecodeError> readFolder(const Value& v, const QString& where, Interner& interner)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    static constexpr std::array<std::string_view, 5> keys{"id", "name", "colorHex", "items", "itemIDs"};
    std::array<const Value*, 5> s{};
    collectMembers(v, keys, s);
    Folder folder;
    if (!s[0] || !s[0]->IsString())
        return fail(where, keys[0], "is missing or not a string");
    const auto id = uuidFromText(view(*s[0]));
    if (!id)
        return fail(where, keys[0], "is not a UUID");
    folder.id = *id;
    if (!s[1] || !s[1]->IsString())
        return fail(where, keys[1], "is missing or not a string");
    folder.name = toQString(*s[1]);
    if (!s[2] || !s[2]->IsString())
        return fail(where, keys[2], "is missing or not a string");
    folder.colorHex = toQString(*s[2]);
    if (s[3]) {
        auto items = readClipArray(*s[3], where + QStringLiteral(".items"), interner);
        if (!items)
            return std::unexpected(items.error());
        folder.items = std::move(*items);
    }
    if (s[4]) {
        auto ids = readUuidArray(*s[4]);
        if (!ids)
            return fail(where, keys[4], "is not an array of UUID strings");
        folder.legacyItemIDs = std::move(*ids);
    }
    return folder;
}

std::expected<Tag, DecodeError> readTag(const Value& v, const QString& where)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    static constexpr std::array<std::string_view, 3> keys{"id", "name", "colorHex"};
    std::array<const Value*, 3> s{};
    collectMembers(v, keys, s);
    Tag tag;
    for (std::size_t k = 0; k < 3; ++k) {
        if (!s[k] || !s[k]->IsString())
            return fail(where, keys[k], "is missing or not a string");
    }
    const auto id = uuidFromText(view(*s[0]));
    if (!id)
        return fail(where, keys[0], "is not a UUID");
    tag.id = *id;
    tag.name = toQString(*s[1]);
    tag.colorHex = toQString(*s[2]);
    return tag;
}

// Parses in place: the strings of the document point into `bytes`, which must outlive it.
std::expected<rapidjson::Document, DecodeError> parse(QByteArray& bytes)
{
    rapidjson::Document document;
    const rapidjson::ParseResult parsed = StoreJson::parseInPlace(document, bytes);
    if (parsed.Code() == rapidjson::kParseErrorTermination) {
        return std::unexpected(DecodeError{QStringLiteral("nested deeper than %1 levels at offset %2")
                                               .arg(StoreJson::kMaxDepth)
                                               .arg(qulonglong(parsed.Offset()))});
    }
    if (parsed.IsError()) {
        return std::unexpected(DecodeError{QStringLiteral("not valid JSON (error %1 at offset %2)")
                                               .arg(int(parsed.Code()))
                                               .arg(qulonglong(parsed.Offset()))});
    }
    return document;
}

// The last step of reading every clip: an improved command detector re-files clips stored by an
// older one. The detector is pure and costs a few microseconds a clip, the largest part of loading a
// full history, so a large list is checked on all cores.
void rederiveCommandTypes(QList<ClipItem>& clips)
{
    constexpr qsizetype chunk = 512;
    const qsizetype n = clips.size();
    ClipItem* data = clips.data(); // detaches here, on the calling thread
    if (n <= chunk) {
        for (qsizetype i = 0; i < n; ++i)
            deriveCommandType(data[i]);
        return;
    }
    QThreadPool* pool = &workerPool();
    QSemaphore done;
    int tasks = 0;
    for (qsizetype begin = chunk; begin < n; begin += chunk, ++tasks) {
        const qsizetype end = std::min(n, begin + chunk);
        pool->start([data, begin, end, &done] {
            runBelowInterface();
            for (qsizetype i = begin; i < end; ++i)
                deriveCommandType(data[i]);
            done.release();
        });
    }
    for (qsizetype i = 0; i < chunk; ++i)
        deriveCommandType(data[i]);
    done.acquire(tasks);
}

} // namespace

std::expected<QList<ClipItem>, DecodeError> decodeClips(QByteArray bytes, const TextSource* texts)
{
    auto document = parse(bytes);
    if (!document)
        return std::unexpected(document.error());
    const QString where = QStringLiteral("clip");
    if (!document->IsArray())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an array")});
    // A full history: its records are read (UTF-8 to UTF-16, the command check) on all cores, in runs
    // of records each with an interner of its own; the parse tree is only read meanwhile.
    constexpr rapidjson::SizeType chunk = 512;
    const Value& array = *document;
    const rapidjson::SizeType n = array.Size();
    QList<ClipItem> clips(n);
    ClipItem* out = clips.data();
    std::vector<TextRead> reads(texts ? n : 0);
    const auto runs = (n + chunk - 1) / chunk;
    std::vector<std::optional<DecodeError>> errors(runs);
    const auto readRun = [&](rapidjson::SizeType run) {
        Interner interner;
        const rapidjson::SizeType end = std::min(n, (run + 1) * chunk);
        for (rapidjson::SizeType i = run * chunk; i < end; ++i) {
            auto clip = readClip(
                array[i], where + QStringLiteral("[%1]").arg(i), interner, texts, texts ? &reads[i] : nullptr);
            if (!clip) {
                errors[run] = clip.error();
                return;
            }
            deriveCommandType(*clip);
            out[i] = std::move(*clip);
        }
    };
    QSemaphore done;
    for (rapidjson::SizeType run = 1; run < runs; ++run) {
        workerPool().start([&, run] {
            runBelowInterface();
            readRun(run);
            done.release();
        });
    }
    if (runs > 0)
        readRun(0);
    done.acquire(int(runs > 0 ? runs - 1 : 0));
    // The first record that failed fails the file, as reading in order would have found it.
    for (const auto& error : errors)
        if (error)
            return std::unexpected(*error);
    if (texts) {
        QList<ClipItem> kept;
        kept.reserve(clips.size());
        // The files are told by clip id: an id met again (a history edited by hand) gets one of its own
        // here, as the store would give it, so that each clip keeps its own text and file.
        QSet<QUuid> ids;
        ids.reserve(clips.size());
        for (rapidjson::SizeType i = 0; i < n; ++i) {
            if (reads[i].lost) {
                DebugLog::shared().error(QStringLiteral("store"),
                    QStringLiteral("history: the text file %1 of a clip is missing - the clip is left out")
                        .arg(reads[i].file));
                if (texts->missing)
                    texts->missing->append(reads[i].file);
                continue;
            }
            const qsizetype known = ids.size();
            ids.insert(clips[i].id);
            if (ids.size() == known)
                ids.insert(clips[i].id = QUuid::createUuid());
            if (!reads[i].file.isEmpty() && texts->read)
                texts->read->insert(clips[i].id, reads[i].file);
            kept.append(std::move(clips[i]));
        }
        clips = std::move(kept);
    }
    return clips;
}

std::expected<ClipItem, DecodeError> decodeClip(QByteArray bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::unexpected(document.error());
    Interner interner;
    auto clip = readClip(*document, QStringLiteral("clip"), interner);
    if (clip)
        deriveCommandType(*clip);
    return clip;
}

std::expected<QList<Folder>, DecodeError> decodeFolders(QByteArray bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::unexpected(document.error());
    if (!document->IsArray())
        return std::unexpected(DecodeError{QStringLiteral("folders: not an array")});
    Interner interner;
    QList<Folder> folders;
    int index = 0;
    for (const Value& e : document->GetArray()) {
        auto folder = readFolder(e, QStringLiteral("folder[%1]").arg(index++), interner);
        if (!folder)
            return std::unexpected(folder.error());
        rederiveCommandTypes(folder->items);
        folders.append(std::move(*folder));
    }
    return folders;
}

std::expected<QList<Tag>, DecodeError> decodeTags(QByteArray bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::unexpected(document.error());
    if (!document->IsArray())
        return std::unexpected(DecodeError{QStringLiteral("tags: not an array")});
    QList<Tag> tags;
    int index = 0;
    for (const Value& e : document->GetArray()) {
        auto tag = readTag(e, QStringLiteral("tag[%1]").arg(index++));
        if (!tag)
            return std::unexpected(tag.error());
        tags.append(std::move(*tag));
    }
    return tags;
}

std::optional<SecretVerdict> decodeVerdict(QByteArray bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::nullopt;
    return readVerdict(*document);
}

} // namespace gloamer::RecordCodec
