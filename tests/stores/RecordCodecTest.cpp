#include "StoreTestSupport.h"
#include "stores/ClipRecordCache.h"
#include "stores/RecordCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

using namespace gloamer;
using namespace gloamer::test;

namespace {

ClipItem fullClip()
{
    ClipItem c = textClip(QStringLiteral("  https://example.com/a?b=1 \n"));
    c.category = ClipCategory::links;
    c.renderType = RenderType::link;
    c.label = QStringLiteral("Link");
    c.big = true;
    c.linkTitle = QStringLiteral("Example \"title\" \u00e9\U0001F600");
    c.linkHost = QStringLiteral("example.com");
    c.sourceBundleID = QStringLiteral("firefox");
    c.date = QDateTime::fromMSecsSinceEpoch(1735787045123, Qt::UTC);
    c.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
    c.imageFileName = QStringLiteral("X.png");
    c.customLabel = QStringLiteral("mine");
    c.recognizedText = QStringLiteral("line\nbreak\ttab");
    c.secret = verdict(42, SecretChoice::notSecret, 1, true);
    return c;
}

QByteArray encoded(const ClipItem& c)
{
    auto bytes = RecordCodec::encodeClip(c);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(QByteArray());
}

QJsonObject asObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray withValue(const ClipItem& c, const QString& key, const QJsonValue& value)
{
    QJsonObject o = asObject(encoded(c));
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact);
}

