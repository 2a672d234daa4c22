// Remembered values at a heavy user's size: 10,000 learned values (2,000 fields x 5, 11 roles x 100)
// beside a 10,000-clip history of which 1,000 carry labels. Measures a field's lookup, a Smart Fill
// guess that finds nothing (warm, and cold after the history changed), classifying 1,000 fields,
// and one recorded value: the main thread's part and the time until the writer replaced the file.
// Prints median and p95 of each, and the memory the stores and the engine add to a program that
// already holds the history.
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "rules/Categorizer.h"
#include "suggestions/RoleClassifier.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionEngine.h"
#include "suggestions/SuggestionStore.h"

#include "ProcessFigures.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace gloamer;
using namespace gloamer::bench;
using Clock = std::chrono::steady_clock;

namespace {

FieldContext fieldNumber(int i)
{
    FieldContext context;
    context.appBundleID = QStringLiteral("org.example.app%1").arg(i % 40);
    context.urlHost = QStringLiteral("shop%1.example.com").arg(i % 97);
    context.fieldRole = QStringLiteral("AXTextField");
    context.fieldIdentifier = QStringLiteral("field_%1").arg(i);
    context.fieldLabel = QStringLiteral("Custom field %1").arg(i);
    return context;
}

const QStringList roleLabels{"First name", "Last name", "Full name", "Email", "Phone", "Street address", "City",
    "Postal code", "Country", "Company", "National ID"};

FieldContext roleField(int role, int site)
{
    FieldContext context;
    context.appBundleID = QStringLiteral("firefox");
    context.urlHost = QStringLiteral("site%1.example.org").arg(site);
    context.fieldRole = QStringLiteral("AXTextField");
    context.fieldLabel = roleLabels[role];
    return context;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* figure, std::vector<double> samples)
{
    std::printf("%-48s median %8.3f ms   p95 %8.3f ms   (%zu runs)\n", figure, percentile(samples, 0.5),
        percentile(samples, 0.95), samples.size());
}

std::vector<double> timeEach(int runs, const std::function<void(int)>& work)
{
    std::vector<double> samples;
    samples.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work(i);
        samples.push_back(ms(Clock::now() - start));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const double emptyPss = treePssMb(getpid());

    // 10,000 clips, 1,000 of them labelled: the history the idle program holds already.
    QList<ClipItem> clips;
    for (int i = 0; i < 10000; ++i) {
        ClipItem clip = Categorizer::classify(
            QStringLiteral("clip number %1 with some ordinary words in it").arg(i), QString(), std::nullopt);
        if (i % 10 == 0)
            clip.customLabel = QStringLiteral("Label %1").arg(i);
        clips.append(clip);
    }
    const double idlePss = treePssMb(getpid());

    StoreWriter writer;
    SuggestionStore suggestions(dir.filePath(QStringLiteral("suggestions.json")), writer);
    SemanticRoleStore roles(dir.filePath(QStringLiteral("roles.json")), writer);
    InMemoryDefaultsDomain defaults;
    SettingsStore settings(defaults, [](const QString&) { return false; });

    // 2,000 fields x 5 values, then 11 roles x 100 values (each recorded in two places, so promoted),
    // handed over as a load would: the stores alone hold them.
    SuggestionStore::Entries entries;
    for (int f = 0; f < 2000; ++f) {
        QList<FieldSuggestion> list;
        for (int v = 0; v < 5; ++v)
            list.append(FieldSuggestion{QStringLiteral("value %1 of field %2").arg(v).arg(f), 5 - v,
                QDateTime::currentDateTimeUtc(), std::nullopt});
        entries.insert(*fieldNumber(f).signature(), list);
    }
    suggestions.setEntries(std::move(entries));
    SemanticRoleStore::Roles remembered;
    for (int r = 0; r < 11; ++r) {
        QList<RoleValue> list;
        for (int v = 0; v < 100; ++v)
            list.append(RoleValue{QStringLiteral("role %1 value %2").arg(r).arg(v), 2, QDateTime::currentDateTimeUtc(),
                {QStringLiteral("aaaaaaaa"), QStringLiteral("bbbbbbbb")}, std::nullopt});
        remembered.insert(allSemanticRoles[std::size_t(r)], list);
    }
    roles.setRoles(std::move(remembered));

    SuggestionEngine engine(
        settings, suggestions, roles, [&clips] { return clips; }, [](const QString&) { return false; });

    report("lookup hit (field with 5 values)", timeEach(2000, [&](int i) {
        const auto found = engine.resolveCandidates(fieldNumber(i % 2000));
        if (found.isEmpty())
            std::abort();
    }));

    FieldContext unknown;
    unknown.appBundleID = QStringLiteral("org.example.unknown");
    unknown.fieldRole = QStringLiteral("AXTextField");
    unknown.fieldLabel = QStringLiteral("Frequent flyer number");
    report("Smart Fill miss, warm", timeEach(200, [&](int) { engine.resolveCandidates(unknown); }));
    report("Smart Fill miss, cold (history changed)", timeEach(50, [&](int) {
        engine.invalidatePreparedClips();
        engine.resolveCandidates(unknown);
    }));

    std::vector<FieldContext> contexts;
    for (int i = 0; i < 1000; ++i)
        contexts.push_back(roleField(i % 11, i));
    report("1,000 contexts classified", timeEach(30, [&](int) {
        for (const FieldContext& context : contexts)
            RoleClassifier::score(context);
    }));

    const QString file = dir.filePath(QStringLiteral("suggestions.json"));
    writer.flush();
    std::vector<double> enqueue, replaced;
    for (int i = 0; i < 40; ++i) {
        // The writer replaces the file by renaming a new one over it, so a new inode marks the write even
        // when two writes share a modification time.
        const auto inode = [&] {
            struct stat st { };
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t before = inode();
        const auto start = Clock::now();
        engine.recordLearned(QStringLiteral("fresh value %1").arg(i), fieldNumber(i), LearnSource::Explicit);
        enqueue.push_back(ms(Clock::now() - start));
        // Stamped from here, off the main thread's work: the writer replaces the file on its own.
        while (inode() == before && ms(Clock::now() - start) < 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        replaced.push_back(ms(Clock::now() - start));
        writer.flush();
    }
    report("record: main thread (engine, both stores)", enqueue);
    report("record: until the file is replaced", replaced);
    const double pss = treePssMb(getpid());
    std::printf(
        "%-48s %.1f MB over the program holding the history\n", "PSS with both stores and the engine", pss - idlePss);
    std::printf("%-48s %.1f MB over the empty process\n", "PSS with the history too", pss - emptyPss);
    return 0;
}
