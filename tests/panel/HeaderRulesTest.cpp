#include <gtest/gtest.h>

#include "panel/FolderReorder.h"
#include "panel/HeaderRules.h"

using namespace gloamer;

namespace {

Tag tag(const QString& name)
{
    return Tag{QUuid::createUuid(), name, QStringLiteral("5e9eff")};
}

TEST(HeaderRules, TokensFollowTheTagListAndSkipUnknownIds)
{
    const Tag a = tag("A"), b = tag("B"), c = tag("C");
    const QList<Tag> all{a, b, c};
    const QUuid gone = QUuid::createUuid();
    EXPECT_TRUE(HeaderRules::tokens({}, all).isEmpty());
    EXPECT_EQ(HeaderRules::tokens({b.id}, all), QList<Tag>{b});
    EXPECT_EQ(HeaderRules::tokens({c.id, a.id}, all), (QList<Tag>{a, c}));
    EXPECT_TRUE(HeaderRules::tokens({gone}, all).isEmpty());
    EXPECT_EQ(HeaderRules::tokens({gone, c.id}, all), QList<Tag>{c});
}

TEST(HeaderRules, FolderNamesAreTrimmedAndBlankNamesRefused)
{
    EXPECT_EQ(HeaderRules::folderName(QStringLiteral("  Work  ")), QStringLiteral("Work"));
    EXPECT_EQ(HeaderRules::folderName(QStringLiteral("\n My notes \t")), QStringLiteral("My notes"));
    EXPECT_EQ(HeaderRules::folderName(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(HeaderRules::folderName(QStringLiteral(" \n")), std::nullopt);
    EXPECT_EQ(HeaderRules::folderName(QString()), std::nullopt);
}

TEST(HeaderRules, DeleteAlertNamesTheFolderAndCountsItsClips)
{
    Folder trips{QUuid::createUuid(), QStringLiteral("Trips"), QStringLiteral("ff6482"), {}, {}};
    EXPECT_EQ(HeaderRules::deleteFolderTitle(trips), QStringLiteral("Delete Trips?"));
    EXPECT_EQ(HeaderRules::deleteFolderTitle(std::nullopt), QStringLiteral("Delete Folder?"));
    EXPECT_EQ(HeaderRules::deleteFolderWarning(0), QStringLiteral("This can't be undone."));
    EXPECT_EQ(HeaderRules::deleteFolderWarning(1),
        QStringLiteral("1 clip saved in this folder will be deleted too. This can't be undone."));
    EXPECT_EQ(HeaderRules::deleteFolderWarning(2),
        QStringLiteral("2 clips saved in this folder will be deleted too. This can't be undone."));
}

// Three pills 100 points wide with 3 points between them: centres at 50, 153 and 256.
struct ReorderWorld {
    QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    QList<QUuid> stored{a, b, c};
    FolderReorder::Frames frames{
        {a, QRectF(0, 0, 100, 30)}, {b, QRectF(103, 0, 100, 30)}, {c, QRectF(206, 0, 100, 30)}};
};

TEST(FolderReorder, InsertionIndexComparesWithTheStartingCentres)
{
    ReorderWorld w;
    const QList<QUuid> others{w.b, w.c}; // a is dragged
    struct Case {
        double x;
        qsizetype index;
    };
    const Case cases[] = {
        {-500, 0}, // left of every other pill: first
        {152.9, 0}, // not yet past b's centre
        {153, 1}, // on b's centre: b is no longer right of it
        {255.9, 1},
        {256, 2}, // past every other pill: last
        {900, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderReorder::insertionIndex(others, w.frames, c.x), c.index) << c.x;
    // A pill without a starting frame is passed over.
    FolderReorder::Frames partial = w.frames;
    partial.remove(w.b);
    EXPECT_EQ(FolderReorder::insertionIndex(others, partial, 0), 1);
    EXPECT_EQ(FolderReorder::insertionIndex({}, w.frames, 0), 0);
}

TEST(FolderReorder, DraggingPastANeighboursCentreSwapsAndBackRestores)
{
    ReorderWorld w;
    EXPECT_EQ(FolderReorder::proposedOrder(w.stored, w.a, w.frames, 160), (QList<QUuid>{w.b, w.a, w.c}));
    EXPECT_EQ(FolderReorder::proposedOrder(w.stored, w.a, w.frames, 140), w.stored);
    EXPECT_EQ(FolderReorder::proposedOrder(w.stored, w.c, w.frames, -10), (QList<QUuid>{w.c, w.a, w.b}));
}

TEST(FolderReorder, TheDraggedPillIsDrawnUnderThePointerWhateverItsSlot)
{
    ReorderWorld w;
    FolderReorder::Drag drag;
    drag.dragged = w.a;
    drag.startFrames = w.frames;
    drag.grabOffset = 10; // grabbed 10 points right of its centre
    drag.locationX = 170; // wants its centre at 160
    drag.liveOrder = {w.b, w.a, w.c};
    // Its slot follows b: b's width and the gap, then half its own width.
    EXPECT_DOUBLE_EQ(FolderReorder::draggedSlotCenter(drag, w.stored), 0 + 100 + 3 + 50);
    EXPECT_DOUBLE_EQ(FolderReorder::dragOffset(drag, w.stored, w.a), 160 - 153);
    EXPECT_DOUBLE_EQ(FolderReorder::dragOffset(drag, w.stored, w.b), 0);

    // Without the first stored pill's frame the slot cannot be worked out: no offset at all.
    drag.startFrames.remove(w.a);
    EXPECT_DOUBLE_EQ(FolderReorder::draggedSlotCenter(drag, w.stored), 160);
    EXPECT_DOUBLE_EQ(FolderReorder::dragOffset(drag, w.stored, w.a), 0);
}

} // namespace
