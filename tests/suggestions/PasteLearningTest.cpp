#include "suggestions/PasteLearning.h"

#include "platform/sim/SimulatedGlobalKeyMonitor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

struct PasteCase {
    const char* name;
    PasteKeyPress press;
    bool ownPaste;
    PasteClipboard clipboard;
    std::optional<PasteSkip> expected;
};

PasteClipboard withText(const QString& text)
{
    PasteClipboard clipboard;
    clipboard.text = text;
    return clipboard;
}

PasteClipboard with(PasteClipboard clipboard, bool PasteClipboard::*flag)
{
    clipboard.*flag = true;
    return clipboard;
}

const QString kAddress = QStringLiteral("ada@example.org");

const PasteCase pasteCases[] = {
    {"plain", {}, false, withText(kAddress), std::nullopt},
    {"shift", {true, false, false}, false, withText(kAddress), PasteSkip::extraModifier},
    {"alt", {false, true, false}, false, withText(kAddress), PasteSkip::extraModifier},
    {"super", {false, false, true}, false, withText(kAddress), PasteSkip::extraModifier},
    {"own_paste", {}, true, withText(kAddress), PasteSkip::ownPaste},
    {"capture_paused", {}, false, with(withText(kAddress), &PasteClipboard::capturePaused), PasteSkip::pausedOrIgnored},
    {"copied_in_ignored_app", {}, false, with(withText(kAddress), &PasteClipboard::lastCopySuppressed),
        PasteSkip::pausedOrIgnored},
    {"concealed_or_transient", {}, false, with(withText(kAddress), &PasteClipboard::hasPrivacyMarker),
        PasteSkip::privacyMarker},
    {"no_text", {}, false, PasteClipboard{}, PasteSkip::noText},
    {"empty_text", {}, false, withText(QString()), PasteSkip::noText},
    {"65537_characters", {}, false, withText(QString(65537, u'a')), PasteSkip::secret},
    {"token", {}, false, withText(QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz0123456789")), PasteSkip::secret},
};

class PasteLearningCases : public testing::TestWithParam<PasteCase> { };

TEST_P(PasteLearningCases, DecidesAsExpected)
{
    const PasteCase& c = GetParam();
    EXPECT_EQ(PasteLearning::skipReason(c.press, c.ownPaste, c.clipboard), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteLearningCases, testing::ValuesIn(pasteCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedGlobalKeyMonitor, ReportsOnlyWhileStarted)
{
    SimulatedGlobalKeyMonitor monitor;
    QSignalSpy presses(&monitor, &GlobalKeyMonitor::pastePressed);
    monitor.pressPaste();
    ASSERT_TRUE(monitor.start());
    monitor.pressPaste({true, false, false});
    monitor.stop();
    monitor.pressPaste();
    ASSERT_EQ(presses.count(), 1);
    EXPECT_EQ(presses.first().first().value<PasteKeyPress>(), (PasteKeyPress{true, false, false}));
}

} // namespace
} // namespace gloamer
