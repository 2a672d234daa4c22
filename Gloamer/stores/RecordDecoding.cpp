#include "stores/RecordCodec.h"
#include "stores/RecordCodecWorkers.h"

#include "rules/CommandDetector.h"
#include "stores/StoreJson.h"

#include <QSemaphore>

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace gloamer::RecordCodec {

namespace {

using Value = rapidjson::Value;

std::string_view view(const Value &v)
{
    return {v.GetString(), v.GetStringLength()};
}

QString toQString(const Value &v)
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
    QString get(const Value &v)
    {
        const std::string_view key = view(v);
        auto it = strings_.find(key);
        if (it != strings_.end())
            return it->second;
        QString s = toQString(v);
        if (strings_.size() < 4096)
            strings_.emplace(key, s);
        return s;
    }

private:
    std::unordered_map<std::string_view, QString> strings_;
};

// Keys of the clip record in the order they are read.
enum ClipKey {
    kId, kContent, kCategory, kRenderType, kLabel, kDisplayValue, kBig, kLinkTitle, kLinkHost,
    kSourceAppName, kSourceBundleID, kDate, kMeta, kTagIDs, kImageFileName, kCustomLabel,
    kRecognizedText, kSecret, kClipKeyCount
};

constexpr std::array<std::string_view, kClipKeyCount> clipKeys{
    "id",           "content", "category",      "renderType",  "label",          "displayValue",
    "big",          "linkTitle", "linkHost",    "sourceAppName", "sourceBundleID", "date",
    "meta",         "tagIDs",  "imageFileName", "customLabel", "recognizedText", "secret"};

template <std::size_t N>
void collectMembers(const Value &object, const std::array<std::string_view, N> &keys,
                    std::array<const Value *, N> &found)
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

std::unexpected<DecodeError> fail(const QString &where, std::string_view key, const char *what)
{
    return std::unexpected(DecodeError{QStringLiteral("%1: \"%2\" %3")
                                           .arg(where, QLatin1StringView(key.data(), qsizetype(key.size())),
                                                QLatin1StringView(what))});
}

std::optional<std::int64_t> integerOf(const Value &v)
{
    if (v.IsInt64())
        return v.GetInt64();
    if (v.IsUint64())
        return std::nullopt;  // beyond a signed 64-bit number
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        if (d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18)
            return std::int64_t(d);
    }
    return std::nullopt;
}

std::optional<SecretVerdict> readVerdict(const Value &v)
{
    if (!v.IsObject())
        return std::nullopt;
    static constexpr std::array<std::string_view, 6> keys{
        SecretVerdictJson::kScore,  SecretVerdictJson::kKind,         SecretVerdictJson::kFromOtherDevice,
        SecretVerdictJson::kChoice, SecretVerdictJson::kModelVersion, SecretVerdictJson::kAssessedLater};
    std::array<const Value *, 6> s{};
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

std::expected<QList<QUuid>, bool> readUuidArray(const Value &v)
{
    if (!v.IsArray())
        return std::unexpected(false);
    QList<QUuid> ids;
    ids.reserve(v.Size());
    for (const Value &e : v.GetArray()) {
        if (!e.IsString())
            return std::unexpected(false);
        const auto id = uuidFromText(view(e));
        if (!id)
            return std::unexpected(false);
        ids.append(*id);
    }
    return ids;
}

std::expected<ClipItem, DecodeError> readClip(const Value &v, const QString &where, Interner &interner)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    std::array<const Value *, kClipKeyCount> s{};
    collectMembers(v, clipKeys, s);

    auto requireString = [&](ClipKey k) -> const Value * {
        return s[k] && s[k]->IsString() ? s[k] : nullptr;
    };
    auto optionalString = [&](ClipKey k, std::optional<QString> &out, bool intern) -> bool {
        if (!s[k])
            return true;
        if (!s[k]->IsString())
            return false;
        out = intern ? interner.get(*s[k]) : toQString(*s[k]);
        return true;
    };

    ClipItem clip;
    const Value *id = requireString(kId);
    if (!id)
        return fail(where, clipKeys[kId], "is missing or not a string");
    const auto uuid = uuidFromText(view(*id));
    if (!uuid)
        return fail(where, clipKeys[kId], "is not a UUID");
    clip.id = *uuid;

    const Value *content = requireString(kContent);
    if (!content)
        return fail(where, clipKeys[kContent], "is missing or not a string");
    clip.content = toQString(*content);

    const Value *category = requireString(kCategory);
    if (!category)
        return fail(where, clipKeys[kCategory], "is missing or not a string");
    const auto cat = clipCategoryFromStoredName(view(*category));
    if (!cat)
        return fail(where, clipKeys[kCategory], "is not a known category");
    clip.category = *cat;

    const Value *renderType = requireString(kRenderType);
    if (!renderType)
        return fail(where, clipKeys[kRenderType], "is missing or not a string");
    const auto render = renderTypeFromStoredName(view(*renderType));
    if (!render)
        return fail(where, clipKeys[kRenderType], "is not a known render type");
    clip.renderType = *render;

    const Value *label = requireString(kLabel);
    if (!label)
        return fail(where, clipKeys[kLabel], "is missing or not a string");
    clip.label = interner.get(*label);

    const Value *displayValue = requireString(kDisplayValue);
    if (!displayValue)
        return fail(where, clipKeys[kDisplayValue], "is missing or not a string");
    // The display value is usually the content itself; sharing the one copy halves the memory a
    // large history takes.
    if (view(*displayValue) == view(*content))
        clip.displayValue = clip.content;
    else
        clip.displayValue = toQString(*displayValue);

    if (!s[kBig] || !s[kBig]->IsBool())
        return fail(where, clipKeys[kBig], "is missing or not a Boolean");
    clip.big = s[kBig]->GetBool();

    if (!optionalString(kLinkTitle, clip.linkTitle, false))
        return fail(where, clipKeys[kLinkTitle], "is not a string");
    if (!optionalString(kLinkHost, clip.linkHost, true))
        return fail(where, clipKeys[kLinkHost], "is not a string");

    const Value *appName = requireString(kSourceAppName);
    if (!appName)
        return fail(where, clipKeys[kSourceAppName], "is missing or not a string");
    clip.sourceAppName = interner.get(*appName);
    if (!optionalString(kSourceBundleID, clip.sourceBundleID, true))
        return fail(where, clipKeys[kSourceBundleID], "is not a string");

    if (!s[kDate] || !s[kDate]->IsNumber())
        return fail(where, clipKeys[kDate], "is missing or not a number");
    clip.date = dateFromReferenceSeconds(s[kDate]->GetDouble());

    const Value *meta = requireString(kMeta);
    if (!meta)
        return fail(where, clipKeys[kMeta], "is missing or not a string");
    clip.meta = interner.get(*meta);

    if (s[kTagIDs]) {
        auto tags = readUuidArray(*s[kTagIDs]);
        if (!tags)
            return fail(where, clipKeys[kTagIDs], "is not an array of UUID strings");
        clip.tagIDs = std::move(*tags);
    }

    if (!optionalString(kImageFileName, clip.imageFileName, false))
        return fail(where, clipKeys[kImageFileName], "is not a string");
    if (!optionalString(kCustomLabel, clip.customLabel, false))
        return fail(where, clipKeys[kCustomLabel], "is not a string");
    if (!optionalString(kRecognizedText, clip.recognizedText, false))
        return fail(where, clipKeys[kRecognizedText], "is not a string");

    if (s[kSecret])
        clip.secret = readVerdict(*s[kSecret]);

    return clip;
}

