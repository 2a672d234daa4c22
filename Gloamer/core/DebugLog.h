#pragma once

#include <QAnyStringView>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace gloamer {

// The application's in-memory diagnostic log. Nothing is written to disk while the application runs;
// the user exports it to the Desktop or into a bug report. Any thread may record.
//
// Debug and info messages are passed as callables and are built only while the verbose gate is open,
// so with the gate closed (always, in the shared log) they cost nothing. Warnings and errors are
// always recorded. User content never goes in the clear: pass it through `sensitive`.
class DebugLog {
public:
    enum class Level { Debug, Info, Warn, Error };

    struct Entry {
        QDateTime time;
        Level level = Level::Debug;
        QString category;
        QString message;
        bool operator==(const Entry&) const = default;
    };

    using VerboseGate = std::function<bool()>;

    // What the export header says about services other parts of the application own. Unset providers,
    // and providers that answer nothing, print "?".
    struct FrontmostApp {
        std::optional<QString> identifier;
        std::optional<QString> name;
    };
    using TrustProvider = std::function<std::optional<bool>()>;
    using FrontmostProvider = std::function<std::optional<FrontmostApp>()>;

    static constexpr int standardCapacity = 2000;

    // The standard gate: closed on every call; no setting opens it.
    static bool standardGate() { return false; }

    explicit DebugLog(VerboseGate verboseGate = &DebugLog::standardGate, int capacity = standardCapacity);
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // The process's log (capacity 2000, standard gate).
    static DebugLog& shared();

    // "DEBUG", "INFO", "WARN", "ERROR"; and back (any other text gives nothing).
    static QString levelName(Level level);
    static std::optional<Level> levelFromName(QStringView name);

    bool isVerbose() const { return m_verboseGate && m_verboseGate(); }
    // Replaces the gate; for a test that must see what an open gate would let through. Main thread.
    void setVerboseGate(VerboseGate gate) { m_verboseGate = std::move(gate); }

    // `message` is a callable returning the text (QString); it is called only when the gate is open.
    template <class Category, class MakeMessage> void debug(const Category& category, MakeMessage&& message)
    {
        if (isVerbose())
            record(Level::Debug, QAnyStringView(category).toString(), QString(std::forward<MakeMessage>(message)()));
    }
    template <class Category, class MakeMessage> void info(const Category& category, MakeMessage&& message)
    {
        if (isVerbose())
            record(Level::Info, QAnyStringView(category).toString(), QString(std::forward<MakeMessage>(message)()));
    }
    void warn(const QString& category, const QString& message) { record(Level::Warn, category, message); }
    void error(const QString& category, const QString& message) { record(Level::Error, category, message); }

    // A copy of the retained entries, oldest first.
    QList<Entry> entries() const;
    int capacity() const { return m_capacity; }

    // The redaction token of a user value: "-" for nothing or "", else "#" and the first six base-36
    // digits of the FNV-1a 64-bit hash of its UTF-8 bytes. Stable across runs.
    static QString sensitive(const std::optional<QString>& value);
    static QString sensitive(const QString& value) { return sensitive(std::optional<QString>(value)); }
    static QString sensitive(QStringView value) { return sensitive(value.toString()); }
    static QString sensitive(const char* utf8) { return sensitive(QString::fromUtf8(utf8)); }
    static QString sensitive(std::nullopt_t) { return sensitive(std::optional<QString>()); }

    // "HH:mm:ss.SSS [LEVEL] [category] message" per entry (local time), joined by "\n".
    static QString formatEntries(const QList<Entry>& entries);
    // "yyyy-MM-dd-HHmmss" in local time, for names of exported files and report folders.
    static QString fileStamp(const QDateTime& time);

    // The 13 header lines, then the formatted entries, then "\n".
    QString exportText() const;
    // Writes the export atomically to "<Desktop>/Gloamer-debug-<stamp>.log", making the Desktop first
    // when it is missing; the file's path, or what failed (the caller reports it).
    std::expected<QString, QString> exportToDesktop() const;
    // The same into another folder.
    std::expected<QString, QString> exportTo(const QString& folder) const;
    // The user's Desktop folder as the desktop names it (the XDG desktop dir, which follows
    // xdg-user-dirs), else "~/Desktop". It may not exist yet.
    static QString desktopPath();
    // Makes `folder` and every missing folder above it (mode 0755 as the umask allows, as the desktop
    // would); the system's words for the first that could not be made.
    static std::expected<void, QString> makeFolder(const QString& folder);

    // Installed by the owners of the trust monitor and the frontmost-application seam.
    void setTrustProvider(TrustProvider provider);
    void setFrontmostProvider(FrontmostProvider provider);

private:
    void record(Level level, const QString& category, const QString& message);

    mutable QMutex m_lock;
    QList<Entry> m_entries;
    int m_capacity;
    VerboseGate m_verboseGate;
    mutable QMutex m_providerLock;
    TrustProvider m_trustProvider;
    FrontmostProvider m_frontmostProvider;
};

} // namespace gloamer
