#pragma once

#include <QString>
#include <QStringList>

namespace gloamer::SelectionTargets {

// Targets of the selection protocol itself, Qt's in-process image alias, and the drawables older
// clients offer by id: none of them is content another owner could offer back.
inline bool isProtocolTarget(const QString& type)
{
    static const QStringList targets{QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR"),
        QStringLiteral("application/x-qt-image"), QStringLiteral("PIXMAP"), QStringLiteral("BITMAP")};
    return targets.contains(type);
}

// The targets Qt reads as plain text: one "text/plain" to a reader through Qt.
inline bool isPlainTextTarget(const QString& type)
{
    static const QStringList targets{
        QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT"), QStringLiteral("text/plain")};
    return targets.contains(type);
}

// The types an owner's answer may carry to be read as text: the plain-text targets and their MIME forms
// ("text/plain;charset=utf-8"). An answer of any other type (an INTEGER, a picture) is not text, even
// when it was asked for as text.
inline bool isTextAnswerType(const QString& type)
{
    return isPlainTextTarget(type) || type.startsWith(QLatin1String("text/plain;"));
}

} // namespace gloamer::SelectionTargets
