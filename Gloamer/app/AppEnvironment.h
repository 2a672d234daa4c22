#pragma once

#include "platform/Platform.h"

#include <QString>

#include <functional>

namespace gloamer {

class AppIconProvider;
class FontLibrary;
class HistoryPreload;

// Everything the application is given by whoever starts it, instead of looking it up: `main` builds the
// one environment of the real program from the live seams, a test builds its own from simulated ones
// (tests/support/TestEnvironment.h). Handed to `GloamerApp`, which hands it to the delegate and on to
// the modules. Nothing here is owned; the builder keeps every object alive for as long as the
// application it started.
struct AppEnvironment {
    // The folder of every store file and of the "images" folder, already made (mode 0700) and, in the
    // real program, with the earlier product's folder moved into place (`AppPaths::prepareDataDirectory`).
    QString dataDirectory;
    // Whether a test built this environment. Only the builders of an environment read it; the
    // application's logic never branches on it: whatever differs in a test run (the folders, inert
    // application lookups, the installed-application check, the fonts) is built differently and
    // handed in through the members below.
    bool testRun = false;
    // The operating-system seams, the defaults domain and the installed applications among them.
    Platform platform;
    // The one provider of application icons and names (inert in a test run: it answers nothing).
    AppIconProvider& appIcons;
    // The one font library, over the fonts the program ships.
    FontLibrary& fonts;
    // Whether an application is installed, by desktop-entry id; decides which of the default ignored
    // applications are seeded into the settings.
    std::function<bool(const QString& bundleID)> isAppInstalled;
    // Where bug reports and exported debug logs go: the user's Desktop in the real program.
    QString desktopDirectory;
    // Holds the private folder of bug-report screenshots.
    QString temporaryDirectory;
    // The history file read and decoded ahead by `main`, for the history store to take; none in a test.
    HistoryPreload* historyPreload = nullptr;
};

} // namespace gloamer
