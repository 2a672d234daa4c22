#pragma once

#include "design/FontWeight.h"
#include "model/ClipItem.h"
#include "model/Tag.h"
#include "platform/Appearance.h"

#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace gloamer {

class FontLibrary;

// What a card face shows: a type line, the content drawn by render type, an optional chip row and a
// footer with the source application and the folder; the suggestion card has its own type line and
// footer. The face holds no state: it is laid out and painted from these inputs.
struct ClipCardFace {
    struct FolderMark {
        QString name;
        QString colorHex;
    };

    FontLibrary* fonts = nullptr;
    ClipItem item;
    bool revealSecrets = false;
    QList<Tag> allTags;
    std::optional<FolderMark> folder;
    bool isSuggestion = false;
    std::optional<QString> suggestionFieldName;
    QString pasteChord;
    bool chipsClickable = false;
    bool showsNotSecret = false; // the card offers the control (hovered or selected masked clip)
    QDateTime now;
    std::optional<QIcon> appIcon;
    // The image of an image clip, already scaled to fill the content area; absent: the placeholder.
    std::optional<QPixmap> image;
    // Characters [first, last) of the selectable line drawn as selected.
    std::optional<std::pair<int, int>> selection;

    static constexpr double side = 188;
    static constexpr double typeLineHeight = 30;
    static constexpr double footerHeight = 31;
    static constexpr double chipRowHeight = 22;

    // Where the parts lie in a 188 x 188 face whose top left is (0, 0).
    struct Layout {
        QRectF typeLine;
        std::optional<QRectF> fieldLine;
        QRectF content;
        std::optional<QRectF> chipRow;
        QList<std::pair<QRectF, Tag>> chips;
        QRectF footer;
        std::optional<QRectF> notSecretButton;
        std::optional<QRectF> dismissButton; // suggestion card
        int lineLimit = 1;
    };
    Layout layout() const;

    // The content area's size an image clip's picture is scaled to fill.
    static QSizeF imageArea(bool extraRow);

    // The interface and monospaced faces of `fonts`; without a library the platform's default face
    // at the same pixel size.
    static QFont uiFont(FontLibrary* fonts, double size, FontWeight weight, bool tabularDigits = false);
    static QFont monoFont(FontLibrary* fonts, double size, FontWeight weight);

    // The one line of text a masked secret, a number or an e-mail address shows, which the pointer can
    // select: the text as shown, its font, its top left corner in the face and the scale it is drawn at.
    struct SelectableLine {
        QString text; // as drawn
        QString copied; // the clip's own characters at the places of `text`, for a copy of a selection
        QFont font;
        QPointF origin;
        double scale = 1;
        QRectF bounds() const;
        // The character boundary nearest to `point` (face coordinates).
        int boundaryAt(const QPointF& point) const;
    };
    std::optional<SelectableLine> selectableLine() const;

    // Paints the face at the painter's origin. `hot` lights the hover button under the pointer.
    struct Hot {
        bool notSecret = false;
        bool dismiss = false;
    };
    void paint(QPainter& painter, const AppearanceState& appearance, Hot hot) const;
    void paint(QPainter& painter, const AppearanceState& appearance) const { paint(painter, appearance, Hot()); }
};

} // namespace gloamer
