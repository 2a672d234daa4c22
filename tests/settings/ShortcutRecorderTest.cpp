#include "settings/SettingsSection.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ShortcutsSettingsPane.h"

#include "SettingsWorld.h"

#include "platform/HotKeyRegistrar.h"
#include "platform/sim/SimulatedKeyboardLayouts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

class ShortcutRecorderTest : public ::testing::Test {
protected:
    SettingsWorld world;
    QWidget window;
    std::unique_ptr<ShortcutsSettingsPane> pane;

    void SetUp() override
    {
        // The few keys these tests press; the program's own key table is tested with the hot keys.
        world.env.keyCodeOf = [](const QKeyEvent& event) -> std::optional<std::uint32_t> {
            switch (event.key()) {
            case Qt::Key_K:
                return 40;
            case Qt::Key_D:
                return 2;
            case Qt::Key_Escape:
                return 53;
            default:
                return std::nullopt;
            }
        };
        world.hotKeys.install();
        pane = std::make_unique<ShortcutsSettingsPane>(world.context());
        pane->setParent(&window);
        window.resize(500, 400);
        window.show();
    }
    void TearDown() override { pane.reset(); }

    ShortcutRecorder& panel() { return *pane->recorder(HotKeySlot::panel); }
    ShortcutRecorder& magic() { return *pane->recorder(HotKeySlot::magicPaste); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(&window, &event);
    }
};

TEST_F(ShortcutRecorderTest, AChordIsStoredAndTheHotKeysComeBack)
{
    panel().startRecording();
    ASSERT_TRUE(panel().isRecording());
    EXPECT_TRUE(world.hotKeys.isPaused());
    EXPECT_TRUE(world.keyboard.isGrabbed());
    EXPECT_EQ(panel().shownText(), QStringLiteral("Press keys..."));
    press(Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone is ignored
    press(Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier, true); // so is a repeat
    EXPECT_TRUE(panel().isRecording());
    press(Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_FALSE(panel().isRecording());
    EXPECT_FALSE(world.keyboard.isGrabbed());
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_EQ(world.defaults.intValue(QStringLiteral("hotkey.keyCode")), 40);
    EXPECT_EQ(world.defaults.intValue(QStringLiteral("hotkey.modifiers")), 768);
    EXPECT_TRUE(world.hotKeys.isRegistered(HotKeySlot::panel));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel().shownText(), QStringLiteral("Shift+Super+K"));
    EXPECT_TRUE(panel().resetButton()->isVisibleTo(&window));
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndAPlainKeyNeedsAModifier)
{
    panel().startRecording();
    press(Qt::Key_Escape);
    EXPECT_FALSE(panel().isRecording());
    EXPECT_EQ(pane->rejection(), std::nullopt);
    EXPECT_EQ(world.hotKeys.chord(HotKeySlot::panel), (KeyChord{2, 256}));

    panel().startRecording();
    press(Qt::Key_D);
    EXPECT_FALSE(panel().isRecording());
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard), QStringLiteral("Needs a modifier"));
    EXPECT_EQ(
        pane->section(ShortcutsSettingsPane::Group::clipboard)->footer()->text(), QStringLiteral("Needs a modifier"));
    // The magic-paste chord (Shift-Command-V is taken by nothing here, but Shift-Command-D is Fill All's).
    magic().startRecording();
    EXPECT_EQ(pane->rejection(), std::nullopt); // starting clears the other section's message
    press(Qt::Key_D, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::autofill), QStringLiteral("Already used"));
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard), std::nullopt);
}

TEST_F(ShortcutRecorderTest, EveryKeyOfTheTableRecordsWithShiftHeld)
{
    // Each key of the table on a key of its own; Shift changes the Qt key (1 becomes !), never the code.
    SimulatedKeyboardLayouts layouts;
    std::uint32_t xKey = 8;
    std::map<std::uint32_t, std::uint32_t> codeOfXKey;
    for (const auto& [code, name] : KeyChord::keyNames()) {
        const auto keysym = CarbonKeys::keysym(code);
        if (!keysym)
            continue;
        layouts.setKey(xKey, {*keysym});
        codeOfXKey[xKey++] = code;
    }
    ASSERT_EQ(codeOfXKey.size(), 73u);
    world.env.keyCodeOf = [&layouts](const QKeyEvent& event) { return CarbonKeys::keyCodeOf(event, &layouts); };
    constexpr std::uint32_t shiftMask = 1;
    for (const auto& [key, code] : codeOfXKey) {
        // Command-Shift-D and Command-Shift-V are the other two shortcuts.
        if (code == 2 || code == 9)
            continue;
        panel().startRecording();
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::MetaModifier | Qt::ShiftModifier, key, 0, shiftMask);
        QApplication::sendEvent(&window, &event);
        EXPECT_EQ(world.hotKeys.chord(HotKeySlot::panel), (KeyChord{code, 768})) << "key code " << code;
    }
}

