#pragma once

#include "model/ClipText.h"
#include "model/SecretVerdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <expected>
#include <optional>
#include <string_view>

namespace gloamer {

// The group a clip is filed under. The stored name is what a history record holds.
enum class ClipCategory { links, keys, addresses, numbers, emails, commands, text };

inline constexpr std::array<ClipCategory, 7> allClipCategories{ClipCategory::links, ClipCategory::keys,
    ClipCategory::addresses, ClipCategory::numbers, ClipCategory::emails, ClipCategory::commands, ClipCategory::text};

// How a clip is drawn on its card.
enum class RenderType { text, link, key, number, address, email, image, command };

inline constexpr std::array<RenderType, 8> allRenderTypes{RenderType::text, RenderType::link, RenderType::key,
    RenderType::number, RenderType::address, RenderType::email, RenderType::image, RenderType::command};

QLatin1StringView storedName(ClipCategory category);
QLatin1StringView storedName(RenderType renderType);
// Exact, case-sensitive match of a stored name; anything else is not a value.
std::optional<ClipCategory> clipCategoryFromStoredName(QStringView name);
std::optional<ClipCategory> clipCategoryFromStoredName(std::string_view name);
std::optional<RenderType> renderTypeFromStoredName(QStringView name);
std::optional<RenderType> renderTypeFromStoredName(std::string_view name);

// Tells one value of a clip from another while the program runs, so the history writer can tell a
// record it wrote before from a changed clip by one number instead of a kept copy of every clip. The
// store gives each clip value it takes in or changes a number no other value had (`next`). Never
// stored; it plays no part in equality, as two clips holding the same data are equal whatever their
// history.
struct ClipRevision {
    quint64 value = 0;

    static ClipRevision next();
    bool operator==(const ClipRevision&) const { return true; }
};

// One entry of the clipboard history. Field order is the order of the record's keys; `revision`
// comes last and is no key.
struct ClipItem {
    QUuid id;
    ClipText content; // exactly as copied; for an image clip the fingerprint of its PNG bytes
    ClipCategory category = ClipCategory::text;
    RenderType renderType = RenderType::text;
    QString label;
    ClipText displayValue; // usually the content's own buffer
    bool big = false;
    std::optional<QString> linkTitle;
    std::optional<QString> linkHost;
    QString sourceAppName;
    std::optional<QString> sourceBundleID;
    QDateTime date; // UTC
    QString meta;
    QList<QUuid> tagIDs;
    std::optional<QString> imageFileName;
    std::optional<QString> customLabel;
    std::optional<QString> recognizedText;
    std::optional<SecretVerdict> secret;
    ClipRevision revision;

    // How strongly the clip is treated as secret: the user's choice first, then the score, and a
    // key-looking clip that was never scored counts as masked.
    SecretTier secretTier() const;

    bool operator==(const ClipItem&) const = default;
};

// Dates in store files are seconds since 2001-01-01 00:00:00 UTC, the fraction kept (to the
// millisecond, which is what QDateTime holds).
inline constexpr qint64 referenceDateUnixMSecs = 978307200000LL;
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// The canonical 36-character upper-case form every stored id uses (QUuid prints lower case).
QString uuidText(const QUuid& id);
// The same 36 characters written to `out` (no terminator), for writers that avoid an allocation.
void uuidChars(const QUuid& id, char (&out)[36]);
// Parses the 36-character form in either case (no braces); nothing when it is no UUID.
std::optional<QUuid> uuidFromText(QStringView text);
std::optional<QUuid> uuidFromText(std::string_view text);

// The payload of a dragged clip card: its id under the application's own type.
inline constexpr QLatin1StringView clipDragMimeType{"com.brackenloft.gloamer.clip-id"};
QByteArray clipDragData(const QUuid& clipID); // exactly 36 bytes
enum class ClipDragError { invalidValue };
std::expected<QUuid, ClipDragError> clipIDFromDragData(const QByteArray& data);

} // namespace gloamer
