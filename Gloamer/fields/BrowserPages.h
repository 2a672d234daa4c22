#pragma once

#include "fields/FieldTree.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace gloamer {

class Accessibility;

// Which applications are browsers whose page address keys their fields, and where that address is.
namespace BrowserPages {

// Firefox's ids (its document exposes the address the way the reference browser's does) and the
// Chromium family's, as desktop-entry ids, Flatpak ids included.
const QSet<QString>& firefoxIDs();
const QSet<QString>& chromiumIDs();
bool isBrowser(const QString& bundleID);
// Gecko's applications, Firefox's ids and Thunderbird's: their editable text accepts a replacement
// and returns success without applying it, in a page and in the application's own forms alike, so a
// value reaches their fields only by the keyboard.
bool ignoresReplacedText(const QString& bundleID);
bool isChromiumFamily(const QString& bundleID);

// The page address for a field of a browser: its site's address above the focused element (see
// `pageURL`), else the first document in the focused window, searched 13 levels deep. Nothing for other
// applications.
std::optional<QUrl> currentURL(const QString& bundleID, const std::optional<FieldNode>& focused,
    const std::optional<FieldNode>& window, const FieldTree& tree);

// The lower-cased host of an address; nothing without one.
std::optional<QString> hostOf(const std::optional<QUrl>& url);

// The origin of an address, as a browser keeps sites apart by it (scheme, host and port); nothing for
// one without a host (a blank or written document is of the document that made it).
std::optional<QString> originOf(const std::optional<QUrl>& url);

// The address of the site an element stands in, read up at most 60 parents to the window: the
// outermost document's, as a frame of the page's own origin belongs to the page; but a frame of
// another origin is another site, which must be offered nothing the page's site was given. The nearest
// document with a host names the element's site. Nothing when a document on the way does not answer.
std::optional<QUrl> pageURL(const FieldNode& element, const FieldTree& tree);
// The first document at depth 0 to 12 below `node`.
std::optional<FieldNode> findWebArea(const FieldNode& node, int depth, const FieldTree& tree);

} // namespace BrowserPages

} // namespace gloamer
