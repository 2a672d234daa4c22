// The live announcer speaks through the registered element's accessible name.

#include <gtest/gtest.h>

#include <QLabel>

#include "platform/linux/LiveAnnouncer.h"

using namespace gloamer;

namespace {

TEST(LiveAnnouncerTest, RenamesTheSpeakerEvenForARepeatedText)
{
    LiveAnnouncer announcer;
    // Nothing registered: nowhere to speak, and nothing fails.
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

} // namespace
