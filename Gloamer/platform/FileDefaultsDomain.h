#pragma once

#include "platform/DefaultsDomain.h"

#include <QMutex>

namespace gloamer {

// A defaults domain kept in one JSON file, rewritten atomically (mode 0600) after every change.
// Each value is stored with its type, so an Int stays an Int and data stays data across restarts.
// A file that cannot be read or decoded is set aside as "defaults.json.corrupt-<stamp>" and the domain
// starts empty; if it cannot be set aside the domain stays read-only for the session, so the user's
// settings are never overwritten by defaults.
class FileDefaultsDomain final : public DefaultsDomain {
    Q_OBJECT
public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit FileDefaultsDomain(QString filePath, Mode mode = Mode::ReadWrite, QObject* parent = nullptr);
    ~FileDefaultsDomain() override;

    // "$XDG_CONFIG_HOME/<domain>/defaults.json" (XDG_CONFIG_HOME defaults to ~/.config).
    static QString standardPath(const QString& domain);

    QString filePath() const { return m_filePath; }
    // False when the file could not be read or decoded at start (the domain is then read-only) or
    // when the last write failed.
    bool isHealthy() const;
    QString lastError() const;

    // The JSON form of a set of values, and back; exposed for tests.
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& bytes);

protected:
    bool acceptsChanges() const override;
    // Writes every value; a failure leaves them in memory and the domain unhealthy until a write
    // succeeds again, and answers what failed.
    std::optional<QString> valuesChanged(const QVariantMap& values) override;

private:
    void load();

    QString m_filePath;
    Mode m_mode;
    // Guards the health below; taken inside the values' lock, never around it.
    mutable QMutex m_lock;
    bool m_writable = true;
    bool m_healthy = true; // the file was read (or there was none)
    bool m_writeFailed = false;
    QString m_lastError;
};

} // namespace gloamer