TEST(RecordCodec, FullClipRoundTripsWithKeysInTableOrder)
{
    const ClipItem c = fullClip();
    const QByteArray bytes = encoded(c);
    const auto back = RecordCodec::decodeClip(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
    EXPECT_EQ(*back, c);

    const QStringList order{"id", "content", "category", "renderType", "label", "displayValue", "big", "linkTitle",
        "linkHost", "sourceAppName", "sourceBundleID", "date", "meta", "tagIDs", "imageFileName", "customLabel",
        "recognizedText", "secret"};
    qsizetype last = -1;
    for (const QString& key : order) {
        const qsizetype at = bytes.indexOf(QByteArray("\"") + key.toUtf8() + "\":");
        ASSERT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_FALSE(bytes.contains(' ') && bytes.contains("\": ")); // compact
    EXPECT_TRUE(bytes.contains(uuidText(c.id).toUtf8())); // ids upper case
}

TEST(RecordCodec, AbsentOptionalsWriteNoKeyAndEmptyTagsWriteEmptyArray)
{
    const ClipItem c = textClip(QStringLiteral("plain"));
    const QByteArray bytes = encoded(c);
    EXPECT_FALSE(bytes.contains("null"));
    for (const char* key :
        {"linkTitle", "linkHost", "sourceBundleID", "imageFileName", "customLabel", "recognizedText", "secret"})
        EXPECT_FALSE(bytes.contains(key)) << key;
    EXPECT_TRUE(bytes.contains("\"tagIDs\":[]"));
}

TEST(RecordCodec, DateIsSecondsSinceTwoThousandOne)
{
    ClipItem c = textClip(QStringLiteral("x"));
    c.date = QDateTime::fromMSecsSinceEpoch(978307200000LL + 1500, Qt::UTC);
    EXPECT_EQ(asObject(encoded(c)).value("date").toDouble(), 1.5);
}

TEST(RecordCodec, MissingTagIDsReadsAsEmptyAndWritesEmptyArray)
{
    const ClipItem c = textClip(QStringLiteral("no tags"));
    const auto clips = RecordCodec::decodeClips(withValue(c, "tagIDs", QJsonValue::Undefined));
    ASSERT_TRUE(clips.has_value());
    EXPECT_TRUE(clips->first().tagIDs.isEmpty());
    EXPECT_TRUE(encoded(clips->first()).contains("\"tagIDs\":[]"));
}

TEST(RecordCodec, NullReadsAsAnAbsentKey)
{
    const ClipItem c = fullClip();
    // An optional key holding null is none (tags: empty), and the clip writes no null back.
    for (const char* key : {"linkTitle", "linkHost", "sourceBundleID", "tagIDs", "imageFileName", "customLabel",
             "recognizedText", "secret"}) {
        const auto clips = RecordCodec::decodeClips(withValue(c, key, QJsonValue::Null));
        ASSERT_TRUE(clips.has_value()) << key;
        EXPECT_FALSE(asObject(encoded(clips->first())).contains(key) && QString(key) != "tagIDs") << key;
        EXPECT_FALSE(encoded(clips->first()).contains("null")) << key;
    }
    // A required key holding null is missing, which fails the record.
    for (const char* key : {"id", "content", "label", "big", "sourceAppName", "date", "meta"})
        EXPECT_FALSE(RecordCodec::decodeClips(withValue(c, key, QJsonValue::Null)).has_value()) << key;
}

TEST(RecordCodec, UnreadableVerdictIsDroppedAndTheRestReads)
{
    ClipItem c = textClip(QStringLiteral("scored"));
    c.secret = verdict(70);
    QJsonObject secret = asObject(encoded(c)).value("secret").toObject();

    struct Case {
        const char* name;
        QJsonValue value;
    };
    QJsonObject noVersion = secret;
    noVersion.remove("modelVersion");
    QJsonObject badKind = secret;
    badKind.insert("kind", "Token");
    QJsonObject badChoice = secret;
    badChoice.insert("choice", "maybe");
    QJsonObject stringScore = secret;
    stringScore.insert("score", "70");
    const Case cases[] = {{"no modelVersion", noVersion}, {"kind in other case", badKind},
        {"unknown choice", badChoice}, {"score as string", stringScore}, {"not an object", QJsonValue(5)}};
    for (const Case& tc : cases) {
        const auto clips = RecordCodec::decodeClips(withValue(c, "secret", tc.value));
        ASSERT_TRUE(clips.has_value()) << tc.name;
        ClipItem expected = c;
        expected.secret.reset();
        EXPECT_EQ(clips->first(), expected) << tc.name;
    }

    QJsonObject nullChoice = secret;
    nullChoice.insert("choice", QJsonValue::Null);
    const auto clips = RecordCodec::decodeClips(withValue(c, "secret", nullChoice));
    ASSERT_TRUE(clips.has_value());
    EXPECT_EQ(clips->first().secret, c.secret);
}

TEST(RecordCodec, OneBadRecordFailsTheWholeArray)
{
    const ClipItem c = textClip(QStringLiteral("fine"));
    struct Case {
        const char* key;
        QJsonValue value;
    };
    const Case cases[] = {
        {"category", "snippets"},
        {"renderType", "video"},
        {"id", "not-a-uuid"},
        {"id", QJsonValue::Undefined},
        {"big", 1},
        {"date", "2025-01-01"},
        {"tagIDs", QJsonArray{"zz"}},
        {"linkTitle", 3},
        {"content", QJsonValue::Null},
        {"meta", QJsonValue::Undefined},
        {"customLabel", QJsonArray{}},
    };
    for (const Case& tc : cases) {
        QJsonArray array{asObject(encoded(textClip("ok"))), asObject(withValue(c, tc.key, tc.value).mid(1).chopped(1))};
        const auto clips = RecordCodec::decodeClips(QJsonDocument(array).toJson(QJsonDocument::Compact));
        EXPECT_FALSE(clips.has_value()) << tc.key;
    }
    EXPECT_FALSE(RecordCodec::decodeClips("[").has_value());
    EXPECT_FALSE(RecordCodec::decodeClips("{}").has_value());
    EXPECT_FALSE(RecordCodec::decodeClips("[] x").has_value());
}

TEST(RecordCodec, UnknownKeysAreIgnoredAndLowerCaseIdsRead)
{
    const ClipItem c = textClip(QStringLiteral("x"));
    QJsonObject o = asObject(encoded(c));
    o.insert("futureField", QJsonObject{{"a", 1}});
    o.insert("id", uuidText(c.id).toLower());
    const auto clips = RecordCodec::decodeClips(QJsonDocument(QJsonArray{o}).toJson());
    ASSERT_TRUE(clips.has_value());
    EXPECT_EQ(clips->first(), c);
}

TEST(RecordCodec, CommandClassificationIsDerivedAgainOnRead)
{
    struct Case {
        const char* name;
        const char* content;
        ClipCategory category;
        RenderType render;
        const char* label;
        ClipCategory wantCategory;
        RenderType wantRender;
        const char* wantLabel;
    };
    const Case cases[] = {
        {"stale command", "Dear Anna, see you at noon.", ClipCategory::commands, RenderType::command, "Command",
            ClipCategory::text, RenderType::text, "Text"},
        {"text that is a command", "git status", ClipCategory::text, RenderType::text, "Note", ClipCategory::commands,
            RenderType::command, "Command"},
        {"other label kept", "Dear Anna, see you at noon.", ClipCategory::text, RenderType::command, "Snippet",
            ClipCategory::text, RenderType::text, "Snippet"},
        {"links untouched", "git status", ClipCategory::links, RenderType::link, "Link", ClipCategory::links,
            RenderType::link, "Link"},
        {"keys untouched", "git status", ClipCategory::keys, RenderType::command, "Command", ClipCategory::keys,
            RenderType::command, "Command"},
    };
    for (const Case& tc : cases) {
        ClipItem c = textClip(QString::fromUtf8(tc.content));
        c.category = tc.category;
        c.renderType = tc.render;
        c.label = QString::fromUtf8(tc.label);
        const auto back = RecordCodec::decodeClip(encoded(c));
        ASSERT_TRUE(back.has_value()) << tc.name;
        EXPECT_EQ(back->category, tc.wantCategory) << tc.name;
        EXPECT_EQ(back->renderType, tc.wantRender) << tc.name;
        EXPECT_EQ(back->label, QString::fromUtf8(tc.wantLabel)) << tc.name;
    }
}

TEST(RecordCodec, LoneSurrogateIsWrittenAsReplacementInsteadOfFailingTheFile)
{
    const QChar high(0xD800), low(0xDC00), replacement(QChar::ReplacementCharacter);
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const struct Case {
        QString text;
        QString readBack;
    } cases[] = {
        {QString(high) + "x", QString(replacement) + "x"},
        {"x" + QString(high), "x" + QString(replacement)}, // at the very end of the text
        {QString(low) + "x", QString(replacement) + "x"},
        {QString(high) + QString(high) + "z", QString(replacement) + QString(replacement) + "z"},
        {QString(low) + pair + QString(high), QString(replacement) + pair + QString(replacement)},
        {"abcdefg" + QString(high) + "hijklmnop", "abcdefg" + QString(replacement) + "hijklmnop"},
    };
    QList<ClipItem> clips;
    for (const Case& c : cases)
        clips.append(textClip(c.text));
    const auto bytes = RecordCodec::encodeClips(clips);
    ASSERT_TRUE(bytes.has_value());
    const auto back = RecordCodec::decodeClips(*bytes);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(back->at(qsizetype(i)).content, cases[i].readBack) << i;
}

TEST(RecordCodec, TextIsWrittenAsTheJsonWriterWritesItsUtf8)
{
    // Every character that is escaped or takes more than one byte, at each place in and around the
    // blocks the plain text is copied in (eight characters of UTF-16 text, sixteen of Latin-1 text),
    // written as RapidJSON writes the text's UTF-8: the bytes of the file stay those earlier builds
    // wrote, whichever form a text is held in.
    const QString specials = QStringLiteral("\"\\/\u0001\b\t\n\u000b\f\r\u001b\u001f\u007f\u0080\u00a0\u00b5\u00e9"
                                            "\u00ff\u07ff\u0800\u20ac\ufeff\uffff")
        + QString::fromUcs4(U"\U0001F600\U0010FFFF");
    QList<QString> texts;
    for (qsizetype i = 0; i < specials.size(); ++i) {
        const qsizetype width = specials[i].isHighSurrogate() ? 2 : 1;
        const QString special = specials.mid(i, width);
        i += width - 1;
        for (int at = 0; at < 34; ++at)
            texts.append(QString(at, u'a') + special + QString(36, u'b'));
        texts.append(special.repeated(9));
        texts.append(special.repeated(40));
    }
    texts.append(QString());
    for (const QString& text : texts) {
        rapidjson::StringBuffer reference;
        rapidjson::Writer<rapidjson::StringBuffer> writer(reference);
        const QByteArray utf8 = text.toUtf8();
        writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
        const QByteArray expected = "\"content\":" + QByteArray(reference.GetString()) + ",\"category\"";
        EXPECT_TRUE(encoded(textClip(text)).contains(expected)) << qPrintable(text);
    }
}

TEST(RecordCodec, ControlCharactersAreWrittenEscapedAndReadRawOrEscaped)
{
    // Terminal output carries ESC and other control characters. The string scans work on 16-byte
    // blocks, so each one is placed at every offset such a block can start from.
    QList<ClipItem> clips;
    for (char16_t control = 0x01; control < 0x20; ++control) {
        for (int at = 0; at < 48; ++at) {
            QString text(64, u'a');
            text[at] = QChar(control);
            clips.append(textClip(text));
        }
    }
    const auto bytes = RecordCodec::encodeClips(clips);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(std::all_of(bytes->cbegin(), bytes->cend(), [](char b) { return uchar(b) >= 0x20; }));

    // The same file as an earlier build could write it, the characters raw, reads the same.
    QByteArray raw = *bytes;
    for (const auto& [escaped, control] :
        {std::pair{"\\b", '\b'}, {"\\t", '\t'}, {"\\n", '\n'}, {"\\f", '\f'}, {"\\r", '\r'}})
        raw.replace(escaped, QByteArray(1, control));
    for (char control = 0x01; control < 0x20; ++control)
        raw.replace("\\u00" + QByteArray::number(control, 16).rightJustified(2, '0').toUpper(), QByteArray(1, control));
    ASSERT_FALSE(raw.contains("\\"));

    for (const QByteArray& file : {*bytes, raw}) {
        const auto back = RecordCodec::decodeClips(file);
        ASSERT_TRUE(back.has_value()) << qPrintable(back.error().message);
        ASSERT_EQ(back->size(), clips.size());
        for (qsizetype i = 0; i < clips.size(); ++i)
            EXPECT_EQ(back->at(i).content, clips[i].content) << i;
    }
}

TEST(RecordCodec, VerdictJsonFormLeavesOutAbsentChoice)
{
    SecretVerdict v = verdict(95);
    v.fromOtherDevice = true;
    auto bytes = RecordCodec::encodeVerdict(v);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes,
        QByteArray(R"({"score":95,"kind":"token","fromOtherDevice":true,"modelVersion":1,"assessedLater":false})"));
    EXPECT_EQ(RecordCodec::decodeVerdict(*bytes), v);
    v.choice = SecretChoice::secret;
    EXPECT_TRUE(RecordCodec::encodeVerdict(v)->contains(R"("fromOtherDevice":true,"choice":"secret","modelVersion")"));
    EXPECT_FALSE(RecordCodec::decodeVerdict(R"({"score":1,"kind":"none","fromOtherDevice":false,"modelVersion":1})"));
}

TEST(RecordCodec, FolderRecords)
{
    Folder f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Work");
    f.colorHex = QStringLiteral("5e9eff");
    f.items = {fullClip()};
    auto bytes = RecordCodec::encodeFolders({f});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(bytes->contains("itemIDs"));
    auto back = RecordCodec::decodeFolders(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first(), f);

    // Neither items nor ids: an empty folder, written back with "items":[] and no ids.
    const QString id = uuidText(f.id);
    back = RecordCodec::decodeFolders(
        QStringLiteral(R"([{"id":"%1","name":"A","colorHex":"fff000"}])").arg(id).toUtf8());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->first().items.isEmpty());
    EXPECT_EQ(*RecordCodec::encodeFolders(*back),
        QStringLiteral(R"([{"id":"%1","name":"A","colorHex":"fff000","items":[]}])").arg(id).toUtf8());

    // Older form: ids only. They are kept on disk while unresolved, so the conversion can retry.
    const QString legacy = uuidText(QUuid::createUuid());
    back = RecordCodec::decodeFolders(
        QStringLiteral(R"([{"id":"%1","name":"A","colorHex":"fff000","itemIDs":["%2"],"x":1}])")
            .arg(id, legacy)
            .toUtf8());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first().legacyItemIDs, QList<QUuid>{*uuidFromText(QStringView(legacy))});
    EXPECT_TRUE(RecordCodec::encodeFolders(*back)->contains(legacy.toUtf8()));

    // A bad clip inside a folder fails the whole file.
    EXPECT_FALSE(RecordCodec::decodeFolders(
        QStringLiteral(R"([{"id":"%1","name":"A","colorHex":"f","items":[{"id":"%1"}]}])").arg(id).toUtf8())
                     .has_value());
    EXPECT_FALSE(
        RecordCodec::decodeFolders(QStringLiteral(R"([{"id":"%1","name":"A"}])").arg(id).toUtf8()).has_value());
}

