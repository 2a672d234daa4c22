// The cards of the real program's panel on the X display, used with the pointer and the keyboard at a
// person's pace: the "Not a secret" button of a masked card, a click on a card while another is being
// edited, and a tag made from a card's menu. Each of these changes a store the card row shows, so the
// row lays its cards out again while the card's own handler is still running.
#include "CaptureHarness.h"
#include "HeldKeys.h"
#include "PersonInput.h"

#include "design/AppFont.h"
#include "panel/ClipCardFace.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>


namespace gloamer::test {
namespace {

class CardAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip");
    }

    void TearDown() override
    {
        target.stop();
        ProgramFixture::TearDown();
    }

    // A history file with these clips, newest first, written before the program starts; a masked clip
    // was rated likely secret (score 70) by the current model.
    void seedHistory(const QStringList& contents, bool masked)
    {
        QDir().mkpath(dataDir());
        QFile::setPermissions(dataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QJsonArray clips;
        // Dated a few minutes ago (seconds since 2001), so no retention setting takes them away.
        double date = double(QDateTime::currentSecsSinceEpoch() - 978307200 - 300);
        for (const QString& content : contents) {
            QJsonObject clip{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {"content", content}, {"category", "text"}, {"renderType", "text"}, {"label", "Text"},
                {"displayValue", content}, {"big", false}, {"sourceAppName", "Editor"}, {"date", date},
                {"meta", QStringLiteral("%1 chars").arg(content.size())}};
            if (masked)
                clip.insert("secret",
                    QJsonObject{{"score", 70}, {"kind", "none"}, {"fromOtherDevice", false}, {"modelVersion", 1},
                        {"assessedLater", true}});
            clips.append(clip);
            date -= 60;
        }
        QFile file(dataDir() + QStringLiteral("/history.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(clips).toJson(QJsonDocument::Compact));
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void startTarget()
    {
        ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
    }

    QString focusedWindow() const { return xdotool({"getwindowfocus"}); }

    QImage grabPanel() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame); }

    // Waits until the panel has looked the same for a third of a second.
    testing::AssertionResult settled() const
    {
        QElapsedTimer unchanged;
        unchanged.start();
        QImage image = grabPanel();
        return waitFor(
            [&] {
                const QImage now = grabPanel();
                if (now != image) {
                    image = now;
                    unchanged.restart();
                }
                return unchanged.elapsed() > 330;
            },
            "the panel looking the same for a third of a second");
    }

    // The hot key, then waits until the panel is on screen with the keyboard and has stopped moving.
    void showPanel()
    {
        holdKey(QStringLiteral("super+d"));
        ASSERT_TRUE(
            waitFor([&] { return (frame = windowFrame(app.process.processId())).has_value(); }, "the panel showing"));
        ASSERT_TRUE(waitFor([&] { return visibleWindows(app.process.processId()).contains(focusedWindow()); },
            "the panel holding the keyboard"));
        ASSERT_TRUE(settled());
    }

    // The top-left corner of a card at rest, on the screen (cards are 188 points, 12 apart, 14 in
    // from the row's edge, below the 30-point header).
    QPoint cardCorner(int index) const
    {
        return QPoint(frame->x() + 18 + 14 + index * 200, frame->y() + 17 + 30 + 18 + 14);
    }
    QPoint cardCentre(int index) const { return cardCorner(index) + QPoint(94, 94); }

    std::optional<QJsonObject> recordAt(int index) const
    {
        const QJsonArray clips = history();
        return index < clips.size() ? std::optional<QJsonObject>(clips.at(index).toObject()) : std::nullopt;
    }

    QJsonObject readObject(const QString& name) const
    {
        QFile file(dataDir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QJsonArray readArray(const QString& name) const
    {
        QFile file(dataDir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    ClientProcess target;
    std::optional<QRect> frame;
};

TEST_F(CardAppTest, NotASecretOnAMaskedCardUnmasksThatClipAndNoOther)
{
    const QStringList masked{QStringLiteral("masked one 7f3a"), QStringLiteral("masked two 91cc"),
        QStringLiteral("masked three 0b5e"), QStringLiteral("masked four 44d2")};
    seedHistory(masked, true);
    launch(home.path() + QStringLiteral("/run"));
    // The readiness probes lead the row; the masked clips follow them.
    const int first = int(history().size() - masked.size());
    ASSERT_GE(first, 1);
    showPanel();

    // The pointer rests on the second card (the first masked one), which lifts and shows its button.
    FontLibrary fonts([] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); });
    ClipCardFace face;
    face.fonts = &fonts;
    face.item.content = masked[0];
    face.item.displayValue = masked[0];
    face.item.renderType = RenderType::text;
    face.item.label = QStringLiteral("Text");
    face.item.secret = SecretVerdict{.score = 70, .kind = SecretKind::none, .fromOtherDevice = false,
        .choice = std::nullopt, .modelVersion = 1, .assessedLater = true};
    face.showsNotSecret = true;
    const std::optional<QRectF> button = face.layout().notSecretButton;
    ASSERT_TRUE(button);
    // As a person does: the pointer comes onto the card from outside, rests on the button once it
    // shows, and clicks there.
    const QPoint outside = cardCorner(first) - QPoint(-40, 30);
    xdotool({"mousemove", QString::number(outside.x()), QString::number(outside.y())});
    pauseFor(200);
    const QPoint hover = cardCentre(first);
    xdotool({"mousemove", QString::number(hover.x()), QString::number(hover.y())});
    ASSERT_TRUE(settled());
    // Where the button's capsule is drawn: the run of its darker ground on a line through its left
    // part, near where the layout puts it.
    QPoint target = cardCorner(first) + QPoint(0, -2) + button->center().toPoint();
    {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const int x = cardCorner(first).x() + int(button->left()) + 4;
        int top = -1;
        int bottom = -1;
        for (int y = target.y() - 20; y <= target.y() + 20; ++y) {
            const int grey = qGray(image.pixel(x, y));
            if (grey > 200 && grey < 240) {
                if (top < 0)
                    top = y;
                bottom = y;
            } else if (top >= 0) {
                break;
            }
        }
        if (top >= 0 && bottom - top >= 10)
            target.setY((top + bottom) / 2);
    }
    clickAt(target);
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/not-secret-xvfb.png"));

    const auto choiceOf = [&](const QString& content) {
        const std::optional<QJsonObject> clip = record(content);
        return clip ? clip->value("secret").toObject().value("choice").toString() : QStringLiteral("(gone)");
    };
    ASSERT_TRUE(waitFor([&] { return choiceOf(masked[0]) == QStringLiteral("notSecret"); },
        "the clicked clip saved as not secret", 10000))
        << "clicked at " << target.x() << "," << target.y() << "; the layout's button at "
        << (cardCorner(first) + button->center().toPoint()).y();
    // The choice's own file is written after the history's, by the same writer.
    QJsonObject choices;
    ASSERT_TRUE(waitFor(
        [&] {
            choices = readObject(QStringLiteral("secret-choices.json"));
            return !choices.value("notSecret").toArray().isEmpty();
        },
        "the choice saved", 10000));
    const QByteArray salt = QByteArray::fromBase64(choices.value("salt").toString().toLatin1());
    const auto fingerprint = [&](const QString& value) {
        return QString::fromLatin1(QCryptographicHash::hash(salt + value.toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    EXPECT_EQ(choices.value("notSecret").toArray(), QJsonArray{fingerprint(masked[0])});
    for (const QString& other : masked.mid(1))
        EXPECT_EQ(choiceOf(other), QString()) << other.toStdString();
    EXPECT_TRUE(windowFrame(app.process.processId()).has_value()) << "the panel stays";
}

TEST_F(CardAppTest, AClickOnACardWhileAnotherIsEditedSavesTheEditAndSelectsTheClickedCard)
{
    const QStringList plain{QStringLiteral("plain one"), QStringLiteral("plain two"),
        QStringLiteral("plain three"), QStringLiteral("plain four")};
    seedHistory(plain, false);
    launch(home.path() + QStringLiteral("/run"));
    startTarget();
    const QString probe = recordAt(0)->value("content").toString();
    const int first = int(history().size() - plain.size());
    showPanel();

    const QImage before = grabPanel();
    holdKey(QStringLiteral("space")); // the first card's editor opens (its caret blinks)
    ASSERT_TRUE(waitFor([&] { return grabPanel() != before; }, "the editor opening"));
    pauseFor(500);
    typeHeld(QStringLiteral(" x"));
    // One click on the second seeded card closes the editor, which saves, and selects that card.
    clickAt(cardCentre(first + 1));
    ASSERT_TRUE(waitFor([&] { return record(probe + QStringLiteral(" x")).has_value(); }, "the edit saved", 10000));
    ASSERT_TRUE(settled());
    holdKey(QStringLiteral("Return"));
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + plain[1], 8000)) << target.lines.join(u'|').toStdString();
}

TEST_F(CardAppTest, ATagMadeFromACardsMenuLandsOnThatCard)
{
    seedHistory({QStringLiteral("tagless one"), QStringLiteral("tagless two"), QStringLiteral("tagless three"),
                    QStringLiteral("tagless four"), QStringLiteral("tagless five")},
        false);
    launch(home.path() + QStringLiteral("/run"));
    const QString first = recordAt(0)->value("content").toString();
    showPanel();

    // Right-click on the first card, then Tags > New Tag... from the keyboard (Paste, Copy, Tags).
    clickAt(cardCentre(0), 3);
    ASSERT_TRUE(waitFor([&] { return visibleWindows(app.process.processId()).size() >= 2; }, "the card's menu"));
    for (const char* key : {"Down", "Down", "Down", "Right", "Return"})
        holdKey(QString::fromLatin1(key));
    ASSERT_TRUE(waitFor(
        [&] { return !xdotool({"search", "--onlyvisible", "--name", "^New Tag$"}).isEmpty(); }, "the New Tag alert"));
    pauseFor(300);
    typeHeld(QStringLiteral("alpha"));
    holdKey(QStringLiteral("Return"));

    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray tags = readArray(QStringLiteral("tags.json"));
            return tags.size() == 1 && tags.first().toObject().value("name").toString() == QStringLiteral("alpha");
        },
        "the tag alpha in tags.json", 10000));
    const QUuid alpha(readArray(QStringLiteral("tags.json")).first().toObject().value("id").toString());
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& value : history())
                if (!value.toObject().value("tagIDs").toArray().isEmpty())
                    return true;
            return false;
        },
        "a clip carrying the tag in history.json", 10000));
    QStringList tagged;
    for (const auto& value : history())
        for (const auto& id : value.toObject().value("tagIDs").toArray())
            if (QUuid(id.toString()) == alpha)
                tagged.append(value.toObject().value("content").toString());
    EXPECT_EQ(tagged, QStringList{first});
}

