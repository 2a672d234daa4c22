#pragma once

#include <QString>

#include <expected>
#include <functional>

namespace gloamer {

// Where Gloamer keeps its files, and whether this process is a test run.
class AppPaths {
public:
    // A test run builds its own environment. The test main sets the flag explicitly; it is never
    // guessed from the environment, so the real application cannot end up inert by accident. Only
    // main and the test support read it: the application's logic gets what differs in a test run
    // (folders, inert lookups) handed in.
    static bool isRunningTests();
    static void setRunningTests(bool running);

    // The folder of every store file, "<base>/Gloamer" (no trailing slash), made with mode 0700.
    // With `moveLegacy`, the data folder of the earlier product name is moved into place first.
    // main calls it once with `userDataBase()`; a test with its scratch folder.
    static QString prepareDataDirectory(const QString& base, bool moveLegacy);
    // "<base>/Gloamer", the folder `prepareDataDirectory` makes, without touching anything.
    static QString dataDirectoryIn(const QString& base);
    // Deletes the temporary files that saves cut short by a kill or a power cut left in the data
    // folder and its "images" folder (the store files' and the image files' own, nothing else), with
    // one log line when there were any. Only while no other instance can be saving there.
    static void removeInterruptedWrites(const QString& dataDirectory);
    // "<temp>/gloamer-tests-<pid>"; not created here.
    static QString testSupportDirectory();
    // The folder that holds the data directory in a normal run ($XDG_DATA_HOME or ~/.local/share).
    static QString userDataBase();

    // Moves "<base>/Larkspindle" to "<base>/Gloamer" once, never overwriting data (see the .cpp).
    static void migrateLegacyDirectory(const QString& base);
    // The same, with the first attempt (moving the legacy folder into place) done by `move`, so a
    // test can make it fail and exercise the copy fallback.
    using FolderMove = std::function<std::expected<void, QString>(const QString& from, const QString& to)>;
    static void migrateLegacyDirectory(const QString& base, const FolderMove& move);
    // Creates `dir` (with parents) and sets it to mode 0700. False when it is not a folder afterwards.
    static bool makePrivateDirectory(const QString& dir);
};

} // namespace gloamer
