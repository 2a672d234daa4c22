#pragma once

#include "WindowManagerProcess.h"

namespace gloamer::test {

// openbox on a configuration of its own (its default one binds Super+D and other chords of the program's).
class OpenboxProcess : public WindowManagerProcess {
public:
    bool start(const QString& home) { return WindowManagerProcess::start(Kind::openbox, home); }
    static bool isInstalled() { return WindowManagerProcess::isInstalled(Kind::openbox); }
};

} // namespace gloamer::test