TEST(RecordCodec, TagRecords)
{
    const Tag t{QUuid::createUuid(), QStringLiteral("urgent"), QStringLiteral("ff0000")};
    const auto bytes = RecordCodec::encodeTags({t});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(
        *bytes, QStringLiteral(R"([{"id":"%1","name":"urgent","colorHex":"ff0000"}])").arg(uuidText(t.id)).toUtf8());
    EXPECT_EQ(RecordCodec::decodeTags(*bytes)->first(), t);
    EXPECT_FALSE(RecordCodec::decodeTags(QStringLiteral(R"([{"id":"%1","name":"a"}])").arg(uuidText(t.id)).toUtf8())
                     .has_value());
}

} // namespace

namespace {

// Collects what a save hands over, piece by piece; refuses more once `limit` bytes came.
class PieceOutput : public StoreFile::Output {
public:
    explicit PieceOutput(qsizetype limit = -1) : m_limit(limit) { }
    bool append(QByteArrayView bytes) override
    {
        if (m_limit >= 0 && bytes_.size() >= m_limit)
            return false;
        bytes_.append(bytes);
        largest = std::max(largest, bytes.size());
        ++pieces;
        return true;
    }
    QByteArray bytes_;
    qsizetype largest = 0;
    int pieces = 0;

private:
    qsizetype m_limit;
};

} // namespace

