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
