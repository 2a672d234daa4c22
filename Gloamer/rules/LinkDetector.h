#pragma once

#include "platform/TextRegex.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace gloamer {

struct LinkMatch {
    TextRange range; // UTF-16 units of the searched text
    QString url; // the link as a URL: "http://" added to bare hosts, "mailto:" to e-mail addresses
    bool operator==(const LinkMatch&) const = default;
};

// Finds links in text: URLs with a known scheme, "www." addresses, bare host names that end in a
// real top-level domain ("example.com/path", not "notes.txt1" or "3.14"), and e-mail addresses (as
// "mailto:" links). Surrounding punctuation such as a sentence's full stop or enclosing brackets is
// not part of a link. Pure and thread-safe.
namespace LinkDetector {

std::vector<LinkMatch> matches(QStringView text);
std::optional<LinkMatch> firstMatch(QStringView text);
// The link when the whole text is exactly one link, nothing otherwise.
std::optional<LinkMatch> wholeTextMatch(QStringView text);

// Whether a label (any case, Unicode or "xn--" form) is a top-level domain of the root zone.
bool isTopLevelDomain(QStringView label);
// Whether a host name is made of valid labels and ends in a top-level domain.
bool isHostName(QStringView host);

} // namespace LinkDetector

} // namespace gloamer