std::expected<QList<ClipItem>, DecodeError> readClipArray(const Value &v, const QString &where,
                                                         Interner &interner)
{
    if (!v.IsArray())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an array")});
    QList<ClipItem> clips;
    clips.reserve(v.Size());
    int index = 0;
    for (const Value &e : v.GetArray()) {
        auto clip = readClip(e, where + QStringLiteral("[%1]").arg(index++), interner);
        if (!clip)
            return std::unexpected(clip.error());
        clips.append(std::move(*clip));
    }
    return clips;
}

std::expected<Folder, DecodeError> readFolder(const Value &v, const QString &where, Interner &interner)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    static constexpr std::array<std::string_view, 5> keys{"id", "name", "colorHex", "items", "itemIDs"};
    std::array<const Value *, 5> s{};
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

std::expected<Tag, DecodeError> readTag(const Value &v, const QString &where)
{
    if (!v.IsObject())
        return std::unexpected(DecodeError{where + QStringLiteral(": not an object")});
    static constexpr std::array<std::string_view, 3> keys{"id", "name", "colorHex"};
    std::array<const Value *, 3> s{};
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
std::expected<rapidjson::Document, DecodeError> parse(QByteArray &bytes)
{
    rapidjson::Document document;
    if (StoreJson::parseInPlace(document, bytes).IsError()) {
        return std::unexpected(DecodeError{
            QStringLiteral("not valid JSON (error %1 at offset %2)")
                .arg(int(document.GetParseError()))
                .arg(qulonglong(document.GetErrorOffset()))});
    }
    return document;
}

// The last step of reading every clip: an improved command detector re-files clips stored by an
// older one. The detector is pure and costs a few microseconds a clip, the largest part of loading a
// full history, so a large list is checked on all cores.
void rederiveCommandTypes(QList<ClipItem> &clips)
{
    constexpr qsizetype chunk = 512;
    const qsizetype n = clips.size();
    ClipItem *data = clips.data();  // detaches here, on the calling thread
    if (n <= chunk) {
        for (qsizetype i = 0; i < n; ++i)
            deriveCommandType(data[i]);
        return;
    }
    QThreadPool *pool = &workerPool();
    QSemaphore done;
    int tasks = 0;
    for (qsizetype begin = chunk; begin < n; begin += chunk, ++tasks) {
        const qsizetype end = std::min(n, begin + chunk);
        pool->start([data, begin, end, &done] {
            for (qsizetype i = begin; i < end; ++i)
                deriveCommandType(data[i]);
            done.release();
        });
    }
    for (qsizetype i = 0; i < chunk; ++i)
        deriveCommandType(data[i]);
    done.acquire(tasks);
}

}  // namespace

std::expected<QList<ClipItem>, DecodeError> decodeClips(QByteArray bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::unexpected(document.error());
    Interner interner;
    auto clips = readClipArray(*document, QStringLiteral("clip"), interner);
    if (clips)
        rederiveCommandTypes(*clips);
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
    for (const Value &e : document->GetArray()) {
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
    for (const Value &e : document->GetArray()) {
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

}  // namespace gloamer::RecordCodec
