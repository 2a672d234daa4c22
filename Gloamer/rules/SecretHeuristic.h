#pragma once

#include "model/ClipItem.h"

#include <QStringView>

namespace gloamer::SecretHeuristic {

// The older marker rules: a credential marker or vendor prefix anywhere, or a single random-looking
// token of the plain text or number render type.
bool legacyRulesPastKeyMaterial(QStringView trimmed, QStringView lowercased, RenderType classifiedAs);

// How many of lower-case, upper-case, numeric and symbol characters occur (0 to 4). A character
// that is neither letter nor numeric is a symbol unless `notSymbols` contains it.
int characterClasses(QStringView text, QStringView notSymbols = {});

// At least two pieces of three or more letters between the separator characters.
bool isReadableSlug(QStringView text, QStringView separators);

} // namespace gloamer::SecretHeuristic
