#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace gloamer;

TEST(NotificationCenter, DeliversNameSenderAndUserInfoToObserversOfThatName)
{
    NotificationCenter center;
    QObject sender;
    QList<Notification> received;
    auto observation = center.observe(
        AppNotification::accessibilityTrustChanged, nullptr, [&](const Notification& n) { received << n; });
    center.post(AppNotification::panelWillShow);
    center.post(AppNotification::accessibilityTrustChanged, &sender, {{"trusted", true}});

    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name, "Gloamer.accessibilityTrustChanged");
    EXPECT_EQ(received[0].sender, &sender);
    EXPECT_EQ(received[0].userInfo.value("trusted"), QVariant(true));
}

TEST(NotificationCenter, ObservationEndsWithItsHandleOrItsContext)
{
    NotificationCenter center;
    int byHandle = 0, byContext = 0;
    auto context = std::make_unique<QObject>();
    auto handle = center.observe("Gloamer.x", nullptr, [&](const Notification&) { ++byHandle; });
    auto contextual = center.observe("Gloamer.x", context.get(), [&](const Notification&) { ++byContext; });
    center.post("Gloamer.x");
    handle = {};
    context.reset();
    center.post("Gloamer.x");
    EXPECT_EQ(byHandle, 1);
    EXPECT_EQ(byContext, 1);
    EXPECT_EQ(center.observerCount("Gloamer.x"), 0);
}

TEST(NotificationCenter, SenderFilterLetsOnlyThatSenderThrough)
{
    NotificationCenter center;
    QObject monitor, other;
    int count = 0;
    auto observation = center.observe(
        "Gloamer.x", nullptr, [&](const Notification&) { ++count; }, &monitor);
    center.post("Gloamer.x", &other);
    center.post("Gloamer.x");
    center.post("Gloamer.x", &monitor);
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, HandlersMayEndObservationsAndPostWhileDelivering)
{
    NotificationCenter center;
    QStringList order;
    NotificationObservation second;
    auto first = center.observe("Gloamer.a", nullptr, [&](const Notification&) {
        order << "first";
        second.end();
        center.post("Gloamer.b");
    });
    second = center.observe("Gloamer.a", nullptr, [&](const Notification&) { order << "second"; });
    auto nested = center.observe("Gloamer.b", nullptr, [&](const Notification&) { order << "nested"; });
    center.post("Gloamer.a");
    EXPECT_EQ(order, (QStringList{"first", "nested"}));
}
