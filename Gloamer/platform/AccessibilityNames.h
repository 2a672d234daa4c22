#pragma once

#include <QString>

// The names of accessibility attributes, roles and subroles the field readers ask for; the live
// accessibility layer maps each onto the platform's own roles, states and relations in one place.
namespace gloamer::AX {

inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString windows = QStringLiteral("AXWindows");
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString identifier = QStringLiteral("AXIdentifier");
inline const QString domIdentifier = QStringLiteral("AXDOMIdentifier");
inline const QString placeholderValue = QStringLiteral("AXPlaceholderValue");
inline const QString titleUIElement = QStringLiteral("AXTitleUIElement");
inline const QString title = QStringLiteral("AXTitle");
inline const QString value = QStringLiteral("AXValue");
inline const QString description = QStringLiteral("AXDescription");
inline const QString parent = QStringLiteral("AXParent");
inline const QString children = QStringLiteral("AXChildren");
// How many children the element has, without asking for them: an application's windows.
inline const QString childCount = QStringLiteral("AXChildCount");
inline const QString url = QStringLiteral("AXURL");
inline const QString numberOfCharacters = QStringLiteral("AXNumberOfCharacters");
inline const QString focused = QStringLiteral("AXFocused");
inline const QString frame = QStringLiteral("AXFrame");
// Whether the element is on screen as far as its application knows: not scrolled out of view, clipped
// away or hidden.
inline const QString showing = QStringLiteral("AXShowing");
// Whether the element's toolkit means it to be seen at all: a hidden widget, or one of a hidden page
// or container, is not visible wherever it is scrolled.
inline const QString visible = QStringLiteral("AXVisible");
// Whether the element is the chosen one among its siblings: the page of a tabbed notebook on show.
inline const QString selected = QStringLiteral("AXSelected");
// Whether the element takes the keyboard focus: Gecko gives it to exactly those boxes of a page whose
// content its user can scroll (and to its documents, and to whatever the page makes focusable).
inline const QString focusable = QStringLiteral("AXFocusable");
// Whether the element offers to scroll its content: Chromium offers it on exactly those boxes and
// pages its user can scroll. Unknown where the element offers no actions at all.
inline const QString scrollable = QStringLiteral("AXScrollable");

inline const QString textField = QStringLiteral("AXTextField");
inline const QString comboBox = QStringLiteral("AXComboBox");
inline const QString textArea = QStringLiteral("AXTextArea");
inline const QString staticText = QStringLiteral("AXStaticText");
inline const QString webArea = QStringLiteral("AXWebArea");
inline const QString window = QStringLiteral("AXWindow");
// A box its content scrolls in: what it holds may be out of view and still the user's to reach.
inline const QString scrollArea = QStringLiteral("AXScrollArea");
// One page of a tabbed notebook, holding that page's content.
inline const QString tabPage = QStringLiteral("AXTabPage");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString searchField = QStringLiteral("AXSearchField");

} // namespace gloamer::AX
