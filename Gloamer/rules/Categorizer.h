#pragma once

#include "model/ClipItem.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace gloamer {

// Turns copied text into a new, unsaved clip whose classification fields say what the text is: a
// key, an e-mail address, a link, a phone number, a street address, a number, a shell command or
// plain text. Pure; the patterns and detectors it uses are built once, so classify() may run on any
// thread at the same time.
namespace Categorizer {

ClipItem classify(const QString& text, const QString& appName, const std::optional<QString>& bundleID);
// The same with the text already as the clip holds it (`content` is ClipText(text)), so that a large
// copy is not converted twice.
ClipItem classify(
    const QString& text, const ClipText& content, const QString& appName, const std::optional<QString>& bundleID);

// 36 characters: eight, four, four, four and twelve hexadecimal digits joined by hyphens.
bool isUUID(QStringView s);
// A hash or object id: 7 to 128 hexadecimal digits (after an optional "0x") with at least one
// decimal digit and one letter.
bool isHexIdentifier(QStringView s);
// Bits per character over user-perceived characters; 0 for an empty text.
double shannonEntropy(QStringView s);

// The published token prefixes that make a text of 16 or more characters a key, in table order.
const QStringList& secretPrefixes();

// --- The individual tests, on the trimmed text ---------------------------------------------------
struct URLInfo {
    QString title;
    QString host;
    bool operator==(const URLInfo&) const = default;
};

bool hasSecretPrefix(QStringView t);
bool isEmailAddress(QStringView t);
std::optional<URLInfo> detectURL(QStringView t);
bool isGenericToken(QStringView t);
bool isPhone(QStringView t);
bool isAddress(QStringView t);
bool isNumber(QStringView t);

} // namespace Categorizer

// Gives a clip edited text and that text's classification; when the trimmed text changed, the
// secret verdict is assessed afresh (and any earlier user choice dropped with the old verdict).
// Identity, date, source, tags, custom label, image and recognised text stay.
void reclassifyContent(ClipItem& clip, const QString& text);

} // namespace gloamer
