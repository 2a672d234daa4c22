#include "suggestions/LearnedValueCodec.h"

#include "model/ClipItem.h"
#include "suggestions/LearnedValues.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace gloamer::LearnedValueCodec {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using Value = rapidjson::Value;

void writeString(JsonWriter& w, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

bool writeDate(JsonWriter& w, const QDateTime& date)
{
    const double seconds = referenceSeconds(date);
    return std::isfinite(seconds) && w.Double(seconds);
}

bool writeSuggestion(JsonWriter& w, const FieldSuggestion& s)
{
    bool ok = w.StartObject();
    w.Key("value");
    writeString(w, s.value);
    w.Key("count");
    w.Int64(s.count);
    w.Key("lastUsed");
    ok &= writeDate(w, s.lastUsed);
    if (s.typedOnly) {
        w.Key("typedOnly");
        w.Bool(*s.typedOnly);
    }
    return ok && w.EndObject();
}

bool writeRoleValue(JsonWriter& w, const RoleValue& r)
{
    bool ok = w.StartObject();
    w.Key("value");
    writeString(w, r.value);
    w.Key("count");
    w.Int64(r.count);
    w.Key("lastUsed");
    ok &= writeDate(w, r.lastUsed);
    w.Key("promotingSignatures");
    w.StartArray();
    for (const QString& digest : r.promotingSignatures)
        writeString(w, digest);
    w.EndArray();
    if (r.typedOnly) {
        w.Key("typedOnly");
        w.Bool(*r.typedOnly);
    }
    return ok && w.EndObject();
}

StoreFile::Encoded finish(const rapidjson::StringBuffer& buffer, bool ok)
{
    if (!ok)
        return std::unexpected(QStringLiteral("a value could not be encoded (a date that is not a finite number)"));
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QString stringOf(const Value& v)
{
    return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
}

const Value* member(const Value& object, const char* key)
{
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// The fields both record kinds share; nothing when one is missing or mistyped.
template <typename Entry> bool readCommon(const Value& v, Entry& entry)
{
    if (!v.IsObject())
        return false;
    const Value* value = member(v, "value");
    const Value* count = member(v, "count");
    const Value* lastUsed = member(v, "lastUsed");
    if (!value || !value->IsString() || !count || !count->IsInt64() || !lastUsed || !lastUsed->IsNumber())
        return false;
    entry.value = stringOf(*value);
    entry.count = LearnedValues::clampedCount(count->GetInt64());
    entry.lastUsed = dateFromReferenceSeconds(lastUsed->GetDouble());
    if (const Value* typed = member(v, "typedOnly")) {
        if (!typed->IsBool())
            return false;
        entry.typedOnly = typed->GetBool();
    }
    return true;
}

std::optional<FieldSuggestion> readSuggestion(const Value& v)
{
    FieldSuggestion s;
    if (!readCommon(v, s))
        return std::nullopt;
    return s;
}

std::optional<RoleValue> readRoleValue(const Value& v)
{
    RoleValue r;
    if (!readCommon(v, r))
        return std::nullopt;
    const Value* digests = member(v, "promotingSignatures");
    if (!digests || !digests->IsArray())
        return std::nullopt;
    for (const Value& digest : digests->GetArray()) {
        if (!digest.IsString())
            return std::nullopt;
        r.promotingSignatures << stringOf(digest);
    }
    return r;
}

// Each member a list of records, or (with `single`) one record that becomes a list of one.
std::optional<QHash<QString, QList<FieldSuggestion>>> readEntries(const Value& object, bool single)
{
    if (!object.IsObject())
        return std::nullopt;
    QHash<QString, QList<FieldSuggestion>> entries;
    for (const auto& m : object.GetObject()) {
        QList<FieldSuggestion> list;
        if (single) {
            auto s = readSuggestion(m.value);
            if (!s)
                return std::nullopt;
            list << *s;
        } else {
            if (!m.value.IsArray())
                return std::nullopt;
            for (const Value& e : m.value.GetArray()) {
                auto s = readSuggestion(e);
                if (!s)
                    return std::nullopt;
                list << *s;
            }
        }
        entries.insert(stringOf(m.name), std::move(list));
    }
    return entries;
}

std::expected<rapidjson::Document, DecodeError> parse(const QByteArray& bytes)
{
    rapidjson::Document doc;
    doc.Parse(bytes.constData(), std::size_t(bytes.size()));
    if (doc.HasParseError())
        return std::unexpected(DecodeError{QStringLiteral("not JSON")});
    return doc;
}

} // namespace

StoreFile::Encoded encodeSuggestions(
    const QHash<QString, QList<FieldSuggestion>>& entries, const QSet<QString>& blockedSignatures)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    bool ok = w.StartObject();
    w.Key("entries");
    w.StartObject();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        w.Key(key.constData(), rapidjson::SizeType(key.size()));
        w.StartArray();
        for (const FieldSuggestion& s : it.value())
            ok &= writeSuggestion(w, s);
        w.EndArray();
    }
    w.EndObject();
    w.Key("blockedSignatures");
    w.StartArray();
    for (const QString& signature : blockedSignatures)
        writeString(w, signature);
    w.EndArray();
    ok &= w.EndObject();
    return finish(buffer, ok);
}

