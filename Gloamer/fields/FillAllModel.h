#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace gloamer {

// One field of the form under review.
struct FillAllRow {
    enum class Tier { Remembered, TitleGuess, NoValue, NotExamined };

    int id = 0; // the field's index in the enumeration
    QString label;
    QStringList candidates; // best first
    Tier tier = Tier::NoValue;
    bool alreadyFilled = false;
    int selectedCandidate = 0; // may lie outside `candidates`: no value
    bool enabled = false;

    bool hasUsableCandidate() const { return selectedCandidate >= 0 && selectedCandidate < candidates.size(); }
    bool operator==(const FillAllRow&) const = default;

    static QString tierName(Tier tier);
    static std::optional<Tier> tierFromName(const QString& name);
};

// What examining the window found.
struct FillAllOutcome {
    enum class Kind { IgnoredApp, NothingRemembered, NothingExamined, NothingExposed, Rows };

    Kind kind = Kind::NothingExposed;
    QString appName; // IgnoredApp
    int examined = 0; // NothingRemembered
    int notExamined = 0; // NothingRemembered
    int fieldCount = 0; // NothingExamined

    static FillAllOutcome ignoredApp(const QString& name) { return {Kind::IgnoredApp, name, 0, 0, 0}; }
    static FillAllOutcome nothingRemembered(int examined, int notExamined)
    {
        return {Kind::NothingRemembered, {}, examined, notExamined, 0};
    }
    static FillAllOutcome nothingExamined(int fieldCount) { return {Kind::NothingExamined, {}, 0, 0, fieldCount}; }
    static FillAllOutcome nothingExposed() { return {}; }
    static FillAllOutcome rows() { return {Kind::Rows, {}, 0, 0, 0}; }
    bool operator==(const FillAllOutcome&) const = default;
};

// One confirmed row: the row's id and the chosen value.
struct FillAllChoice {
    int index = 0;
    QString value;
    bool operator==(const FillAllChoice&) const = default;
};

// The keys the review panel understands, by their Carbon key codes (the program's one key table).
enum class FillAllKey { Up, Down, Left, Right, Space, Return, Escape };
std::optional<FillAllKey> fillAllKeyFromKeyCode(std::uint16_t keyCode);

enum class FillAllCommand { Handled, Confirm, Dismiss };

// The review panel's model.
struct FillAllModel {
    std::vector<FillAllRow> rows;
    FillAllOutcome outcome;
    bool truncated = false; // a walk limit was reached: more fields may exist
    int selection = 0;

    static FillAllModel make(std::vector<FillAllRow> rows, bool truncated);
    FillAllCommand apply(FillAllKey key);
    std::vector<FillAllChoice> confirmedChoices() const;

    bool operator==(const FillAllModel&) const = default;

private:
    void cycleCandidate(int delta);
};

} // namespace gloamer
