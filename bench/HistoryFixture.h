#pragma once

// The 10,000-clip history the benches share: mixed, realistic content (~14 MB of JSON), with tags,
// titles and verdicts on some clips. Built once, from a fixed seed.
#include "model/ClipItem.h"
#include "model/SecretVerdict.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <iterator>
#include <random>

namespace gloamer::bench {

constexpr int clipCount = 10000;

inline const char* const words[] = {"the", "report", "meeting", "tomorrow", "please", "review", "budget", "draft",
    "client", "server", "deploy", "change", "thanks", "update", "schedule", "invoice", "project", "design", "release",
    "question", "answer", "café", "naïve", "Zürich", "日本語", "emoji 🙂", "résumé", "build", "failed", "again",
    "because", "network", "timeout", "retry", "later", "notes"};

inline QString sentence(std::mt19937& rng, int wordCount)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QString s;
    for (int i = 0; i < wordCount; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QString::fromUtf8(words[pick(rng)]);
    }
    s += QLatin1Char('.');
    return s;
}

// Mixed history: short links, commands, e-mail addresses, numbers, keys, paragraphs and long pasted
// documents, with tags, titles and verdicts on some clips.
inline ClipItem makeClip(std::mt19937& rng, int i, const QDateTime& now)
{
    ClipItem c;
    c.id = QUuid::createUuid();
    c.date = now.addSecs(-qint64(i) * 37);
    c.sourceAppName = (i % 3 == 0) ? QStringLiteral("Firefox")
        : (i % 3 == 1)             ? QStringLiteral("Terminal")
                                   : QStringLiteral("Text Editor");
    if (i % 2)
        c.sourceBundleID = (i % 3 == 1) ? QStringLiteral("org.gnome.Terminal") : QStringLiteral("firefox");
    const int kind = i % 20;
    std::uniform_int_distribution<int> len(8, 40);
    if (kind < 4) {
        c.content
            = QStringLiteral("https://docs.example.com/projects/%1/pages/%2?ref=mail&utm_source=x").arg(i).arg(i * 7);
        c.category = ClipCategory::links;
        c.renderType = RenderType::link;
        c.label = QStringLiteral("Link");
        c.meta = QStringLiteral("URL");
        c.linkHost = QStringLiteral("docs.example.com");
        c.linkTitle = sentence(rng, 5);
    } else if (kind < 7) {
        c.content = QStringLiteral("kubectl --context prod-%1 rollout restart deployment/api-%2 && kubectl get pods")
                        .arg(i)
                        .arg(i % 13);
        c.category = ClipCategory::commands;
        c.renderType = RenderType::command;
        c.label = QStringLiteral("Command");
        c.meta = QStringLiteral("Shell");
    } else if (kind < 8) {
        c.content = QStringLiteral("person%1@example.org").arg(i);
        c.category = ClipCategory::emails;
        c.renderType = RenderType::email;
        c.label = QStringLiteral("Email");
        c.meta = QStringLiteral("Email");
    } else if (kind < 9) {
        c.content = QString::number(100000 + i);
        c.category = ClipCategory::numbers;
        c.renderType = RenderType::number;
        c.label = QStringLiteral("Number");
        c.meta = QStringLiteral("Number");
        c.big = true;
    } else if (kind < 10) {
        c.content = QStringLiteral("sk_live_%1abcdEFGHijklMNOPqrstUVWX").arg(i, 8, 16, QLatin1Char('0'));
        c.category = ClipCategory::keys;
        c.renderType = RenderType::key;
        c.label = QStringLiteral("API Key");
        c.meta = QStringLiteral("Hidden");
        // Masked, and found by the later re-scoring, so it is kept on disk: a certain secret never
        // reaches the file, and a history read back from it would fall short of the 10,000 clips.
        c.secret = SecretVerdict{75, SecretKind::providerToken, false, std::nullopt, 1, true};
    } else if (kind < 17) {
        QString paragraph;
        for (int p = 0; p < 4; ++p)
            paragraph += sentence(rng, len(rng)) + QLatin1Char(' ');
        c.content = paragraph;
        c.category = ClipCategory::text;
        c.renderType = RenderType::text;
        c.label = QStringLiteral("Text");
        c.meta = QStringLiteral("%1 chars").arg(paragraph.size());
    } else {
        // Long pasted documents and code: the bulk of a real history's bytes.
        QString doc;
        for (int p = 0; p < 12; ++p)
            doc += sentence(rng, len(rng)) + ((p % 4 == 3) ? QStringLiteral("\n\n") : QStringLiteral(" "));
        c.content = doc;
        c.category = ClipCategory::text;
        c.renderType = RenderType::text;
        c.label = QStringLiteral("Text");
        c.meta = QStringLiteral("%1 chars").arg(doc.size());
    }
    c.displayValue = c.content.toString().trimmed();
    if (i % 5 == 0)
        c.tagIDs = {QUuid::createUuid()};
    if (i % 50 == 0)
        c.customLabel = QStringLiteral("saved %1").arg(i);
    if (!c.secret && i % 4 == 0)
        c.secret = SecretVerdict{5, SecretKind::none, false, std::nullopt, 1, false};
    return c;
}

inline const QList<ClipItem>& history()
{
    static const QList<ClipItem> clips = [] {
        std::mt19937 rng(42);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<ClipItem> list;
        list.reserve(clipCount);
        for (int i = 0; i < clipCount; ++i)
            list.append(makeClip(rng, i, now));
        return list;
    }();
    return clips;
}

} // namespace gloamer::bench
