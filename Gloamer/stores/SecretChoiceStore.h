#pragma once

#include "stores/NotSecretSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace gloamer {

class StoreWriter;

// The values the user declared not secret, kept only as salted SHA-256 fingerprints so the file
// reveals nothing about the values. "secret-choices.json": {"salt": <Base64>, "notSecret": [...]},
// oldest first, at most 10,000. Main thread only.
class SecretChoiceStore : public QObject {
    Q_OBJECT
public:
    static constexpr int maxFingerprints = 10000;

    // The writer, which outlives the store, saves the file.
    SecretChoiceStore(QString savePath, StoreWriter& writer, QObject* parent = nullptr);

    // Back to a fresh salt and an empty list, then the file again.
    void reload();

    void markNotSecret(QStringView value);
    void unmarkNotSecret(QStringView value);
    // Whether the value was declared not secret; hashes nothing while the list is empty.
    bool isMarkedNotSecret(QStringView value) const;

    const QByteArray& salt() const { return m_salt; }
    const QSet<QString>& notSecretSet() const { return m_notSecretSet; }
    const QList<QString>& notSecretList() const { return m_notSecret; }
    // A copy for background re-scoring.
    NotSecretSnapshot snapshot() const { return {m_salt, m_notSecretSet}; }

    // 64 lower-case hex digits: SHA-256 over the salt, then the UTF-8 of the value trimmed of white
    // space and line breaks.
    static QString fingerprint(QStringView value, const QByteArray& salt);
    // 32 bytes from the system's cryptographic random source.
    static QByteArray makeSalt();

    // What the file holds; nothing when it is not a readable file of this store.
    struct FileContents {
        QByteArray salt;
        QList<QString> notSecret;
    };
    static std::optional<FileContents> decode(QByteArray bytes);

signals:
    // A save did not reach the disk (already written to the debug log); the owner tells the user.
    void saveFailed();

private:
    void load();
    void save();

    QString m_savePath;
    StoreWriter& m_writer;
    QByteArray m_salt;
    QList<QString> m_notSecret;
    QSet<QString> m_notSecretSet;
};

} // namespace gloamer