// The history array written piece by piece is the records joined by commas, whatever the slicing:
// long histories, a record larger than a piece, clips left out, and none written at all.
TEST(RecordCodec, AHistoryWrittenInPiecesIsItsRecordsJoinedByCommas)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 3000; ++i) {
        ClipItem c = textClip(QStringLiteral("copy %1 ").arg(i) + QStringLiteral("\u00e9t\u00e9 ").repeated(i % 90));
        if (i == 1500)
            c.content = QStringLiteral("a very long copy ").repeated(40000); // ~680 kB, a piece of its own
        clips.append(c);
    }
    struct Case {
        const char* name;
        std::function<bool(const ClipItem&)> include;
    };
    const Case cases[] = {
        {"every clip", {}},
        {"every third clip", [](const ClipItem& c) { return c.content.size() % 3 == 0; }},
        {"none", [](const ClipItem&) { return false; }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        QList<QByteArray> records;
        for (const ClipItem& c : std::as_const(clips))
            if (!tc.include || tc.include(c))
                records.append(encoded(c));
        PieceOutput output;
        ASSERT_TRUE(RecordCodec::writeClips(clips, tc.include, output).has_value());
        EXPECT_EQ(output.bytes_, '[' + records.join(',') + ']');
        EXPECT_EQ(RecordCodec::encodeClips(clips, tc.include).value_or(QByteArray()), output.bytes_);
    }
    PieceOutput output;
    ASSERT_TRUE(RecordCodec::writeClips(clips, {}, output).has_value());
    EXPECT_GT(output.pieces, 10);
    EXPECT_LT(output.largest, 1024 * 1024); // no piece near the whole history's size
}

