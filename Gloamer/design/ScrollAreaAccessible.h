#pragma once

#include <QAccessibleWidget>

namespace gloamer {

// What assistive technologies are told of a plain scroll area (one no other interface describes):
// its viewport, then each scroll bar and the corner while on show. Qt's own interface for these takes
// a child's index on trust; a reader that counted the children just before a scroll bar came or went
// asks for one past the end, and that read went beyond the list and brought the program down.
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QWidget* scrollArea);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // Makes every plain scroll area of the program use this interface; once, after the application
    // object exists.
    static void install();

private:
    QWidgetList children() const;
};

} // namespace gloamer
