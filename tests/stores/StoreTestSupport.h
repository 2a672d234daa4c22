#pragma once

#include "model/ClipItem.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

namespace gloamer::test {

inline ClipItem textClip(const QString &content, const QDateTime &date = QDateTime::fromSecsSinceEpoch(1735787045, Qt::UTC))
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

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace gloamer::test
