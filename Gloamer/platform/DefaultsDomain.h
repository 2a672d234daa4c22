#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace gloamer {

// A user-defaults domain: typed values under string keys, absent until set.
//
// Stored types: Bool, Int (qint64), Double, String, string list, dictionary (QVariantMap whose values
// are these types again) and data (QByteArray). A typed getter answers nothing when the key is absent
// or holds another type, with one widening: an Int reads as a Double. Safe from any thread;
// `valueChanged` is emitted on the writing thread after the new value is readable.
// The values live here; a subclass adds where else they are kept and whether it takes changes.
class DefaultsDomain : public QObject {
    Q_OBJECT
public:
    enum class Type { Bool, Int, Double, String, StringList, Dictionary, Data };

    using QObject::QObject;
    ~DefaultsDomain() override;

    // The raw stored value, or nothing when absent.
    virtual std::optional<QVariant> value(const QString& key) const;
    virtual QStringList keys() const;
    // Stores a value. A QVariant of an unsupported type is refused (returns false, nothing changes);
    // an int or uint is stored as Int, a float as Double, a QVariantList of strings as a string list.
    // A domain that takes no changes refuses every value. When the domain could not keep the change
    // where it keeps its values (a settings file that could not be written), the value is held in
    // memory for the session, `saveFailed` is emitted and the answer is false.
    virtual bool setValue(const QString& key, const QVariant& value);
    // Stores several values as one change: no reader and no kept copy ever holds some of them without
    // the others. One unsupported value refuses them all (returns false, nothing changes). Answers
    // false, as setValue, when the change could not be kept.
    bool setValues(const QVariantMap& values);
    virtual void remove(const QString& key);

    bool contains(const QString& key) const { return value(key).has_value(); }
    std::optional<Type> typeOf(const QString& key) const;
    // True from a change that could not be kept until one is kept again: what the session changed is
    // then lost at quit.
    bool hasUnsavedChanges() const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
    void setInt(const QString& key, qint64 value) { setValue(key, QVariant(value)); }
    void setDouble(const QString& key, double value) { setValue(key, QVariant(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
    void setStringList(const QString& key, const QStringList& value) { setValue(key, QVariant(value)); }
    void setDictionary(const QString& key, const QVariantMap& value) { setValue(key, QVariant(value)); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, QVariant(value)); }

    // The stored type of a value, or nothing for a type the domain cannot hold.
    static std::optional<Type> typeOfVariant(const QVariant& value);
    // A value in the domain's canonical form (qint64, double, QStringList...), or nothing if unsupported.
    static std::optional<QVariant> normalized(const QVariant& value);

protected:
    // Equal values of equal types, nested dictionaries included (QVariant's own == equates 1 and 1.0).
    static bool identical(const QVariant& a, const QVariant& b);

    // What a domain that keeps its values somewhere adds. Both run with the values locked: whether
    // changes are taken at all, and the values after each change, kept or not (what failed).
    virtual bool acceptsChanges() const { return true; }
    virtual std::optional<QString> valuesChanged(const QVariantMap& values)
    {
        Q_UNUSED(values);
        return std::nullopt;
    }
    // Every value at once, as a domain loads them before anyone reads.
    void replaceValues(QVariantMap values);

signals:
    // A key was set (to a different value) or removed.
    void valueChanged(const QString& key);
    // A change could not be kept; `reason` says why. Emitted on the writing thread for every such change.
    void saveFailed(const QString& reason);
    // hasUnsavedChanges() changed.
    void unsavedChangesChanged(bool unsaved);

private:
    // Records whether the last change was kept; answers it, and whether the unsaved state flipped.
    bool noteKept(const std::optional<QString>& failure, bool& flipped);
    void announce(const std::optional<QString>& failure, bool flipped);

    mutable QMutex m_lock;
    QVariantMap m_values;
    bool m_unsaved = false;
};

} // namespace gloamer
