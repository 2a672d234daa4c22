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

QByteArray encode(const QByteArray& salt, const QList<QString>& notSecret)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("salt");
    const QByteArray base64 = salt.toBase64();
    w.String(base64.constData(), rapidjson::SizeType(base64.size()));
    w.Key("notSecret");
    w.StartArray();
    for (const QString& f : notSecret) {
        const QByteArray utf8 = f.toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    }
    w.EndArray();
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}
} // namespace

SecretChoiceStore::SecretChoiceStore(QString savePath, StoreWriter& writer, QObject* parent)
    : QObject(parent), m_savePath(std::move(savePath)), m_writer(writer), m_salt(makeSalt())
{
    connect(&m_writer, &StoreWriter::saveFailed, this, [this](const QString& path) {
        if (path == m_savePath)
            emit saveFailed();
    });
    load();
}

void SecretChoiceStore::reload()
{
    m_writer.flush(); // the file must hold the choices before they are read back
    m_salt = makeSalt();
    m_notSecret.clear();
    m_notSecretSet.clear();
    load();
}

void SecretChoiceStore::load()
{
    const auto bytes = StoreFile::read(m_savePath, label);
    if (!bytes)
        return;
    auto contents = decode(*bytes);
    if (!contents) {
        StoreFile::quarantine(m_savePath, label);
        return;
    }
    m_salt = contents->salt;
    m_notSecret = std::move(contents->notSecret);
    m_notSecretSet = QSet<QString>(m_notSecret.cbegin(), m_notSecret.cend());
}

void SecretChoiceStore::save()
{
    m_writer.save(
        m_savePath, label, [salt = m_salt, list = m_notSecret] { return StoreFile::Encoded(encode(salt, list)); });
}

void SecretChoiceStore::markNotSecret(QStringView value)
{
    const QString f = fingerprint(value, m_salt);
    if (m_notSecretSet.contains(f))
        return;
    m_notSecret.append(f);
    m_notSecretSet.insert(f);
    if (m_notSecret.size() > maxFingerprints) {
        const qsizetype drop = m_notSecret.size() - maxFingerprints;
        for (qsizetype i = 0; i < drop; ++i)
            m_notSecretSet.remove(m_notSecret.at(i));
        m_notSecret.remove(0, drop);
        // The list may hold a fingerprint twice (an older file); keep the set true to the list.
        for (const QString& kept : std::as_const(m_notSecret))
            m_notSecretSet.insert(kept);
    }
    save();
}

void SecretChoiceStore::unmarkNotSecret(QStringView value)
{
    const QString f = fingerprint(value, m_salt);
    if (!m_notSecretSet.remove(f))
        return;
    m_notSecret.removeAll(f);
    save();
}

bool SecretChoiceStore::isMarkedNotSecret(QStringView value) const
{
    return !m_notSecretSet.isEmpty() && m_notSecretSet.contains(fingerprint(value, m_salt));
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
    auto decoded
        = QByteArray::fromBase64Encoding(QByteArray(salt->value.GetString(), qsizetype(salt->value.GetStringLength())),
            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    FileContents contents;
    contents.salt = *decoded;
    contents.notSecret.reserve(list->value.Size());
    for (const auto& e : list->value.GetArray()) {
        if (!e.IsString())
            return std::nullopt;
        contents.notSecret.append(QString::fromUtf8(e.GetString(), qsizetype(e.GetStringLength())));
    }
    return contents;
}

QString SecretChoiceStore::fingerprint(QStringView value, const QByteArray& salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(TextUtil::trimmedWhitespaceAndNewlines(value).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray SecretChoiceStore::makeSalt()
{
    QByteArray salt(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 8);
    return salt;
}

} // namespace gloamer
