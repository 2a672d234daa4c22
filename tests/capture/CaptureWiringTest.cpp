#include "CaptureFixture.h"

#include "app/CaptureWiring.h"
#include "hotkeys/HotKeyManager.h"
#include "app/SecretUpkeep.h"
#include "app/SuiteContext.h"
#include "capture/ClipboardMonitor.h"
#include "capture/ImageTextRecognizer.h"
#include "capture/Paster.h"
#include "platform/NotificationCenter.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedScheduler.h"
#include "platform/sim/SimulatedTextRecognition.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using test::clipWith;

SecretVerdict scored(int score, std::optional<SecretChoice> choice = std::nullopt)
{
    SecretVerdict verdict;
    verdict.score = score;
    verdict.choice = choice;
    verdict.modelVersion = 1;
    return verdict;
}

struct SetsCase {
    const char* name;
    ClipItem clip;
    bool masked;
    bool marked;
};

class SecretValueSets : public testing::TestWithParam<SetsCase> { };

TEST_P(SecretValueSets, SortsTheClipIntoTheRightSets)
{
    const SetsCase& c = GetParam();
    const QList<ClipItem> clips{c.clip};
    const auto sets = SecretUpkeep::secretValueSets({&clips});
    const QString value = SecretUpkeep::normalForm(c.clip.content.toString());
    EXPECT_EQ(sets.masked.contains(value), c.masked);
    EXPECT_EQ(sets.marked.contains(value), c.marked);
}

const SetsCase setsCases[] = {
    {"marked_secret_in_both", clipWith("my pin 4711", scored(5, SecretChoice::secret)), true, true},
    {"scored_60_without_choice_masked_only", clipWith("tok", scored(60)), true, false},
    {"scored_59_in_neither", clipWith("tok", scored(59)), false, false},
    {"not_secret_in_neither_whatever_the_score", clipWith("tok", scored(95, SecretChoice::notSecret)), false, false},
    {"key_without_verdict_masked_only", clipWith("AKIAEXAMPLE", std::nullopt, RenderType::key), true, false},
    {"text_without_verdict_in_neither", clipWith("hello", std::nullopt), false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, SecretValueSets, testing::ValuesIn(setsCases),
    [](const testing::TestParamInfo<SetsCase>& info) { return std::string(info.param.name); });

TEST(SecretUpkeepNormalForm, TrimsAndLowerCasesOnlyEmailAddresses)
{
    EXPECT_EQ(SecretUpkeep::normalForm(u"  Jane.Doe@Example.COM \n"), QStringLiteral("jane.doe@example.com"));
    EXPECT_EQ(SecretUpkeep::normalForm(u"\tHunter2 "), QStringLiteral("Hunter2"));
    EXPECT_EQ(SecretUpkeep::normalForm(u"Not An@Address"), QStringLiteral("Not An@Address"));
}

TEST(SecretUpkeepNormalForm, ASecretHoldsHowEverItsTextIsSpelled)
{
    const QList<ClipItem> clips{clipWith("Jos\u00E9 R\u00EDos 4711", scored(5, SecretChoice::secret))};
    const auto sets = SecretUpkeep::secretValueSets({&clips});
    for (const QString& pasted :
        {QStringLiteral("Jose\u0301 Ri\u0301os 4711"), QStringLiteral(" Jos\u00E9 R\u00EDos 4711\n")}) {
        EXPECT_TRUE(sets.marked.contains(SecretUpkeep::normalForm(pasted))) << pasted.toStdString();
        EXPECT_TRUE(sets.masked.contains(SecretUpkeep::normalForm(pasted))) << pasted.toStdString();
    }
    EXPECT_FALSE(sets.marked.contains(SecretUpkeep::normalForm(u"Jose Rios 4711")));
}

// The clipboard module's capture side over simulated platform objects and real stores.
class CaptureWiringTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<SettingsStore>(defaults, [](const QString&) { return true; });
        hotKeys = std::make_unique<HotKeyManager>(defaults, registrar, scheduler);
        store = std::make_unique<ClipStore>(dir.filePath(QStringLiteral("history.json")), scheduler, images, writer);
        tags = std::make_unique<TagStore>(dir.filePath(QStringLiteral("tags.json")), writer);
        folders = std::make_unique<FolderStore>(dir.filePath(QStringLiteral("folders.json")), scheduler, writer);
        context = std::make_unique<SuiteContext>(
            SuiteContext{*settings, *hotKeys, *store, *tags, *folders, {}, {}, {}, {}, {}, {}});
        frontmost.activate(RunningApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 31, 9});
        wiring = std::make_unique<CaptureWiring>(
            CapturePlatform{pasteboard, reader, frontmost, keys, trust, recognition, scheduler, notifications}, dir.path(),
            writer);
    }

    void copyText(const QString& text)
    {
        pasteboard.simulateCopyText(text);
        scheduler.advance(ClipboardMonitor::pollInterval);
    }

    void copyImage()
    {
        QImage image(30, 10, QImage::Format_RGB32);
        image.fill(QColor(10, 20, ++imageShade));
        pasteboard.simulateCopy(PasteboardContent::fromImage(image));
        scheduler.advance(ClipboardMonitor::pollInterval);
        // The picture is checked on the monitor's worker and stored at the next turn.
        wiring->monitor()->waitForImageChecks();
        scheduler.runDue();
    }

    // Lets the recognizer's worker finish and its result reach the main thread.
    void finishRecognitions()
    {
        wiring->recognizer().waitForIdle();
        scheduler.runDue();
    }

    QTemporaryDir dir;
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    SimulatedScheduler scheduler;
    StoreWriter writer;
    NotificationCenter notifications;
    InMemoryDefaultsDomain defaults;
    SimulatedHotKeyRegistrar registrar;
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader{pasteboard};
    SimulatedFrontmostApplication frontmost;
    SimulatedKeySender keys;
    SimulatedAccessibilityTrust trust{true};
    SimulatedTextRecognition recognition;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<HotKeyManager> hotKeys;
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<TagStore> tags;
    std::unique_ptr<FolderStore> folders;
    std::unique_ptr<SuiteContext> context;
    std::unique_ptr<CaptureWiring> wiring;
    int imageShade = 0;
};

