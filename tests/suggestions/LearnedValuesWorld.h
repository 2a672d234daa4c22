#pragma once

#include "fields/FieldContext.h"
#include "stores/StoreWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gloamer::test {

// A data folder, the writer the stores save through and a clock that moves only when a test moves it.
// Every look at a file waits for the writer first, so a test sees what the stores have saved.
struct LearnedValuesWorld {
    QTemporaryDir dir;
    mutable StoreWriter writer; // after the folder: it is gone before the folder is
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

    std::function<QDateTime()> clock()
    {
        return [this] { return now; };
    }
    void advance(int seconds) { now = now.addSecs(seconds); }
    QString path(const QString& name) const { return dir.filePath(name); }

    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        writer.flush();
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString& name) const
    {
        writer.flush();
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList setAside(const QString& name) const
    {
        writer.flush();
        return QDir(dir.path()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
    }
};

// Two spellings of a value: one text for the user when canonically equivalent (typed precomposed,
// pasted decomposed), two otherwise.
struct SpellingCase {
    const char* name;
    QString first;
    QString second;
    bool oneValue;
};

inline const SpellingCase spellingCases[] = {
    {"precomposed_then_decomposed", QStringLiteral("Jos\u00E9"), QStringLiteral("Jose\u0301"), true},
    {"decomposed_then_precomposed", QStringLiteral("Jose\u0301"), QStringLiteral("Jos\u00E9"), true},
    {"angstrom_sign_and_ring", QStringLiteral("\u212Bngstr\u00F6m"), QStringLiteral("A\u030Angstro\u0308m"), true},
    {"hangul_syllables_and_jamo", QStringLiteral("\uD55C\uAE00"),
        QStringLiteral("\u1112\u1161\u11AB\u1100\u1173\u11AF"), true},
    {"accent_dropped_is_another_value", QStringLiteral("Jos\u00E9"), QStringLiteral("Jose"), false},
    {"ligature_is_another_value", QStringLiteral("\uFB01le"), QStringLiteral("file"), false},
};

inline void PrintTo(const SpellingCase& c, std::ostream* out)
{
    *out << c.name;
}

inline std::string spellingName(const testing::TestParamInfo<SpellingCase>& info)
{
    return info.param.name;
}

// A field with a stable signature from its identifier.
inline FieldContext fieldNamed(const QString& identifier, const QString& label = {})
{
    FieldContext context;
    context.appBundleID = QStringLiteral("org.example.form");
    context.fieldRole = QStringLiteral("AXTextField");
    context.fieldIdentifier = identifier;
    if (!label.isEmpty())
        context.fieldLabel = label;
    return context;
}

} // namespace gloamer::test
