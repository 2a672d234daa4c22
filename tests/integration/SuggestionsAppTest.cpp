#include "CaptureHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

// The real program learning from a GTK 3 form on the X display: what is typed, what is pasted with
// Control+V, and the magic-paste chord filling a field back in.
class SuggestionsAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            GTEST_SKIP() << "Debian's python3 is missing";
        launch(home.path() + QStringLiteral("/run"));
        ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3")}));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000))
            << "is python3-gi with the GTK typelibs installed?";
    }

    void TearDown() override
    {
        form.stop();
        ProgramFixture::TearDown();
    }

    static bool xdotool(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }
    static bool key(const QString& chord) { return xdotool({"key", "--clearmodifiers", chord}); }
    static bool type(const QString& text) { return xdotool({"type", "--delay", "15", text}); }

    // Learned values of the field signatures whose label part holds `label`.
    QJsonArray learnedFor(const QString& label) const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject entries
            = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it.key().contains(label))
                return it.value().toArray();
        return {};
    }
    std::optional<QJsonObject> learned(const QString& label, const QString& value) const
    {
        for (const auto& entry : learnedFor(label))
            if (entry.toObject().value(QStringLiteral("value")).toString() == value)
                return entry.toObject();
        return std::nullopt;
    }
    // Whether any file the program keeps holds `text`.
    bool onDisk(const QByteArray& text) const
    {
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }
    // Tabs from the first field to the e-mail field, emptied.
    void toEmptyEmail()
    {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    }

    ClientProcess form;
    // The e-mail field's signature names it by its placeholder.
    const QString emailField = QStringLiteral("ph=name@example.org");
};

TEST_F(SuggestionsAppTest, TypedAddressIsLearnedAndTheMagicChordFillsItBack)
{
    toEmptyEmail();
    ASSERT_TRUE(type(QStringLiteral("Ada.Lovelace@Example.ORG")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitFor([&] { return learned(emailField, QStringLiteral("ada.lovelace@example.org")).has_value(); },
        "the typed address learned", 4000));
    EXPECT_TRUE(
        learned(emailField, QStringLiteral("ada.lovelace@example.org"))->value(QStringLiteral("typedOnly")).toBool());

    // The password entry (visibility off) is never read.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("Hunter2-Correct-Horse")));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab"))); // back on the e-mail field
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email="), 3000));
    form.lines.clear();
    ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:email=ada.lovelace@example.org"), 4000));
    EXPECT_FALSE(onDisk("Hunter2-Correct-Horse"));
}

TEST_F(SuggestionsAppTest, ControlVOfACopyPromotesItForTheField)
{
    copyText(QStringLiteral("grace@example.org"));
    ASSERT_TRUE(waitFor([&] { return record(QStringLiteral("grace@example.org")).has_value(); }, "the copy", 4000));
    toEmptyEmail();
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=grace@example.org"), 4000));
    ASSERT_TRUE(waitFor([&] { return learned(emailField, QStringLiteral("grace@example.org")).has_value(); },
        "the pasted address learned", 4000));
    EXPECT_FALSE(learned(emailField, QStringLiteral("grace@example.org"))->contains(QStringLiteral("typedOnly")));
}

} // namespace
} // namespace gloamer::test
