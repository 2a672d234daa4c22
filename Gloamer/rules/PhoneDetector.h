#pragma once

#include "platform/TextRegex.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace gloamer {

// Finds telephone numbers with libphonenumber's matcher: only numbers that are valid for their
// region count, so dates, versions and plain counts are not taken for phones. Pure and thread-safe.
namespace PhoneDetector {

// The region numbers without a country code are read in: the territory of the user's locale, or
// "US" when the locale names none (the C locale).
QString defaultRegion();

// The matches in order, as UTF-16 ranges of the text.
std::vector<TextRange> matches(QStringView text, const QString& region = defaultRegion());
// Whether one match covers the whole text.
bool matchesWholeText(QStringView text, const QString& region = defaultRegion());

} // namespace PhoneDetector

} // namespace gloamer
