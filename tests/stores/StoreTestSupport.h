#pragma once

#include "model/ClipItem.h"
#include "platform/sim/SimulatedScheduler.h"
#include "stores/RecordCodecWorkers.h"
#include "stores/StoreWriter.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUuid>

#include <utility>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace gloamer::test {

inline ClipItem textClip(
    const QString& content, const QDateTime& date = QDateTime::fromSecsSinceEpoch(1735787045, Qt::UTC))
{
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = content;
    clip.category = ClipCategory::text;
    clip.renderType = RenderType::text;
    clip.label = QStringLiteral("Text");
    clip.displayValue = content.trimmed();
    clip.sourceAppName = QStringLiteral("Editor");
    clip.date = date;
    clip.meta = QStringLiteral("%1 chars").arg(content.size());
    return clip;
}

inline SecretVerdict verdict(std::int64_t score, std::optional<SecretChoice> choice = std::nullopt,
    std::int64_t modelVersion = 1, bool assessedLater = false)
{
    SecretVerdict v;
    v.score = score;
    v.kind = score >= 60 ? SecretKind::token : SecretKind::none;
    v.choice = choice;
    v.modelVersion = modelVersion;
    v.assessedLater = assessedLater;
    return v;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// One store's file in a folder of its own, with the clock and the writer its stores save through.
// Every look at the file waits for the writer first, so a test sees what the stores have saved.
class StoreFixture : public ::testing::Test {
protected:
    explicit StoreFixture(QString fileName) : m_fileName(std::move(fileName)) { }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(m_fileName); }
    void flush() { m_writer.flush(); }
    QByteArray bytes()
    {
        flush();
        return readAll(path());
    }
    bool written()
    {
        flush();
        return QFileInfo::exists(path());
    }
    // Removes the file so that a following save is visible as its reappearance.
    void forgetFile()
    {
        flush();
        QFile::remove(path());
    }
    // A store over the file, as it stands once what earlier stores saved is written.
    template <typename Store> std::unique_ptr<Store> open()
    {
        flush();
        if constexpr (std::is_constructible_v<Store, QString, Scheduler&, StoreWriter&>)
            return std::make_unique<Store>(path(), m_scheduler, m_writer);
        else
            return std::make_unique<Store>(path(), m_writer);
    }

    QTemporaryDir m_dir;
    SimulatedScheduler m_scheduler;
    StoreWriter m_writer; // after the folder: it is gone before the folder is

private:
    QString m_fileName;
};

// Holds every thread of the record decoder's pool until released, so that a history of more than one
// slice (over 512 clips) read ahead meanwhile is still decoding, however fast the machine.
class HeldDecodeWorkers {
public:
    HeldDecodeWorkers() : m_count(RecordCodec::workerPool().maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            RecordCodec::workerPool().start([this] {
                m_holding.release();
                m_gate.acquire();
            });
        m_holding.acquire(m_count);
    }
    ~HeldDecodeWorkers() { release(); }
    HeldDecodeWorkers(const HeldDecodeWorkers&) = delete;
    HeldDecodeWorkers& operator=(const HeldDecodeWorkers&) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate.release(m_count);
    }

private:
    const int m_count;
    QSemaphore m_holding;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace gloamer::test