std::expected<SuggestionsFile, DecodeError> decodeSuggestions(const QByteArray& bytes)
{
    auto doc = parse(bytes);
    if (!doc)
        return std::unexpected(doc.error());
    if (!doc->IsObject())
        return std::unexpected(DecodeError{QStringLiteral("the top level is not an object")});

    if (const Value* entries = member(*doc, "entries")) {
        auto lists = readEntries(*entries, false);
        if (!lists)
            lists = readEntries(*entries, true);
        if (lists) {
            SuggestionsFile file{std::move(*lists), {}};
            const Value* blocked = member(*doc, "blockedSignatures");
            if (blocked && blocked->IsArray()) {
                QSet<QString> set;
                bool allStrings = true;
                for (const Value& s : blocked->GetArray()) {
                    if (!s.IsString()) {
                        allStrings = false;
                        break;
                    }
                    set.insert(stringOf(s));
                }
                if (allStrings)
                    file.blockedSignatures = std::move(set);
            }
            return file;
        }
    }
    if (auto oldest = readEntries(*doc, true))
        return SuggestionsFile{std::move(*oldest), {}};
    return std::unexpected(DecodeError{QStringLiteral("entries are in no known form")});
}

StoreFile::Encoded encodeRoles(const QHash<SemanticRole, QList<RoleValue>>& roles)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    bool ok = w.StartObject();
    w.Key("version");
    w.Int64(kRolesVersion);
    w.Key("roles");
    w.StartObject();
    for (SemanticRole role : allSemanticRoles) {
        const auto it = roles.constFind(role);
        if (it == roles.cend())
            continue;
        const QLatin1StringView name = storedName(role);
        w.Key(name.data(), rapidjson::SizeType(name.size()));
        w.StartArray();
        for (const RoleValue& r : *it)
            ok &= writeRoleValue(w, r);
        w.EndArray();
    }
    w.EndObject();
    ok &= w.EndObject();
    return finish(buffer, ok);
}

std::expected<RolesFile, DecodeError> decodeRoles(const QByteArray& bytes)
{
    auto doc = parse(bytes);
    if (!doc)
        return std::unexpected(doc.error());
    if (!doc->IsObject())
        return std::unexpected(DecodeError{QStringLiteral("the top level is not an object")});
    const Value* version = member(*doc, "version");
    if (!version || !version->IsInt64())
        return std::unexpected(DecodeError{QStringLiteral("\"version\" is missing or not an integer")});
    const Value* roles = member(*doc, "roles");
    if (!roles || !roles->IsObject())
        return std::unexpected(DecodeError{QStringLiteral("\"roles\" is missing or not an object")});
    RolesFile file;
    file.version = version->GetInt64();
    for (const auto& m : roles->GetObject()) {
        const QString name = stringOf(m.name);
        if (!m.value.IsArray())
            return std::unexpected(DecodeError{QStringLiteral("a role's values are not an array")});
        QList<RoleValue> list;
        int index = 0;
        for (const Value& e : m.value.GetArray()) {
            auto r = readRoleValue(e);
            if (!r)
                return std::unexpected(DecodeError{QStringLiteral("role value %1 is incomplete").arg(index)});
            list << *r;
            ++index;
        }
        file.roles.append({name, std::move(list)});
    }
    return file;
}

} // namespace gloamer::LearnedValueCodec
