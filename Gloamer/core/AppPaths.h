#pragma once

#include <QString>

#include <expected>
#include <functional>

namespace gloamer {

// Where Gloamer keeps its files, and whether this process is a test run.
class AppPaths {
public:
    // A test run switches the seams to their inert forms. The test main sets it explicitly; it is
    // never guessed from the environment, so the real application cannot end up inert by accident.
    static bool isRunningTests();
    static void setRunningTests(bool running);

    // The folder of every store file: "$XDG_DATA_HOME/Gloamer" (default ~/.local/share/Gloamer), or
    // "<testSupportDirectory>/Gloamer" in a test run. The first call moves the data folder of the
    // earlier product name into place (normal runs only) and creates the folder with mode 0700; the
    // result is fixed for the life of the process. No trailing slash.
    static QString dataDirectory();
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
