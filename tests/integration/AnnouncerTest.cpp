// The live announcer speaks through a notification of the application and the registered element's
// accessible name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include "platform/linux/LiveAnnouncer.h"
#include "support/TestSupport.h"

using namespace gloamer;

namespace {

TEST(LiveAnnouncerTest, RenamesTheSpeakerEvenForARepeatedText)
{
    LiveAnnouncer announcer;
    // Nothing registered: nothing to rename, and nothing fails.
    announcer.announce(QStringLiteral("lost"), Announcer::Priority::high);

    auto label = std::make_unique<QLabel>();
    announcer.setSpeaker(label.get());
    announcer.announce(QStringLiteral("Filled 9 of 10 fields"), Announcer::Priority::high);
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Filled 9 of 10 fields"));
    announcer.announce(QStringLiteral("Filled 9 of 10 fields"), Announcer::Priority::medium);
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Filled 9 of 10 fields"));

    // A destroyed speaker is forgotten.
    label.reset();
    announcer.announce(QStringLiteral("after"), Announcer::Priority::low);
}

struct Shown {
    QAccessible::Role role;
    QString name;
    QAccessible::Role parentRole;
};
std::vector<Shown> shownObjects;

void recordShown(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface* shown = event->accessibleInterface();
    QAccessibleInterface* parent = shown ? shown->parent() : nullptr;
    shownObjects.push_back({shown ? shown->role() : QAccessible::NoRole,
        shown ? shown->text(QAccessible::Name) : QString(), parent ? parent->role() : QAccessible::NoRole});
}

// A screen reader speaks a changed name only for the element holding the keyboard, which the island
// never holds: each announcement, a repeated one too, shows as a notification of the application,
// named by its text, whether or not an element is registered.
TEST(LiveAnnouncerTest, ShowsEachAnnouncementAsANotificationOfTheApplication)
{
    // Qt reports to assistive technologies once it has found the session's accessibility bus on.
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }, "the accessibility bus", 10000));
    shownObjects.clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordShown);
    {
        LiveAnnouncer announcer;
        announcer.announce(QStringLiteral("Value 2 of 2: Bath"), Announcer::Priority::high);
        announcer.announce(QStringLiteral("Value 2 of 2: Bath"), Announcer::Priority::high);
        QLabel status;
        announcer.setSpeaker(&status);
        announcer.announce(QStringLiteral("Filled 9 of 10 fields"), Announcer::Priority::low);
    }
    QAccessible::installUpdateHandler(previous);

    ASSERT_EQ(shownObjects.size(), 3u);
    for (const Shown& shown : shownObjects) {
        EXPECT_EQ(shown.role, QAccessible::Notification);
        EXPECT_EQ(shown.parentRole, QAccessible::Application);
    }
    EXPECT_EQ(shownObjects[0].name, QStringLiteral("Value 2 of 2: Bath"));
    EXPECT_EQ(shownObjects[1].name, QStringLiteral("Value 2 of 2: Bath"));
    EXPECT_EQ(shownObjects[2].name, QStringLiteral("Filled 9 of 10 fields"));
}

} // namespace
