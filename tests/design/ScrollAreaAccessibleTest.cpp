// A plain scroll area as a reader asks it, child by child, while its scroll bar comes and goes.
#include "design/ScrollAreaAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

TEST(ScrollAreaAccessibleTest, AChildPastTheEndIsNothingWhileTheScrollBarComesAndGoes)
{
    ScrollAreaAccessible::install();
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(100, 100);
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(reader, nullptr);
    // Content shorter than the area, then taller, then shorter again: the viewport alone, then the
    // viewport and the scroll bar, then the viewport alone.
    for (const int height : {100, 1000, 100}) {
        SCOPED_TRACE(height);
        content->setFixedSize(100, height);
        QApplication::processEvents();
        const int count = height > 300 ? 2 : 1;
        ASSERT_EQ(area.verticalScrollBar()->isVisible(), count == 2);
        EXPECT_EQ(reader->childCount(), count);
        for (int index = 0; index < count; ++index) {
            QAccessibleInterface* child = reader->child(index);
            ASSERT_NE(child, nullptr) << index;
            EXPECT_EQ(reader->indexOfChild(child), index);
        }
        // A reader that counted before the change asks for what is no longer there.
        for (const int stale : {-1, count, count + 1, 40})
            EXPECT_EQ(reader->child(stale), nullptr) << stale;
    }
    EXPECT_EQ(reader->child(0)->object(), area.viewport());
}

} // namespace