TEST_F(CaptureWiringTest, InstallIsIdempotentAndUninstallStopsCapture)
{
    EXPECT_EQ(wiring->monitor(), nullptr);
    wiring->install(*context);
    wiring->install(*context);
    ASSERT_NE(wiring->monitor(), nullptr);
    ASSERT_NE(wiring->paster(), nullptr);
    ClipboardMonitor* monitor = wiring->monitor();
    copyText(QStringLiteral("first"));
    EXPECT_EQ(store->items().size(), 1);

    wiring->uninstall();
    wiring->uninstall();
    copyText(QStringLiteral("while off"));
    EXPECT_EQ(store->items().size(), 1);

    wiring->install(*context);
    EXPECT_EQ(wiring->monitor(), monitor) << "the monitor is built once and restarted";
    copyText(QStringLiteral("back on"));
    EXPECT_EQ(store->items().size(), 2);
}

TEST_F(CaptureWiringTest, PausedCaptureAndIgnoredApplicationsAreHonoured)
{
    wiring->install(*context);
    settings->setMonitoringPaused(true);
    copyText(QStringLiteral("paused copy"));
    EXPECT_TRUE(store->items().isEmpty());
    settings->setMonitoringPaused(false);

    settings->setIgnoredApps({IgnoredApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}});
    copyText(QStringLiteral("from an ignored app"));
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(wiring->monitor()->lastClipboardSuppressed());
}