TEST_F(ShortcutRecorderTest, AKeyOutsideTheTableIsNotSupported)
{
    panel().startRecording();
    press(Qt::Key_F35, Qt::MetaModifier);
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard), QStringLiteral("Key not supported"));
}

TEST_F(ShortcutRecorderTest, ARefusedGrabStartsNothing)
{
    world.keyboard.refuse = true;
    panel().startRecording();
    EXPECT_FALSE(panel().isRecording());
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard), ShortcutRecorder::busyMessage());
}

TEST_F(ShortcutRecorderTest, LosingActivationOrHidingTheWindowStopsAndResumes)
{
    panel().startRecording();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel().isRecording());
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_FALSE(world.keyboard.isGrabbed());

    magic().startRecording();
    world.notifications.post(AppNotification::settingsWillHide);
    EXPECT_FALSE(magic().isRecording());
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_EQ(world.keyboard.releases, 2);
}

TEST_F(ShortcutRecorderTest, OneRecordingAtATime)
{
    panel().startRecording();
    magic().startRecording();
    EXPECT_FALSE(panel().isRecording());
    EXPECT_TRUE(magic().isRecording());
    EXPECT_EQ(ShortcutRecorder::active(), &magic());
    // The first recorder's stop resumed the chords; the second paused them again and holds them.
    EXPECT_TRUE(world.hotKeys.isPaused());
    EXPECT_TRUE(world.keyboard.isGrabbed());
    magic().stopRecording();
    EXPECT_FALSE(world.hotKeys.isPaused());
    EXPECT_EQ(ShortcutRecorder::active(), nullptr);
}

TEST_F(ShortcutRecorderTest, ResetRestoresTheDefaultUnlessAnotherShortcutHasIt)
{
    world.hotKeys.update(40, 768);
    world.hotKeys.updateFillAllHotkey(2, 256); // Fill All now holds the panel's default
    QCoreApplication::processEvents();
    panel().resetToDefault();
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard), QStringLiteral("Already used"));
    EXPECT_EQ(world.hotKeys.chord(HotKeySlot::panel), (KeyChord{40, 768}));
    world.hotKeys.updateFillAllHotkey(2, 768);
    QCoreApplication::processEvents();
    panel().resetToDefault();
    EXPECT_EQ(pane->rejection(), std::nullopt);
    EXPECT_EQ(world.hotKeys.chord(HotKeySlot::panel), (KeyChord{2, 256}));
}

TEST_F(ShortcutRecorderTest, WithoutARejectionASectionNamesItsFailedChords)
{
    world.registrar.setTakenByOtherClient(2, 256);
    world.hotKeys.install();
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::clipboard),
        QStringLiteral("Super+D is used by another application"));
    EXPECT_EQ(pane->footer(ShortcutsSettingsPane::Group::autofill), std::nullopt);
    EXPECT_EQ(ShortcutsSettingsPane::failureLine({HotKeySlot::fillAll, {2, 768}, HotKeyError::unmappedKey}),
        QStringLiteral("Shift+Super+D has no key on this keyboard"));
    EXPECT_EQ(ShortcutsSettingsPane::failureLine({HotKeySlot::fillAll, {2, 768}, HotKeyError::unavailable}),
        QStringLiteral("Shortcuts need an X11 display"));
}

} // namespace

namespace {

// Everything the pane writes names the keys in words, as this desktop's keyboards label them, and
// every chord is written one way: the recorders' labels, the failure lines and the footer alike.
TEST_F(ShortcutRecorderTest, ThePaneWritesKeysInWordsAndChordsOneWay)
{
    world.registrar.setTakenByOtherClient(9, 768);
    world.hotKeys.install();
    QCoreApplication::processEvents();
    QStringList texts;
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->isVisibleTo(&window))
            texts << label->text();
    for (HotKeySlot slot : {HotKeySlot::panel, HotKeySlot::magicPaste, HotKeySlot::fillAll})
        texts << pane->recorder(slot)->shownText();
    EXPECT_EQ(pane->recorder(HotKeySlot::panel)->shownText(), QStringLiteral("Super+D"));
    EXPECT_EQ(pane->recorder(HotKeySlot::magicPaste)->shownText(), QStringLiteral("Shift+Super+V"));
    EXPECT_EQ(pane->recorder(HotKeySlot::fillAll)->shownText(), QStringLiteral("Shift+Super+D"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Shift+Super+V is used by another application")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Click a shortcut, then press the new keys. A shortcut needs at least one of Ctrl, Alt, Shift or Super.")))
        << texts.join(u'|').toStdString();
    for (const QString& text : texts)
        for (const QChar glyph : {QChar(0x2318), QChar(0x2325), QChar(0x2303), QChar(0x21E7)})
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
}

} // namespace
