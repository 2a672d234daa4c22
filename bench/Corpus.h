#pragma once

// The seeded corpus of realistic clipboard texts the benchmarks load, so that their figures compare
// with other clipboard managers fed the same texts. The texts come from corpus.py (GLOAMER_CORPUS_SCRIPT,
// else shared/bench/corpus.py beside the source tree or one of its parents), run once with python3; its
// output is kept beside the benchmark programs until the script changes.
#include "model/ClipItem.h"
#include "rules/Categorizer.h"
#include "stores/RecordCodec.h"
#include "stores/SecretRescoring.h"
#include "stores/ClipStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace gloamer::bench {

inline constexpr int corpusSize = 10000;

inline QString corpusScript()
{
    const QString fromEnv = qEnvironmentVariable("GLOAMER_CORPUS_SCRIPT");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // A checkout keeps the shared folder beside it; a worktree one or more levels further down.
    QDir dir(QStringLiteral(GLOAMER_SOURCE_DIR));
    do {
        const QString candidate = dir.filePath(QStringLiteral("../shared/bench/corpus.py"));
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    } while (dir.cdUp());
    return {};
}

// The corpus texts in the script's order (the first is the newest clip of a history). Exits the
// benchmark when the script is missing or fails: every figure depends on it.
inline const QStringList& corpusTexts()
{
    static const QStringList texts = [] {
        const QString script = corpusScript();
        if (script.isEmpty()) {
            std::fprintf(stderr, "corpus.py not found: set GLOAMER_CORPUS_SCRIPT\n");
            std::exit(2);
        }
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        const QString cache = QString::fromStdString((self.parent_path() / "corpus-10000-1.bin").string());
        const QFileInfo cached(cache);
        if (!cached.exists() || cached.lastModified() < QFileInfo(script).lastModified()) {
            QProcess python;
            python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            python.start(QStringLiteral("python3"), {script, QString::number(corpusSize), cache, QStringLiteral("1")});
            if (!python.waitForFinished(120000) || python.exitCode() != 0) {
                std::fprintf(stderr, "%s failed\n", qPrintable(script));
                std::exit(2);
            }
        }
        QFile file(cache);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(cache));
            std::exit(2);
        }
        QStringList list;
        list.reserve(corpusSize);
        for (const QByteArray& text : file.readAll().split('\0'))
            if (!text.isEmpty())
                list.append(QString::fromUtf8(text));
        return list;
    }();
    return texts;
}

// The UTF-8 size of the corpus, for figures per byte.
inline qsizetype corpusBytes()
{
    qsizetype total = 0;
    for (const QString& text : corpusTexts())
        total += text.toUtf8().size();
    return total;
}

// The corpus as a history of plain text clips captured from a terminal a minute apart, filed as
// capture files them. `scored`: each clip carries the current model's verdict, as a history does once
// its launch re-score ran; otherwise none does, as after an upgrade of the model.
inline QList<ClipItem> corpusHistory(bool scored)
{
    const QStringList& texts = corpusTexts();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<ClipItem> clips;
    clips.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ClipItem clip
            = Categorizer::classify(texts[i], QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"));
        clip.date = now.addSecs(-qint64(i) * 60);
        clips.append(std::move(clip));
    }
    if (!scored)
        return clips;
    // The model is pure: score slices on every core, as the program's own re-score would produce.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype slice = (clips.size() + threads - 1) / threads;
    std::vector<QHash<QUuid, SecretVerdict>> verdicts(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] { verdicts[t] = SecretRescoring::scoreAll(clips.mid(t * slice, slice), {}); });
    for (std::thread& worker : workers)
        worker.join();
    for (ClipItem& clip : clips)
        for (const auto& part : verdicts)
            if (const auto v = part.constFind(clip.id); v != part.cend())
                clip.secret = *v;
    return clips;
}

// The history file the program writes for these clips.
inline QByteArray encodedHistory(const QList<ClipItem>& clips)
{
    return *RecordCodec::encodeClips(clips, &ClipStore::isWrittenToDisk);
}

} // namespace gloamer::bench