TEST_F(CaptureWiringTest, UsersSecretChoicesReachNewCapturesAndTheValueSets)
{
    wiring->install(*context);
    copyText(QStringLiteral("  Jane.Doe@Example.com "));
    ASSERT_EQ(store->items().size(), 1);
    const QUuid id = store->items().front().id;
    EXPECT_FALSE(wiring->isMarkedSecretValue(QStringLiteral("jane.doe@example.com")));

    // The user marks the clip secret: both sets follow at once, and a later copy inherits the choice.
    store->setSecretVerdict(id, scored(0, SecretChoice::secret));
    EXPECT_TRUE(wiring->isMarkedSecretValue(QStringLiteral("JANE.DOE@example.com")));
    EXPECT_TRUE(wiring->isMaskedValue(QStringLiteral("jane.doe@example.com")));
    copyText(QStringLiteral("Jane.Doe@Example.com"));
    ASSERT_TRUE(store->items().front().secret.has_value());
    EXPECT_EQ(store->items().front().secret->choice, SecretChoice::secret);

    // And then not secret, on both clips: out of both sets.
    for (const ClipItem& clip : QList<ClipItem>(store->items()))
        store->setSecretVerdict(clip.id, scored(0, SecretChoice::notSecret));
    EXPECT_FALSE(wiring->isMarkedSecretValue(QStringLiteral("jane.doe@example.com")));
    EXPECT_FALSE(wiring->isMaskedValue(QStringLiteral("jane.doe@example.com")));
}

TEST_F(CaptureWiringTest, NotSecretChoiceMarksNewCapturesAndOldVerdictsOnRefresh)
{
    const QString value = QStringLiteral("ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
    SecretVerdict old = scored(95);
    old.modelVersion = 0;
    store->add(clipWith(QStringLiteral("older token ") + value, old));
    wiring->secretChoices().markNotSecret(QStringLiteral("older token ") + value);
    wiring->secretChoices().markNotSecret(value);

    wiring->install(*context);
    RescoreJob::waitForWorkers();
    scheduler.runDue();
    const ClipItem* older = &store->items().front();
    ASSERT_TRUE(older->secret.has_value());
    EXPECT_EQ(older->secret->choice, SecretChoice::notSecret);

    copyText(value);
    ASSERT_TRUE(store->items().front().secret.has_value());
    EXPECT_EQ(store->items().front().secret->choice, SecretChoice::notSecret);
    EXPECT_FALSE(wiring->isMaskedValue(value));
}

TEST_F(CaptureWiringTest, FolderCopyKeepsASecretValueInTheSetsAfterTheHistoryClipIsGone)
{
    wiring->install(*context);
    const ClipItem secret = clipWith(QStringLiteral("vault code 8812"), scored(10, SecretChoice::secret));
    store->add(secret);
    const Folder folder = folders->add(QStringLiteral("Keep"), QStringLiteral("aabbcc"));
    folders->addItem(secret, folder.id);
    store->remove(secret.id);
    EXPECT_TRUE(wiring->isMarkedSecretValue(QStringLiteral("vault code 8812")));
}

TEST_F(CaptureWiringTest, NewImagesGetRecognisedTextOnClipAndFolderCopies)
{
    recognition.setResult({QStringLiteral("Invoice 42")});
    wiring->install(*context);
    copyImage();
    ASSERT_EQ(store->items().size(), 1);
    const ClipItem clip = store->items().front();
    const Folder folder = folders->add(QStringLiteral("Scans"), QStringLiteral("aabbcc"));
    folders->addItem(clip, folder.id);

    finishRecognitions();
    EXPECT_EQ(store->find(clip.id)->recognizedText, QStringLiteral("Invoice 42"));
    EXPECT_EQ(folders->folders().front().items.front().recognizedText, QStringLiteral("Invoice 42"));

    // Copying the same picture again starts no second recognition.
    wiring->recognizeText(clip.id);
    finishRecognitions();
    EXPECT_EQ(recognition.imageSizes().size(), 1);
}

TEST_F(CaptureWiringTest, RecognitionOffStartsNoneAndResultsAfterUninstallAreDropped)
{
    wiring->install(*context);
    settings->setImageTextRecognitionEnabled(false);
    copyImage();
    finishRecognitions();
    EXPECT_TRUE(recognition.imageSizes().isEmpty());
    EXPECT_FALSE(store->items().front().recognizedText.has_value());

    settings->setImageTextRecognitionEnabled(true);
    recognition.setResult({QStringLiteral("late")});
    copyImage();
    wiring->recognizer().waitForIdle();
    wiring->uninstall();
    scheduler.runDue();
    EXPECT_FALSE(store->items().front().recognizedText.has_value());
}

} // namespace
} // namespace gloamer
