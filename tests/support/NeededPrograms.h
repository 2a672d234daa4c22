#pragma once

// A test that drives another program (a terminal, a tray host, a window manager, a browser) needs it
// installed, and scripts/deps installs every one of them. In continuous integration (CI set, as CI
// services set it) a missing program fails the test that needs it: a skip there would leave what the
// test guards checked nowhere, unnoticed. Anywhere else the test is skipped, naming what it needs.
// Skips for what a machine cannot offer at all (mounting a disk, enforcing file modes as root) are
// no missing program and do not come through here.

#include <QByteArray>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace gloamer::test {

inline bool inContinuousIntegration()
{
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

// The first of `programs` that is not installed: a name is looked up on the PATH, an absolute path
// must be an executable file. Empty when all are there.
inline QString firstMissingProgram(std::initializer_list<QString> programs)
{
    for (const QString& program : programs) {
        const QFileInfo file(program);
        if (file.isAbsolute() ? !file.isExecutable() || !file.isFile()
                              : QStandardPaths::findExecutable(program).isEmpty())
            return program;
    }
    return {};
}

} // namespace gloamer::test

// Ends the test unless every program named is installed: skipped, or failed when CI is set. Like
// GTEST_SKIP it returns from the function it is written in (a fixture's SetUp or the test's body):
//   GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip");
#define GLOAMER_NEEDS_PROGRAMS(...)                                                                                    \
    do {                                                                                                               \
        const QString gloamerMissingProgram = ::gloamer::test::firstMissingProgram({__VA_ARGS__});                     \
        if (gloamerMissingProgram.isEmpty())                                                                           \
            break;                                                                                                     \
        if (::gloamer::test::inContinuousIntegration())                                                                \
            GTEST_FAIL() << "needs " << gloamerMissingProgram.toStdString()                                            \
                         << ", which is not installed: CI is set, where scripts/deps installs every program a "        \
                            "test drives";                                                                             \
        GTEST_SKIP() << "needs " << gloamerMissingProgram.toStdString() << " (scripts/deps installs it)";              \
    } while (false)
