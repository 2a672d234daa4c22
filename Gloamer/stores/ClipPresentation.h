#pragma once

#include "model/ClipItem.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace gloamer {

// Display rules for one clip: its symbol, headline, tint, link path, masked body and whether it is a
// short code. A clip of tier masked or above shows a lock, a headline naming its kind of secret, the
// tint of keys and a body that never shows more than a scheme word or a provider prefix. Pure.
namespace ClipPresentation {

inline constexpr QStringView bulletMask = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// The address a link clip's text stands for: as written when it has a host, else with "https://".
std::optional<QUrl> linkURL(const QString& text);
// The path of a link clip's address when it says more than "/".
std::optional<QString> linkPath(const ClipItem& item);
// A symbol name of the system symbol set ("lock", "text.alignleft", "link"...); the design layer
// maps these to its icons.
QString symbolName(const ClipItem& item);
QString headline(const ClipItem& item);
std::optional<QString> customTitle(const ClipItem& item);
ClipCategory colorCategory(const ClipItem& item);
QString maskedText(const ClipItem& item, bool reveal);
bool isShortCode(const ClipItem& item);

} // namespace ClipPresentation
} // namespace gloamer
