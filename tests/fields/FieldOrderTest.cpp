#include "fields/FieldOrder.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

// A field on a form laid out in rows 40 pixels apart, 30 high; `column` 0 at x 100, 1 at x 400.
QRect at(int row, int column = 0, int height = 30)
{
    return QRect(100 + 300 * column, 40 * row, 200, height);
}

} // namespace

TEST(FieldOrder, RowsFollowTheScreenOnlyWhereTheListingPlainlyRunsAgainstIt)
{
    struct Case {
        const char* name;
        std::vector<std::optional<QRect>> frames; // in listed order
        std::optional<std::vector<int>> order;
    } cases[] = {
        {"listed as on screen", {at(0), at(1), at(2)}, std::nullopt},
        // A GTK 3 grid lists its last row first.
        {"bottom row first", {at(2), at(1), at(0)}, std::vector<int>{2, 1, 0}},
        {"one row out of place", {at(0), at(2), at(1)}, std::vector<int>{0, 2, 1}},
        // Read down each column: the listing is meant so.
        {"two columns, down each", {at(0, 0), at(1, 0), at(0, 1), at(1, 1)}, std::nullopt},
        {"two columns, bottom row first", {at(1, 1), at(1, 0), at(0, 1), at(0, 0)}, std::vector<int>{3, 2, 1, 0}},
        // A slightly taller field beside an entry shares its line; left comes first.
        {"a taller field on the line", {at(1), at(0, 1, 34), at(0, 0)}, std::vector<int>{2, 1, 0}},
        {"a place unknown", {at(2), std::nullopt, at(0)}, std::nullopt},
        {"an empty place", {at(2), QRect(), at(0)}, std::nullopt},
        {"one field", {at(0)}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldOrder::screenOrder(c.frames), c.order) << c.name;
}
