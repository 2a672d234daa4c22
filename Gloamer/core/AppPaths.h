#pragma once

namespace gloamer {

// Where Gloamer keeps its files, and whether this process is a test run.
class AppPaths {
public:
    // A test run switches the seams to their inert forms. The test main sets it explicitly; it is
    // never guessed from the environment, so the real application cannot end up inert by accident.
    static bool isRunningTests();
    static void setRunningTests(bool running);
};

} // namespace gloamer