// Passes a save on to the store file's own output, counting the bytes encoded and the bytes copied
// from the file written before.
class CountingOutput : public StoreFile::Output {
public:
    explicit CountingOutput(StoreFile::Output& inner) : m_inner(inner) { }
    bool append(QByteArrayView bytes) override
    {
        encoded += bytes.size();
        return m_inner.append(bytes);
    }
    bool appendRange(int from, qint64 offset, qint64 length) override
    {
        copied += length;
        return m_inner.appendRange(from, offset, length);
    }
    void keepWritten(std::function<void(FileHandle)> kept) override { m_inner.keepWritten(std::move(kept)); }

    qint64 encoded = 0;
    qint64 copied = 0;

private:
    StoreFile::Output& m_inner;
};

// A clip as a store holds it once it took it in or changed it.
ClipItem revised(ClipItem clip)
{
    clip.revision = ClipRevision::next();
    return clip;
}

// A save with the cache of the file written before encodes the records of new and changed clips only
// and copies the rest; a file changed by someone else since is not copied from.
TEST(RecordCodec, ASaveWithItsCacheEncodesOnlyTheChangedRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ClipRecordCache cache;
    QList<ClipItem> clips;
    for (int i = 0; i < 2000; ++i)
        clips.append(revised(textClip(QStringLiteral("copy %1 \u00e9t\u00e9 ").arg(i).repeated(1 + i % 9))));
    const auto save = [&](qint64* encodedBytes, qint64* copiedBytes) {
        const auto saved = StoreFile::replace(
            [&](StoreFile::Output& output) {
                CountingOutput counting(output);
                auto written = RecordCodec::writeClips(clips, {}, counting, &cache);
                *encodedBytes = counting.encoded;
                *copiedBytes = counting.copied;
                return written;
            },
            path);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(readAll(path), RecordCodec::encodeClips(clips).value());
    };
    qint64 encodedBytes = 0, copiedBytes = 0;
    save(&encodedBytes, &copiedBytes);
    EXPECT_EQ(copiedBytes, 0);
    EXPECT_EQ(cache.size(), clips.size());

    clips.prepend(revised(textClip(QStringLiteral("the newest"))));
    clips.removeLast();
    clips[1000].customLabel = QStringLiteral("titled");
    clips[1000] = revised(clips[1000]);
    save(&encodedBytes, &copiedBytes);
    EXPECT_LT(encodedBytes, encoded(clips[0]).size() + encoded(clips[1000]).size() + 8);
    EXPECT_GT(copiedBytes, readAll(path).size() * 9 / 10);
    EXPECT_EQ(cache.size(), clips.size());

    QByteArray file = readAll(path);
    file.replace("copy 5 ", "copy 6 ");
    ASSERT_TRUE(writeAll(path, file)); // in place, under the cache's handle
    clips.move(0, 1);
    save(&encodedBytes, &copiedBytes);
    EXPECT_EQ(copiedBytes, 0);
}

