#pragma once

#include "capture/ClipboardMonitor.h"
#include "capture/Paster.h"
#include "design/AppFont.h"
#include "model/ClipItem.h"
#include "support/TestEnvironment.h"
#include "panel/ClipboardViewModel.h"
#include "panel/PanelActions.h"
#include "panel/PanelEnvironment.h"
#include "panel/SuggestionSource.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedAccessibilityTrust.h"
#include "platform/sim/SimulatedAnnouncer.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedFrontmostApplication.h"
#include "platform/sim/SimulatedKeySender.h"
#include "platform/sim/SimulatedKeyboardLayouts.h"
#include "platform/sim/SimulatedClipboardReader.h"
#include "platform/sim/SimulatedPasteboard.h"
#include "platform/sim/SimulatedHaptics.h"
#include "platform/sim/SimulatedScheduler.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/StoreWriter.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QStringList>
#include <QTemporaryDir>

namespace gloamer::test {

// Remembers what the panel asked of the application.
class RecordingActions : public PanelActions {
public:
    void showSettings() override { calls.append(QStringLiteral("showSettings")); }
    void tagPickerDidClose(bool closedFromInside) override
    {
        calls.append(QStringLiteral("tagPickerDidClose(%1)").arg(closedFromInside ? "inside" : "outside"));
    }
    void dismissSuggestionField() override { calls.append(QStringLiteral("dismissSuggestionField")); }
    void recordPaste(const QString& value, bool fromOtherDevice) override
    {
        calls.append(QStringLiteral("recordPaste(%1,%2)").arg(value, fromOtherDevice ? "other" : "this"));
        if (onRecordPaste)
            onRecordPaste();
    }
    void forgetLearnedValue(const QString& value) override
    {
        calls.append(QStringLiteral("forgetLearnedValue(%1)").arg(value));
    }
    void allowAccessibility() override { calls.append(QStringLiteral("allowAccessibility")); }
    QStringList calls;
    // Runs inside recordPaste, so a test can look at the world at that moment.
    std::function<void()> onRecordPaste;
};

class FixedSuggestions : public SuggestionSource {
public:
    std::optional<QString> currentSuggestion() const override { return value; }
    std::optional<QString> currentSuggestionFieldName() const override { return fieldName; }
    void set(std::optional<QString> newValue, std::optional<QString> newFieldName = std::nullopt)
    {
        value = std::move(newValue);
        fieldName = std::move(newFieldName);
        emit changed();
    }
    std::optional<QString> value;
    std::optional<QString> fieldName;
};

inline ClipItem clip(const QString& content, const QString& label = QStringLiteral("Text"))
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.content = content;
    item.label = label;
    item.displayValue = content;
    item.sourceAppName = QStringLiteral("Editor");
    item.date = QDateTime::fromSecsSinceEpoch(1735787045, Qt::UTC);
    return item;
}

// A small world for the panel: stores on a temporary folder, simulated platform, a private
// notification centre.
struct PanelTestWorld {
    QTemporaryDir dir;
    FontLibrary fonts{stagedFonts()};
    SimulatedScheduler scheduler;
    InMemoryDefaultsDomain defaults;
    SettingsStore settings{defaults, [](const QString&) { return true; }};
    StoreWriter writer;
    ClipImageStore images{dir.filePath(QStringLiteral("images"))};
    ClipStore store{dir.filePath(QStringLiteral("history.json")), scheduler, images, writer};
    TagStore tags{dir.filePath(QStringLiteral("tags.json")), writer};
    FolderStore folders{dir.filePath(QStringLiteral("folders.json")), scheduler, writer};
    NotificationCenter notifications;
    SimulatedAppearance appearance;
    SimulatedAccessibilityTrust trust{true};
    RecordingActions actions;
    FixedSuggestions suggestions;
    SimulatedHaptics haptics;
    SimulatedAnnouncer announcer;

    // Capture: an in-memory clipboard, the application the user came from, recorded keys.
    SimulatedPasteboard pasteboard;
    SimulatedClipboardReader reader{pasteboard};
    SimulatedFrontmostApplication frontmost;
    SimulatedKeySender keys;
    // Empty until a test lays out keys: then X key events take their codes from it.
    SimulatedKeyboardLayouts layouts;
    ClipboardMonitor monitor{store, pasteboard, reader, frontmost, scheduler};
    Paster paster{monitor, keys, trust, frontmost, scheduler};
    SecretChoiceStore secretChoices{dir.filePath(QStringLiteral("secret-choices.json")), writer};
    int panelHidesForPaste = 0;

    PanelTestWorld()
    {
        frontmost.activate(
            RunningApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4242, 77});
        frontmost.rememberActiveWindow();
        paster.setHidePanel([this] { ++panelHidesForPaste; });
    }

    PanelEnvironment environment()
    {
        PanelEnvironment env;
        env.store = &store;
        env.tagStore = &tags;
        env.folderStore = &folders;
        env.settings = &settings;
        env.images = &images;
        env.fonts = &fonts;
        env.scheduler = &scheduler;
        env.notifications = &notifications;
        env.appearance = &appearance;
        env.accessibilityTrust = &trust;
        env.announcer = &announcer;
        env.actions = &actions;
        env.suggestions = &suggestions;
        env.haptics = &haptics;
        env.magicPasteChord = [] { return QStringLiteral("Ctrl+Alt+V"); };
        env.monitor = &monitor;
        env.paster = &paster;
        env.secretChoices = &secretChoices;
        env.keyboardLayouts = &layouts;
        return env;
    }

    // Adds clips so that the history lists them in the order given (the store puts new clips first).
    QList<ClipItem> addClips(const QList<ClipItem>& clips)
    {
        for (qsizetype i = clips.size() - 1; i >= 0; --i)
            store.add(clips[i]);
        return store.items();
    }
};

} // namespace gloamer::test
