#pragma once

// The clipboard module's four settings panes, as the program lists them, for tests that build the
// settings window around them.
#include "settings/AutofillSettingsPane.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"

#include <vector>

namespace gloamer::test {

inline std::vector<SettingsPaneSection> clipboardSections()
{
    const auto pane = [](const char* id, const char* title, auto make) {
        return SettingsPane{QString::fromLatin1(id), QString::fromLatin1(title), QStringLiteral("clock"), false,
            [make](const SettingsPaneContext& c) -> QWidget* { return make(c); }};
    };
    return {SettingsPaneSection{QStringLiteral("Clipboard"),
        {pane("history", "History", [](const SettingsPaneContext& c) { return new HistorySettingsPane(c); }),
            pane("autofill", "Autofill", [](const SettingsPaneContext& c) { return new AutofillSettingsPane(c); }),
            pane("privacy", "Privacy", [](const SettingsPaneContext& c) { return new PrivacySettingsPane(c); }),
            pane(
                "shortcuts", "Shortcuts", [](const SettingsPaneContext& c) { return new ShortcutsSettingsPane(c); })}}};
}

} // namespace gloamer::test
