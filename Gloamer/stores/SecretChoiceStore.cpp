#include "stores/SecretChoiceStore.h"

#include "core/StoreFile.h"
#include "stores/StoreWriter.h"
#include "platform/TextUtil.h"
#include "stores/StoreJson.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace gloamer {

namespace {
const QString label = QStringLiteral("secret choices");

QByteArray encode(const QByteArray &salt, const QList<QString> &notSecret)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("salt");
    const QByteArray base64 = salt.toBase64();
    w.String(base64.constData(), rapidjson::SizeType(base64.size()));
    w.Key("notSecret");
    w.StartArray();
    for (const QString &f : notSecret) {
        const QByteArray utf8 = f.toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    }
    w.EndArray();
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}
}  // namespace

SecretChoiceStore::SecretChoiceStore(QString savePath, StoreWriter &writer, QObject *parent)
    : QObject(parent), savePath_(std::move(savePath)), writer_(writer), salt_(makeSalt())
{
    connect(&writer_, &StoreWriter::saveFailed, this, [this](const QString &path) {
        if (path == savePath_)
            emit saveFailed();
    });
    load();
}

void SecretChoiceStore::reload()
{
    writer_.flush();  // the file must hold the choices before they are read back
    salt_ = makeSalt();
    notSecret_.clear();
    notSecretSet_.clear();
    load();
}

void SecretChoiceStore::load()
{
    const auto bytes = StoreFile::read(savePath_, label);
    if (!bytes)
        return;
    auto contents = decode(*bytes);
    if (!contents) {
        StoreFile::quarantine(savePath_, label);
        return;
    }
    salt_ = contents->salt;
    notSecret_ = std::move(contents->notSecret);
    notSecretSet_ = QSet<QString>(notSecret_.cbegin(), notSecret_.cend());
}

void SecretChoiceStore::save()
{
    writer_.save(savePath_, label,
                 [salt = salt_, list = notSecret_] { return StoreFile::Encoded(encode(salt, list)); });
}

void SecretChoiceStore::markNotSecret(QStringView value)
{
    const QString f = fingerprint(value, salt_);
    if (notSecretSet_.contains(f))
        return;
    notSecret_.append(f);
    notSecretSet_.insert(f);
    if (notSecret_.size() > maxFingerprints) {
        const qsizetype drop = notSecret_.size() - maxFingerprints;
        for (qsizetype i = 0; i < drop; ++i)
            notSecretSet_.remove(notSecret_.at(i));
        notSecret_.remove(0, drop);
        // The list may hold a fingerprint twice (an older file); keep the set true to the list.
        for (const QString &kept : std::as_const(notSecret_))
            notSecretSet_.insert(kept);
    }
    save();
}

void SecretChoiceStore::unmarkNotSecret(QStringView value)
{
    const QString f = fingerprint(value, salt_);
    if (!notSecretSet_.remove(f))
        return;
    notSecret_.removeAll(f);
    save();
}

bool SecretChoiceStore::isMarkedNotSecret(QStringView value) const
{
    return !notSecretSet_.isEmpty() && notSecretSet_.contains(fingerprint(value, salt_));
}

std::optional<SecretChoiceStore::FileContents> SecretChoiceStore::decode(QByteArray bytes)
{
    rapidjson::Document doc;
    if (StoreJson::parseInPlace(doc, bytes).IsError() || !doc.IsObject())
        return std::nullopt;
    const auto salt = doc.FindMember("salt");
    const auto list = doc.FindMember("notSecret");
    if (salt == doc.MemberEnd() || list == doc.MemberEnd() || !salt->value.IsString() || !list->value.IsArray())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(salt->value.GetString(), qsizetype(salt->value.GetStringLength())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    FileContents contents;
    contents.salt = *decoded;
    contents.notSecret.reserve(list->value.Size());
    for (const auto &e : list->value.GetArray()) {
        if (!e.IsString())
            return std::nullopt;
        contents.notSecret.append(QString::fromUtf8(e.GetString(), qsizetype(e.GetStringLength())));
    }
    return contents;
}

QString SecretChoiceStore::fingerprint(QStringView value, const QByteArray &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(TextUtil::trimmedWhitespaceAndNewlines(value).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray SecretChoiceStore::makeSalt()
{
    QByteArray salt(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 8);
    return salt;
}

}  // namespace gloamer