// The cache tells a record it can copy by the revision of the clip it was written for, never by the
// clip's data: a clip of another revision is encoded again even when it holds the same data (and
// compares equal), and a clip no store numbered is always encoded.
TEST(RecordCodec, ACachedRecordIsCopiedOnlyForItsClipsRevision)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    QList<ClipItem> clips;
    for (int i = 0; i < 50; ++i)
        clips.append(revised(textClip(QStringLiteral("clip %1 ").arg(i).repeated(20))));
    struct Case {
        const char* name;
        std::function<void(ClipItem&)> change;
        bool sameData;
        bool copied;
    };
    const Case cases[] = {
        {"untouched", [](ClipItem&) {}, true, true},
        {"the same data under a new revision", [](ClipItem& c) { c = revised(c); }, true, false},
        {"changed under a new revision",
            [](ClipItem& c) {
                c.label = QStringLiteral("new");
                c = revised(c);
            },
            false, false},
        {"numbered by no store", [](ClipItem& c) { c.revision = {}; }, true, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClipRecordCache cache;
        const auto save = [&](const QList<ClipItem>& history) {
            qint64 encodedBytes = 0;
            const auto saved = StoreFile::replace(
                [&](StoreFile::Output& output) {
                    CountingOutput counting(output);
                    auto written = RecordCodec::writeClips(history, {}, counting, &cache);
                    encodedBytes = counting.encoded;
                    return written;
                },
                path);
            EXPECT_TRUE(saved.has_value());
            EXPECT_EQ(readAll(path), RecordCodec::encodeClips(history).value());
            return encodedBytes;
        };
        save(clips);
        QList<ClipItem> next = clips;
        tc.change(next[25]);
        EXPECT_EQ(next[25] == clips[25], tc.sameData);
        const qint64 encodedBytes = save(next);
        const qint64 record = encoded(next[25]).size();
        if (tc.copied)
            EXPECT_LT(encodedBytes, 8);
        else
            EXPECT_GE(encodedBytes, record);
        EXPECT_LT(encodedBytes, record + 8); // the one record at most: its neighbours are copied
    }
}

