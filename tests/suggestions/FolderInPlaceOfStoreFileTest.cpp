// A folder standing where a store keeps its file, made before the program starts or while it runs
// (by hand, by a sync tool): no save can rename onto a folder, so every change of the run would be
// lost. Every file the program keeps in its data folder, and its settings, sets the folder aside
// whole and saves.
#include "LearnedValuesWorld.h"
#include "platform/FileDefaultsDomain.h"
#include "platform/sim/SimulatedScheduler.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"
#include "stores/TagStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// A store opened on a path: `add` makes one change that names `value`, `holds` says whether the store
// has it.
struct Opened {
    std::function<void(const QString& value)> add;
    std::function<bool(const QString& value)> holds;
};

struct World : LearnedValuesWorld {
    SimulatedScheduler scheduler;
    ClipImageStore images{path(QStringLiteral("images")), &writer};
};

struct StoreCase {
    const char* file;
    const char* asideAs; // the set-aside name's suffix, before the time stamp
    std::function<Opened(World&, const QString& path)> open;
};

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ClipItem textClip(const QString& content)
{
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = content;
    clip.renderType = RenderType::text;
    clip.label = QStringLiteral("Text");
    clip.displayValue = content;
    clip.date = QDateTime::currentDateTimeUtc();
    clip.meta = QStringLiteral("Text");
    return clip;
}

const StoreCase storeCases[] = {
    {"history.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<ClipStore>(path, w.scheduler, w.images, w.writer);
            store->ensureLoaded();
            return Opened{[store](const QString& v) { store->add(textClip(v)); },
                [store](const QString& v) {
                    return std::any_of(store->items().begin(), store->items().end(),
                        [&](const ClipItem& clip) { return clip.content == v; });
                }};
        }},
    {"folders.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<FolderStore>(path, w.scheduler, w.writer);
            return Opened{[store](const QString& v) { store->add(v, QStringLiteral("#336699")); },
                [store](const QString& v) {
                    return std::any_of(store->folders().begin(), store->folders().end(),
                        [&](const Folder& folder) { return folder.name == v; });
                }};
        }},
    {"tags.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<TagStore>(path, w.writer);
            return Opened{[store](const QString& v) { store->add(v, QStringLiteral("#336699")); },
                [store](const QString& v) {
                    return std::any_of(
                        store->tags().begin(), store->tags().end(), [&](const Tag& tag) { return tag.name == v; });
                }};
        }},
    {"secret-choices.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<SecretChoiceStore>(path, w.writer);
            return Opened{[store](const QString& v) { store->markNotSecret(v); },
                [store](const QString& v) { return store->isMarkedNotSecret(v); }};
        }},
    {"suggestions.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<SuggestionStore>(path, w.writer, w.clock());
            const FieldContext field = fieldNamed(QStringLiteral("userEmail"));
            return Opened{[store, field](const QString& v) { store->record(field, v, LearnSource::Explicit); },
                [store, field](const QString& v) {
                    const auto candidates = store->candidates(field);
                    return std::any_of(
                        candidates.begin(), candidates.end(), [&](const FieldSuggestion& s) { return s.value == v; });
                }};
        }},
    {"roles.json", ".unreadable-",
        [](World& w, const QString& path) {
            auto store = std::make_shared<SemanticRoleStore>(path, w.writer, w.clock());
            return Opened{[store](const QString& v) {
                              store->record(SemanticRole::email, v, QStringLiteral("sig"), LearnSource::Explicit);
                          },
                [store](const QString& v) {
                    const auto values = store->roles().value(SemanticRole::email);
                    return std::any_of(values.begin(), values.end(), [&](const RoleValue& r) { return r.value == v; });
                }};
        }},
    {"defaults.json", ".corrupt-",
        [](World&, const QString& path) {
            auto settings = std::make_shared<FileDefaultsDomain>(path);
            return Opened{[settings](const QString& v) { settings->setString(v, v); },
                [settings](const QString& v) { return settings->stringValue(v) == v; }};
        }},
};

enum class When { beforeTheStart, betweenSaves };

struct Timing {
    const char* name;
    When when;
    bool holdsAFile;
};

// One store and one timing; a failed assertion ends only this case.
void check(const StoreCase& store, const Timing& timing)
{
    World world;
    LogCapture log;
    const QString name = QString::fromLatin1(store.file);
    const QString path = world.path(name);
    const auto makeFolder = [&] {
        world.writer.flush();
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
        if (timing.holdsAFile)
            ASSERT_TRUE(put(path + QStringLiteral("/inside.txt"), "kept"));
    };
    std::optional<Opened> opened;
    if (timing.when == When::beforeTheStart) {
        ASSERT_NO_FATAL_FAILURE(makeFolder());
        opened = store.open(world, path);
    } else {
        opened = store.open(world, path);
        opened->add(QStringLiteral("before the folder"));
        ASSERT_NO_FATAL_FAILURE(makeFolder());
    }
    opened->add(QStringLiteral("after the folder"));
    world.writer.flush();

    EXPECT_TRUE(QFileInfo(path).isFile()) << "the change is not on disk";
    const QStringList aside
        = QDir(world.dir.path()).entryList({name + QLatin1String(store.asideAs) + u'*'}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1) << QDir(world.dir.path()).entryList().join(u' ').toStdString();
    const QString asidePath = world.path(aside.first());
    EXPECT_EQ(QDir(asidePath).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        timing.holdsAFile ? QStringList{QStringLiteral("inside.txt")} : QStringList{});
    if (timing.holdsAFile)
        EXPECT_EQ(contents(asidePath + QStringLiteral("/inside.txt")), "kept");
    EXPECT_TRUE(log.messages().filter(QStringLiteral("SAVE FAILED")).isEmpty())
        << log.messages().join(u'\n').toStdString();

    // What a restart reads back.
    opened.reset();
    world.writer.flush();
    const Opened reopened = store.open(world, path);
    EXPECT_TRUE(reopened.holds(QStringLiteral("after the folder")));
    if (timing.when == When::betweenSaves)
        EXPECT_TRUE(reopened.holds(QStringLiteral("before the folder")));
}

TEST(FolderInPlaceOfStoreFile, IsSetAsideWholeAndTheChangesAreSaved)
{
    const Timing timings[] = {
        {"an empty folder there at the start", When::beforeTheStart, false},
        {"a folder holding a file there at the start", When::beforeTheStart, true},
        {"an empty folder made between two saves", When::betweenSaves, false},
        {"a folder holding a file made between two saves", When::betweenSaves, true},
    };
    for (const StoreCase& store : storeCases) {
        for (const Timing& timing : timings) {
            SCOPED_TRACE(std::string(store.file) + ", " + timing.name);
            check(store, timing);
        }
    }
}

} // namespace
