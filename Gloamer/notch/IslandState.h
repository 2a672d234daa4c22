#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace gloamer {

// What the island shows; the controller drives it, the view draws it. Each setter publishes a change
// only when the value differs. `changed` is animated by the view (the island grows and shrinks on
// springs, the content fades, a new value slides in); `snapped` asks the view to take the state as it
// is, without animation.
class IslandState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool expanded() const { return m_expanded; }
    bool contentShown() const { return m_contentShown; }
    const QStringList& candidates() const { return m_candidates; }
    int index() const { return m_index; }
    bool arrowsLive() const { return m_arrowsLive; }
    const QString& typed() const { return m_typed; }

    void setExpanded(bool expanded);
    void setContentShown(bool shown);
    void setCandidates(const QStringList& candidates);
    void setIndex(int index);
    void setArrowsLive(bool live);
    void setTyped(const QString& typed);

    // The selected value: the index held to the list; none for an empty list.
    std::optional<QString> selectedValue() const;

    // Several assignments, then one `snapped` instead of animated changes.
    template <typename F> void withoutAnimation(F&& assign)
    {
        const bool wasBlocked = blockSignals(true);
        assign();
        blockSignals(wasBlocked);
        emit snapped();
    }

signals:
    void changed();
    void snapped();

private:
    template <typename T> void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    bool m_expanded = false;
    bool m_contentShown = false;
    QStringList m_candidates;
    int m_index = 0;
    bool m_arrowsLive = false;
    QString m_typed;
};

} // namespace gloamer
