#include "platform/FileDefaultsDomain.h"

#include "platform/AtomicFileWriter.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

namespace gloamer {

namespace {

// Integers beyond 2^53 do not survive a JSON number; they are kept as decimal strings.
constexpr qint64 exactDoubleLimit = qint64(1) << 53;

QJsonValue encodeValue(const QVariant& value);

QJsonObject tagged(const char* type, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("value"), value}};
}

QJsonObject encodeMap(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), encodeValue(it.value()));
    return object;
}

QJsonValue encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        if (v > -exactDoubleLimit && v < exactDoubleLimit)
            return tagged("int", double(v));
        return tagged("int", QString::number(v));
    }
    case QMetaType::Double: {
        const double v = value.toDouble();
        if (std::isnan(v))
            return tagged("double", QStringLiteral("nan"));
        if (std::isinf(v))
            return tagged("double", v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        return tagged("double", v);
    }
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QStringList:
        return tagged("stringList", QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantMap:
        return tagged("dictionary", encodeMap(value.toMap()));
    default:
        return QJsonValue();
    }
}

std::optional<QVariant> decodeValue(const QJsonValue& json);

std::optional<QVariantMap> decodeMap(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = decodeValue(it.value());
        if (!value)
            return std::nullopt;
        map.insert(it.key(), *value);
    }
    return map;
}

std::optional<QVariant> decodeValue(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue value = object.value(QStringLiteral("value"));
    if (type == "bool" && value.isBool())
        return QVariant(value.toBool());
    if (type == "int") {
        const double number = value.toDouble();
        if (value.isDouble() && number == std::trunc(number) && std::abs(number) < 9.2e18)
            return QVariant(qint64(number));
        bool ok = false;
        const qint64 v = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (type == "double") {
        if (value.isDouble())
            return QVariant(value.toDouble());
        const QString text = value.toString();
        if (text == "nan")
            return QVariant(std::nan(""));
        if (text == "inf")
            return QVariant(HUGE_VAL);
        if (text == "-inf")
            return QVariant(-HUGE_VAL);
        return std::nullopt;
    }
    if (type == "string" && value.isString())
        return QVariant(value.toString());
    if (type == "stringList" && value.isArray()) {
        QStringList list;
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isString())
                return std::nullopt;
            list.append(element.toString());
        }
        return QVariant(list);
    }
    if (type == "data" && value.isString()) {
        auto decoded
            = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (type == "dictionary" && value.isObject()) {
        auto map = decodeMap(value.toObject());
        return map ? std::optional<QVariant>(QVariant(*map)) : std::nullopt;
    }
    return std::nullopt;
}

QString asideName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
    QString candidate = path + ".corrupt-" + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + ".corrupt-" + stamp + u'-' + QString::number(n);
    return candidate;
}

} // namespace

FileDefaultsDomain::FileDefaultsDomain(QString filePath, Mode mode, QObject* parent)
    : DefaultsDomain(parent), m_filePath(std::move(filePath)), m_mode(mode)
{
    m_writable = m_mode == Mode::ReadWrite;
    load();
}

FileDefaultsDomain::~FileDefaultsDomain() = default;

QString FileDefaultsDomain::standardPath(const QString& domain)
{
    // GenericConfigLocation honours XDG_CONFIG_HOME and falls back to ~/.config.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + u'/' + domain + "/defaults.json";
}

QByteArray FileDefaultsDomain::encode(const QVariantMap& values)
{
    const QJsonObject root{{QStringLiteral("format"), 1}, {QStringLiteral("values"), encodeMap(values)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> FileDefaultsDomain::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue values = document.object().value(QStringLiteral("values"));
    if (!values.isObject())
        return std::nullopt;
    return decodeMap(values.toObject());
}

void FileDefaultsDomain::load()
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return;
    std::optional<QVariantMap> decoded;
    // A pipe or device at the path is unreadable like a damaged file, and set aside the same way.
    if (const auto bytes = RegularFile::read(m_filePath))
        decoded = decode(*bytes);
    else
        m_lastError = bytes.error();
    if (decoded) {
        replaceValues(std::move(*decoded));
        return;
    }
    m_healthy = false;
    if (m_lastError.isEmpty())
        m_lastError = QStringLiteral("%1 could not be decoded").arg(info.fileName());
    if (m_mode == Mode::ReadOnly)
        return;
    const QString aside = asideName(m_filePath);
    if (QFile::rename(m_filePath, aside)) {
        m_lastError += QStringLiteral("; set aside as %1").arg(QFileInfo(aside).fileName());
    } else {
        m_writable = false;
        m_lastError += QStringLiteral("; could not be set aside, so changes are not saved");
    }
}

bool FileDefaultsDomain::isHealthy() const
{
    QMutexLocker locker(&m_lock);
    return m_healthy && !m_writeFailed;
}

QString FileDefaultsDomain::lastError() const
{
    QMutexLocker locker(&m_lock);
    return m_lastError;
}

bool FileDefaultsDomain::acceptsChanges() const
{
    QMutexLocker locker(&m_lock);
    return m_writable;
}

std::optional<QString> FileDefaultsDomain::valuesChanged(const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // A folder made in place of the file since it was read would fail this save and every later one;
    // it goes aside whole, as one found at load does.
    if (QFileInfo(m_filePath).isDir())
        QFile::rename(m_filePath, asideName(m_filePath));
    const auto written = AtomicFileWriter::write(m_filePath, encode(values), 0600);
    QMutexLocker locker(&m_lock);
    m_writeFailed = !written;
    if (written)
        return std::nullopt;
    m_lastError = written.error();
    return written.error();
}

} // namespace gloamer
