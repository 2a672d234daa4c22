#include "core/Subprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace gloamer;
using namespace std::chrono_literals;

namespace {

Subprocess::Result shell(const QString& script, std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    return Subprocess::run("/bin/sh", {"-c", script}, limit);
}

} // namespace

TEST(Subprocess, ReportsStatusAndTrimmedStandardError)
{
    struct Case {
        const char* script;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"exit 0", 0, ""},
        {"echo ignored; exit 3", 3, ""},
        {"printf '  line one\\nline two\\n' >&2", 0, "line one\nline two"},
        {"printf '\\377\\376 broken' >&2; exit 2", 2, ""}, // not UTF-8: no message, real status
        {"printf 'caf\\303\\251\\n' >&2", 0, "café"},
        {"kill -TERM $$", 15, ""},
    };
    for (const auto& c : cases) {
        const auto result = shell(c.script);
        EXPECT_EQ(result.status, c.status) << c.script;
        EXPECT_EQ(result.message, QString(c.message)) << c.script;
        EXPECT_FALSE(result.timedOut);
    }
}

TEST(Subprocess, DrainsMegabytesOnBothPipesAndKeepsOnlyStandardError)
{
    const auto result = shell("head -c 6000000 /dev/zero | tr '\\0' o; "
                              "head -c 5000000 /dev/zero | tr '\\0' e >&2; "
                              "head -c 3000000 /dev/zero | tr '\\0' o; exit 4");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.message.size(), 5000000);
    EXPECT_EQ(result.message.count('e'), 5000000);
}

TEST(Subprocess, MissingProgramFailsToStart)
{
    const auto result = Subprocess::run("/nonexistent/tool", {"x"});
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(result.message.contains("/nonexistent/tool"));
    EXPECT_TRUE(result.message.contains("No such file or directory"));
    EXPECT_FALSE(result.timedOut);
}

TEST(Subprocess, ArgumentsReachTheToolUninterpreted)
{
    QTemporaryDir dir;
    const QString trap = "$(touch " + dir.path() + "/owned); *; `id`";
    const auto result = shell("printf '%s' \"$1\" >&2", std::nullopt); // $1 unset: empty
    EXPECT_EQ(result.message, "");
    const auto echoed = Subprocess::run("/bin/sh", {"-c", "printf '%s' \"$1\" >&2", "sh", trap});
    EXPECT_EQ(echoed.message, trap);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/owned"));
}

TEST(Subprocess, StandardInputIsEmpty)
{
    // A tool that reads its input must see its end at once instead of waiting on the application's.
    const auto result = shell("n=$(cat | wc -c); echo \"read $n\" >&2");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "read 0");
}

TEST(Subprocess, TimeLimitStopsTheToolAndEverythingItStarted)
{
    const auto start = std::chrono::steady_clock::now();
    // The background sleep holds the pipes open too: killing the shell alone would not end the wait.
    const auto result = shell("sleep 30 & sleep 30", 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(result.message.contains("did not finish within 300 ms"));
    EXPECT_LT(took, 20s);
}

TEST(Subprocess, TimeLimitHoldsForAToolThatClosedItsOutputs)
{
    const auto result = shell("exec >/dev/null 2>&1; sleep 30", 300ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, -1);
}

TEST(Subprocess, ToolFinishingWithinItsLimitIsNotStopped)
{
    const auto result = shell("echo fine >&2", 20s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "fine");
}
