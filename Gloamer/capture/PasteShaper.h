#pragma once

#include "model/ClipItem.h"
#include "model/SemanticRole.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace gloamer {

// Adapts a value to the field it is about to be pasted into: separators out of telephone numbers and
// postal codes, tracking parameters out of links. Never touches a possible secret or a huge value, and
// changes a value only when the result is plausible for the field. Pure; any thread.
namespace PasteShaper {

// The longest value that is shaped at all (in user-perceived characters).
inline constexpr qsizetype kMaxLength = 65536;

QString shape(const QString& value, const QList<SemanticRole>& roles, RenderType type, bool enabled);

// What is taken out of a postal code: space, no-break space, narrow no-break space and "-".
const QSet<char32_t>& postalSeparators();
// The postal separators and "(", ")", ".".
const QSet<char32_t>& telSeparators();

bool isPlausiblePostalCode(QStringView text);

// Exposed for the tests; the shaper itself goes through shape().
bool isDialable(QStringView text);
std::optional<QString> strippedPhone(QStringView text);
std::optional<QString> strippedPostalCode(QStringView text);
std::optional<QString> withoutTrackingParameters(const QString& link);
int longestLetterRun(QStringView text);

const QStringList& trackingParameters();

} // namespace PasteShaper

} // namespace gloamer
