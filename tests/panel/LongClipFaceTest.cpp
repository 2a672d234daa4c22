#include <gtest/gtest.h>

#include "model/SecretVerdict.h"
#include "panel/CardPaintCache.h"
#include "panel/ClipCardFace.h"
#include "panel/ClipCardView.h"
#include "panel/PanelTestWorld.h"
#include "support/ProcessMemory.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// Words and line breaks, Latin-1, `size` bytes.
ClipText longText(qsizetype size)
{
    QByteArray bytes(size, 'w');
    for (qsizetype i = 7; i < size; i += 8)
        bytes[i] = i % 200 == 199 ? '\n' : ' ';
    return ClipText(QLatin1StringView(bytes));
}

struct FaceCase {
    const char* name;
    RenderType renderType;
    int score; // of its verdict; 0: none
    bool reveal;
};

const FaceCase faceCases[] = {
    {"text", RenderType::text, 0, false},
    {"address", RenderType::address, 0, false},
    {"key", RenderType::key, 0, false},
    {"command", RenderType::command, 0, false},
    {"masked secret", RenderType::text, 95, false},
    {"revealed secret", RenderType::text, 95, true},
};

ClipCardFace face(const FaceCase& c, const ClipText& text, FontLibrary* fonts)
{
    ClipCardFace f;
    f.fonts = fonts;
    f.item = clip(QStringLiteral("placeholder"));
    f.item.content = text;
    f.item.displayValue = text;
    f.item.renderType = c.renderType;
    if (c.score > 0) {
        SecretVerdict verdict;
        verdict.score = c.score;
        verdict.kind = SecretKind::providerToken;
        verdict.modelVersion = SecretVerdict::kCurrentModelVersion;
        f.item.secret = verdict;
    }
    f.revealSecrets = c.reveal;
    f.now = f.item.date;
    return f;
}

QImage painted(const ClipCardFace& f)
{
    QImage image(188, 188, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    f.paint(painter, AppearanceState());
    return image;
}

// A card shows a few lines of its clip, so it reads no more than their start: a clip of 64 MB is drawn,
// face and card, within 48 MB more than the clip itself (one copy of its whole text as a string takes
// 128 MB), and looks as a clip of its first 16,000 characters does. Drawn in a child whose address
// space is capped.
TEST(LongClipFace, ACardDrawsALongClipFromTheStartOfItsText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space beyond any cap";
#endif
    PanelTestWorld world;
    CardPaintCache cache(&world.appearance);
    const ClipText text = longText(qsizetype(64) << 20);
    const ClipText start = text.visit([](auto view) { return ClipText(view.left(16000)); });
    // The fonts and the painting machinery are loaded before the cap.
    for (const FaceCase& c : faceCases)
        painted(face(c, QStringLiteral("warm up"), &world.fonts));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns into the test: it ends here, whatever happens.
        try {
            const qint64 used = virtualSize();
            const rlimit cap{rlim_t(used + (48 << 20)), rlim_t(used + (48 << 20))};
            if (used < 0 || setrlimit(RLIMIT_AS, &cap) != 0)
                _exit(2);
            for (const FaceCase& c : faceCases) {
                if (painted(face(c, text, &world.fonts)) != painted(face(c, start, &world.fonts)))
                    _exit(10);
            }
            ClipCardView card(CardContext{&world.appearance, &world.scheduler, &cache, {}, nullptr, &world.fonts});
            card.setInput({.item = face(faceCases[0], text, &world.fonts).item}, {});
            card.resize(card.sizeHint());
            QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
            card.render(&image);
        } catch (...) {
            _exit(3); // out of memory
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the drawing died of signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 10) << "a long clip's face differs from that of its start";
    EXPECT_NE(WEXITSTATUS(status), 3) << "drawing it ran out of the capped memory";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