// Under load the X server may repeat a key held a little long; the edit is what counts.
QString unrepeated(const QString& text)
{
    QString once;
    for (const QChar c : text)
        if (once.isEmpty() || once.back() != c)
            once.append(c);
    return once;
}

// How the user ends the program while a card is being edited.
enum class Leaving { trayQuit, trayCtrlQ, terminate, sessionEnd };

struct LeavingCase {
    const char* name;
    Leaving way;
};

class LeavingWhileEditingTest : public CardAppTest, public testing::WithParamInterface<LeavingCase> {
protected:
    void SetUp() override
    {
        CardAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("trayer");
        ASSERT_TRUE(tray.start(QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "false"}));
        // Under load a key is now and then let go late enough for the server to repeat it, which
        // would move the selection twice or type a letter more.
        setKeyAutoRepeat(false);
    }

    void TearDown() override
    {
        setKeyAutoRepeat(true);
        CardAppTest::TearDown();
        tray.stop();
        sessionManager.process.closeWriteChannel();
        sessionManager.process.waitForFinished(2000);
        sessionManager.stop();
        qunsetenv("SESSION_MANAGER");
    }

    // A session manager the program joins at launch, as it joins the desktop's.
    void startSessionManager()
    {
        ASSERT_TRUE(sessionManager.start(HarnessPaths::sessionManager(), {}));
        ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("address "), 5000, true));
        const QString address = sessionManager.lines.filter(QRegularExpression(QStringLiteral("^address "))).first();
        qputenv("SESSION_MANAGER", address.mid(8).toUtf8());
    }

    // The session ends: the manager asks the program to save and waits for its answer, and only then
    // tells it to go. The edit must be on disk by the answer, while the program still runs.
    void endSession(const QString& id, const QString& edited)
    {
        sessionManager.process.write("save\n");
        ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("saved 1"), 10000));
        EXPECT_EQ(unrepeated(contentOf(id)).toStdString(), unrepeated(edited).toStdString())
            << "the edit in history.json when the program answered";
        EXPECT_EQ(app.process.state(), QProcess::Running);
        sessionManager.process.write("die\n");
    }

    QString contentOf(const QString& id)
    {
        for (const auto& value : history())
            if (value.toObject().value("id").toString() == id)
                return value.toObject().value("content").toString();
        return {};
    }

    // The program's icon in the tray: its small window.
    std::optional<QString> trayIcon() const
    {
        for (const QString& id : visibleWindows(app.process.processId())) {
            const QStringList lines = xdotool({"getwindowgeometry", "--shell", id}).split(u'\n');
            int width = 0;
            int height = 0;
            for (const QString& line : lines) {
                if (line.startsWith(QStringLiteral("WIDTH=")))
                    width = line.mid(6).toInt();
                if (line.startsWith(QStringLiteral("HEIGHT=")))
                    height = line.mid(7).toInt();
            }
            if (width > 1 && width <= 64 && height <= 64)
                return id;
        }
        return std::nullopt;
    }

    // A secondary click on the tray icon, then waits for its menu; answers the menu's frame.
    std::optional<QRect> openTrayMenu()
    {
        std::optional<QString> icon;
        if (!waitFor([&] { return (icon = trayIcon()).has_value(); }, "the tray icon", 15000))
            return std::nullopt;
        const QStringList before = visibleWindows(app.process.processId());
        xdotool({"mousemove", "--window", *icon, "5", "5"});
        pauseFor(120);
        xdotool({"click", "3"});
        std::optional<QString> menu;
        waitFor(
            [&] {
                for (const QString& id : visibleWindows(app.process.processId()))
                    if (!before.contains(id))
                        menu = id;
                return menu.has_value();
            },
            "the tray menu open", 5000);
        if (!menu)
            return std::nullopt;
        pauseFor(300);
        QHash<QString, int> values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", *menu}).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    ClientProcess tray;
    ClientProcess sessionManager;
};

