#pragma once

#include "model/ClipItem.h"
#include "stores/SecretRescoring.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>

namespace gloamer {

class ClipStore;
class FolderStore;
class SecretChoiceStore;

// The secret-value sets the paste and suggestion paths consult, kept current from the history and the
// folders; the background re-scoring after the user's not-secret choices changed; and the fix-ups
// after the stores are loaded. Main thread only.
class SecretUpkeep : public QObject {
    Q_OBJECT
public:
    struct ValueSets {
        QSet<QString> masked; // every value held secret (scored 60+, key-shaped, or marked)
        QSet<QString> marked; // the values the user marked secret
        qsizetype longest = 0; // the length of the longest value of either
        bool operator==(const ValueSets&) const = default;
    };

    // Trimmed of white space and line breaks; an e-mail address also lower-cased; in normalisation
    // form C.
    static QString normalForm(QStringView value);
    static ValueSets secretValueSets(const QList<const QList<ClipItem>*>& clipLists);

    SecretUpkeep(ClipStore& store, FolderStore& folders, SecretChoiceStore& choices, QObject* parent = nullptr);
    ~SecretUpkeep() override;

    // Fills both sets now and again after every change of the history or the folders.
    void watchSecretValues();
    void stopWatching();
    bool isWatching() const { return m_watching; }

    // Reloads the choices and re-scores history and folders in the background; a running re-scoring
    // is cancelled first.
    void refreshSecretState();
    void cancelRefresh();
    bool isRefreshing() const;

    // Folder migration, secret-state refresh, pruning of expired history.
    void applyPostLoadFixups();

    // Both answer from the whole history: one still decoding is waited for first.
    bool isMaskedValue(QStringView value) const;
    bool isMarkedSecretValue(QStringView value) const;

signals:
    void secretValuesChanged();

private:
    void recompute();
    // Whether `set` holds the normal form of `value`. A value far longer than any held is no member,
    // and is turned down without making its normal form: a copied text may be hundreds of megabytes.
    bool holds(const QSet<QString>& set, QStringView value) const;

    ClipStore& m_store;
    FolderStore& m_folders;
    SecretChoiceStore& m_choices;
    ValueSets m_sets;
    bool m_watching = false;
    QList<QMetaObject::Connection> m_connections;
    RescoreJob m_historyJob;
    RescoreJob m_folderJob;
};

} // namespace gloamer
