#pragma once

#include "platform/TextRegex.h"

#include <QStringView>

#include <optional>
#include <vector>

namespace gloamer {

// Finds postal addresses with a heuristic of our own. An address starts at the beginning of a line
// or after a comma with a street part, either
//   house number first: "1600 Amphitheatre Parkway", "12 rue de Rivoli", "221B Baker St NW", or
//   street name first:  "Hauptstraße 5", "Via Roma 10", "Kalverstraat 92", "Calle Mayor, 5",
// and takes in the parts that follow it (after a comma or a line break) as long as they read as a
// flat or suite, a postcode with or without a town, a town with a state and postcode, or a town or
// country name: "10117 Berlin", "Mountain View, CA 94043", "London SW1A 2AA", "Ottawa ON K1A 0B1".
// Pure and thread-safe.
namespace AddressDetector {

std::vector<TextRange> matches(QStringView text);
std::optional<TextRange> firstMatch(QStringView text);
// The address that begins at the first character of the text, if there is one.
std::optional<TextRange> matchAtStart(QStringView text);

} // namespace AddressDetector

} // namespace gloamer
