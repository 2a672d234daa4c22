#include "model/ClipItem.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace gloamer {

namespace {

constexpr std::array<std::string_view, 7> categoryNames{
    "links", "keys", "addresses", "numbers", "emails", "commands", "text"};
constexpr std::array<std::string_view, 8> renderTypeNames{
    "text", "link", "key", "number", "address", "email", "image", "command"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, QStringView name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1StringView(names[i].data(), qsizetype(names[i].size())))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <typename Char> std::optional<QUuid> parseUuid(const Char* text, std::size_t size)
{
    if (size != 36)
        return std::nullopt;
    std::array<uchar, 16> bytes{};
    int byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(char16_t(text[i]));
        const int lo = hexValue(char16_t(text[i + 1]));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[byte++] = uchar(hi << 4 | lo);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), 16));
}

} // namespace

ClipRevision ClipRevision::next()
{
    // Numbers start at 1: 0 is the revision of a clip no store has taken in.
    static std::atomic<quint64> last{0};
    return ClipRevision{last.fetch_add(1, std::memory_order_relaxed) + 1};
}

QLatin1StringView storedName(ClipCategory category)
{
    const auto name = categoryNames[std::size_t(category)];
    return QLatin1StringView(name.data(), qsizetype(name.size()));
}

QLatin1StringView storedName(RenderType renderType)
{
    const auto name = renderTypeNames[std::size_t(renderType)];
    return QLatin1StringView(name.data(), qsizetype(name.size()));
}

std::optional<ClipCategory> clipCategoryFromStoredName(QStringView name)
{
    return fromName<ClipCategory>(categoryNames, name);
}

std::optional<ClipCategory> clipCategoryFromStoredName(std::string_view name)
{
    return fromName<ClipCategory>(categoryNames, name);
}

std::optional<RenderType> renderTypeFromStoredName(QStringView name)
{
    return fromName<RenderType>(renderTypeNames, name);
}

std::optional<RenderType> renderTypeFromStoredName(std::string_view name)
{
    return fromName<RenderType>(renderTypeNames, name);
}

SecretTier ClipItem::secretTier() const
{
    if (secret)
        return secret->tier();
    return renderType == RenderType::key ? SecretTier::masked : SecretTier::none;
}

double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceDateUnixMSecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // A hand-edited file may hold any number; one beyond the range of dates (some 285,000 years)
    // is held at its edge instead of overflowing the conversion, so the clip still loads and saves.
    constexpr double limit = 9.0e15;
    const double msecs = std::isnan(seconds) ? 0.0 : std::clamp(seconds * 1000.0, -limit, limit);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecs)) + referenceDateUnixMSecs, Qt::UTC);
}

void uuidChars(const QUuid& id, char (&out)[36])
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[pos++] = '-';
        const auto b = uchar(bytes[i]);
        out[pos++] = digits[b >> 4];
        out[pos++] = digits[b & 0xF];
    }
}

QString uuidText(const QUuid& id)
{
    char out[36];
    uuidChars(id, out);
    return QString::fromLatin1(out, 36);
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    return parseUuid(text.utf16(), std::size_t(text.size()));
}

std::optional<QUuid> uuidFromText(std::string_view text)
{
    return parseUuid(text.data(), text.size());
}

QByteArray clipDragData(const QUuid& clipID)
{
    return uuidText(clipID).toLatin1();
}

std::expected<QUuid, ClipDragError> clipIDFromDragData(const QByteArray& data)
{
    // Invalid UTF-8 turns into U+FFFD, which no UUID contains, so the lenient decode only matters
    // for the error path.
    const QString text = QString::fromUtf8(data);
    if (const auto id = uuidFromText(QStringView(text)))
        return *id;
    return std::unexpected(ClipDragError::invalidValue);
}

} // namespace gloamer
