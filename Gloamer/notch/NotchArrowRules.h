#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "fields/ValueRead.h"

namespace gloamer {

// Whether a field counts as empty for offering the arrow keys. Anything the rules cannot vouch for
// (a failed read, only spaces, the placeholder or label echoed back as the value) is `unknown`, which
// never offers arrows.
enum class FieldEmptiness { empty, hasText, unknown };

// The island's pure rules: what a step says, which values a typed prefix keeps, when a field is empty.
namespace NotchArrowRules {

// "Value 2 of 3: Jolene". The value is used as given: cutting a long one is the caller's job.
QString announcement(int index, int count, const QString& value);

// The values whose lower-cased form starts with the lower-cased prefix, in their order; all of them for
// an empty prefix. The caller trims the prefix.
QStringList filter(const QStringList& values, const QString& trimmedPrefix);

// The text, trimmed and lower-cased, equals the trimmed, lower-cased placeholder or label (an empty
// one never matches).
bool equalsPlaceholderOrLabel(
    const QString& text, const std::optional<QString>& placeholder, const std::optional<QString>& label);

FieldEmptiness emptiness(
    const ValueRead& read, const std::optional<QString>& placeholder, const std::optional<QString>& label);

// A value of 41 or more characters becomes its first 40 and "…".
QString cut(const QString& value);

} // namespace NotchArrowRules

} // namespace gloamer
