#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace gloamer {

// Where captured screenshots wait until a report copies them: a private folder (0700) of this user and
// this process in the temporary directory, removed at quit; at launch the folders of this user's
// instances that are no longer running go, so no capture of the screen outlives the session that took
// it. Another running instance's folder is left alone: its report may still be waiting for its shots.
class ScreenshotFolder {
public:
    // `base`: the temporary directory.
    explicit ScreenshotFolder(QString base);
    // Removes it with its files.
    ~ScreenshotFolder();

    QString path() const { return m_path; }
    // Removes every file in it (and makes it when missing).
    void clear() const;
    // Writes "glbug-<UUID>.png" (0600); its path, or nothing when it could not be written.
    std::optional<QString> save(const QImage& image) const;

private:
    QString m_path;
};

} // namespace gloamer
