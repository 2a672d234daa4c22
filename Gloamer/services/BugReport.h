#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace gloamer {

// A bug report: a folder "Gloamer-bug-<stamp>" on the Desktop with "report.md" and copies of the
// screenshots, and a zip of that folder beside it. Folder 0700, files 0600. A second report in the same
// second gets "-2", "-3" rather than writing over the first. Main thread (it blocks while copying).
namespace BugReport {

struct Result {
    QString folder;
    QString markdown;
    std::optional<QString> zip;
    int screenshotCount = 0;
};

struct Environment {
    QString desktop; // where the report goes
    QDateTime now; // names the report
    QString logExport; // the debug log's export text, ending in a line feed
};

// Makes the Desktop when it is missing. What failed when the folder or the report can't be written
// (logged in "report").
std::expected<Result, QString> create(
    const QString& description, const QStringList& screenshots, const Environment& environment);
// "<directory>/<name>.zip" with the folder at its top, or nothing when it could not be written.
std::optional<QString> zipFolder(const QString& folder, const QString& name, const QString& directory);
QString markdownBody(const QString& description, const QStringList& fileNames, const QString& logExport);

} // namespace BugReport

} // namespace gloamer