// A clip of many megabytes reaches the file as it is encoded, in pieces of a few hundred kilobytes,
// never as one record held whole; its record is the one encodeClip gives, reads back as the clip, and
// is copied by the next save like any other. Latin-1 and UTF-16 texts, pairs of surrogates and
// escaped characters all along the text, and a display value that is not the content.
TEST(RecordCodec, AClipOfManyMegabytesReachesTheOutputAsItIsEncoded)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"Latin-1", QStringLiteral("caf\u00e9 \"quoted\"\tand\\ 0123456789abcdefghijklm\n").repeated(150000)},
        {"UTF-16",
            QStringLiteral("\U0001F600 \u00e9t\u00e9 \u4e2d\u6587 \"x\"\r\n abcdefghijklmnop\u0001 ").repeated(120000)},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        QList<ClipItem> clips{revised(textClip(QStringLiteral("before"))),
            revised(textClip(QStringLiteral("  ") + tc.text)), revised(textClip(QStringLiteral("after")))};
        ASSERT_FALSE(clips[1].displayValue.sharesBufferWith(clips[1].content));
        const QByteArray record = encoded(clips[1]);
        ASSERT_GT(record.size(), 8 * 1024 * 1024);

        PieceOutput output;
        ASSERT_TRUE(RecordCodec::writeClips(clips, {}, output).has_value());
        EXPECT_EQ(output.bytes_, '[' + encoded(clips[0]) + ',' + record + ',' + encoded(clips[2]) + ']');
        EXPECT_LT(output.largest, 1024 * 1024);
        const auto read = RecordCodec::decodeClips(output.bytes_);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 3);
        EXPECT_EQ(read->at(1).content, clips[1].content);
        EXPECT_EQ(read->at(1).displayValue, clips[1].displayValue);

        ClipRecordCache cache;
        qint64 copiedBytes = 0;
        for (int save = 0; save < 2; ++save) {
            if (save == 1)
                clips.prepend(revised(textClip(QStringLiteral("the newest"))));
            const auto saved = StoreFile::replace(
                [&](StoreFile::Output& file) {
                    CountingOutput counting(file);
                    auto written = RecordCodec::writeClips(clips, {}, counting, &cache);
                    copiedBytes = counting.copied;
                    return written;
                },
                path);
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(readAll(path), RecordCodec::encodeClips(clips).value());
        }
        EXPECT_GE(copiedBytes, record.size());
    }
}

TEST(RecordCodec, WritingStopsAtTheFirstRefusedPiece)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 2000; ++i)
        clips.append(textClip(QStringLiteral("copy %1 ").arg(i).repeated(40)));
    PieceOutput refusing(300 * 1024);
    ASSERT_TRUE(RecordCodec::writeClips(clips, {}, refusing).has_value()); // the output tells its own failure
    EXPECT_LT(refusing.bytes_.size(), 1024 * 1024);
}

// A long history is read on several threads: it comes back in order, and the first bad record (not
// merely a bad one) is the one named, as reading in order finds it.
TEST(RecordCodec, ALongHistoryReadsInOrderAndNamesItsFirstBadRecord)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 3000; ++i)
        clips.append(textClip(i % 7 ? QStringLiteral("copy %1").arg(i) : QStringLiteral("git status %1").arg(i)));
    const QByteArray bytes = *RecordCodec::encodeClips(clips);
    const auto read = RecordCodec::decodeClips(bytes);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), clips.size());
    for (qsizetype i = 0; i < clips.size(); ++i) {
        EXPECT_EQ(read->at(i).content, clips.at(i).content);
        EXPECT_EQ(read->at(i).renderType, RecordCodec::decodeClip(encoded(clips.at(i)))->renderType);
    }

    QByteArray broken = bytes;
    for (const int bad : {1700, 2900}) // in runs that different threads read
        broken.replace(QByteArray("\"copy ") + QByteArray::number(bad) + '"', "1");
    const auto failed = RecordCodec::decodeClips(broken);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().message.startsWith(QStringLiteral("clip[1700]")))
        << failed.error().message.toStdString();
}