TEST_P(LeavingWhileEditingTest, TheEditIsSavedAndTheProgramEndsCleanly)
{
    seedHistory({QStringLiteral("plain one"), QStringLiteral("plain two"), QStringLiteral("plain three")}, false);
    if (GetParam().way == Leaving::sessionEnd)
        startSessionManager();
    launch(home.path() + QStringLiteral("/run"));
    if (GetParam().way == Leaving::sessionEnd) {
        ASSERT_TRUE(sessionManager.waitForLine(QStringLiteral("registered"), 10000)) << "the program joining the session";
    }
    showPanel();
    // Right selects the second card, Space opens its editor (the caret blinks in it).
    const QString original = recordAt(1)->value("content").toString();
    const QString id = recordAt(1)->value("id").toString();
    holdKey(QStringLiteral("Right"));
    const QImage before = grabPanel();
    holdKey(QStringLiteral("space"));
    ASSERT_TRUE(waitFor([&] { return grabPanel() != before; }, "the editor opening"));
    pauseFor(500);
    typeHeld(QStringLiteral(" edited"));
    // The keys pass through the accessibility bridge, which may hold each a moment: the last one is
    // in once the panel has stopped changing.
    ASSERT_TRUE(settled());
    ASSERT_FALSE(record(original + QStringLiteral(" edited")).has_value()) << "saved before the program ends";

    switch (GetParam().way) {
    case Leaving::trayQuit: {
        const std::optional<QRect> menu = openTrayMenu();
        ASSERT_TRUE(menu) << "no tray menu";
        // "Quit Gloamer" is the menu's last entry.
        clickAt(QPoint(menu->center().x(), menu->bottom() - 10));
        break;
    }
    case Leaving::trayCtrlQ:
        ASSERT_TRUE(openTrayMenu()) << "no tray menu";
        holdKey(QStringLiteral("ctrl+q"));
        break;
    case Leaving::terminate:
        app.process.terminate();
        break;
    case Leaving::sessionEnd:
        endSession(id, original + QStringLiteral(" edited"));
        break;
    }
    ASSERT_TRUE(waitFor([&] { return app.process.state() == QProcess::NotRunning; }, "the program ended", 15000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
    EXPECT_EQ(unrepeated(contentOf(id)), unrepeated(original + QStringLiteral(" edited"))) << "the edit in history.json";
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingWhileEditingTest,
    testing::Values(LeavingCase{"trayQuit", Leaving::trayQuit}, LeavingCase{"trayCtrlQ", Leaving::trayCtrlQ},
        LeavingCase{"terminate", Leaving::terminate}, LeavingCase{"sessionEnd", Leaving::sessionEnd}),
    [](const testing::TestParamInfo<LeavingCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
