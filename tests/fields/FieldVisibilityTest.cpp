#include "fields/FieldVisibility.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gloamer;

namespace {

struct Case {
    const char* name;
    QRect field;
    bool showing;
    std::vector<std::optional<QRect>> boxes; // innermost first, the page's view last
    bool hidden;
};

// Places as Firefox ESR and Chromium report them (screen coordinates) for a newsletter form with a
// visible Email field, fields hidden the usual ways, a field in a small scrolling box and one far
// below the fold, in a window at the top left of the screen.
const QRect firefoxPage(0, 85, 1280, 798);
const QRect firefoxForm(16, 101, 1248, 3176);
const QRect firefoxFormScrolled(16, -2309, 1248, 3176); // the page scrolled to its end
const QRect chromiumPage(10, 97, 1050, 875);
const QRect chromiumForm(26, 113, 1003, 3172);

} // namespace

TEST(FieldVisibility, FieldsThePageKeepsOutOfSightAreHiddenScrolledOnesAreNot)
{
    const Case cases[] = {
        {"Firefox: the visible Email field", QRect(62, 101, 191, 23), true, {firefoxForm, firefoxPage}, false},
        {"Firefox: left:-9999px", QRect(-9948, 130, 191, 23), false,
            {QRect(-9999, 130, 242, 23), firefoxForm, firefoxPage}, true},
        {"Firefox: top:-9999px", QRect(46, -9914, 191, 23), false,
            {QRect(16, -9914, 221, 23), firefoxForm, firefoxPage}, true},
        // Transparent and overflowing a one-pixel strip: Firefox says it shows.
        {"Firefox: in an opacity:0; height:1px box", QRect(66, 130, 191, 23), true,
            {QRect(16, 130, 1248, 1), firefoxForm, firefoxPage}, true},
        // Firefox gives an empty box no place at all.
        {"Firefox: in a 0x0 overflow:hidden box", QRect(16, 150, 191, 23), false,
            {QRect(-1, -1, -1, -1), firefoxForm, firefoxPage}, true},
        {"Firefox: clip:rect(0 0 0 0) on a 1px box", QRect(16, 150, 191, 23), false,
            {QRect(16, 132, 1, 1), firefoxForm, firefoxPage}, true},
        // Firefox's answer for a box of no size, and for a moment for fields of a page just laid out.
        {"Firefox: a field without a place, showing", QRect(-1, -1, -1, -1), true, {firefoxForm, firefoxPage}, false},
        {"Firefox: a field without a place, not showing", QRect(-1, -1, -1, -1), false, {firefoxForm, firefoxPage},
            true},
        {"Firefox: a page without a place", QRect(62, 3254, 191, 23), false, {firefoxForm, QRect(-1, -1, -1, -1)},
            false},
        {"Firefox: a 1x1 field", QRect(52, 147, 1, 1), true, {firefoxForm, firefoxPage}, true},
        {"Firefox: scrolled out of a small scrolling box", QRect(17, 487, 191, 23), false,
            {QRect(16, 186, 1248, 62), firefoxForm, firefoxPage}, false},
        {"Firefox: far below the fold", QRect(66, 3254, 191, 23), false, {firefoxForm, firefoxPage}, false},
        {"Firefox scrolled down: Email above the fold", QRect(62, -2309, 191, 23), false,
            {firefoxFormScrolled, firefoxPage}, false},
        {"Firefox scrolled down: the small scrolling box's field", QRect(17, -1923, 191, 23), false,
            {QRect(16, -2224, 1248, 62), firefoxFormScrolled, firefoxPage}, false},
        {"Firefox scrolled down: top:-9999px", QRect(46, -12324, 191, 23), false,
            {QRect(16, -12324, 221, 23), firefoxFormScrolled, firefoxPage}, true},
        {"Firefox scrolled down: left:-9999px", QRect(-9948, -2280, 191, 23), false,
            {QRect(-9999, -2280, 242, 23), firefoxFormScrolled, firefoxPage}, true},

        // The newsletter page: its form is shorter than the clipped field standing out of it.
        {"Firefox newsletter: the 0x0 box's field overflows the form", QRect(16, 150, 214, 24), false,
            {QRect(-1, -1, -1, -1), QRect(16, 101, 1248, 61), firefoxPage}, true},
        {"Chromium newsletter: the 0x0 box's field overflows the form", QRect(26, 162, 202, 24), false,
            {QRect(26, 144, 202, 42), QRect(26, 113, 1018, 61), chromiumPage}, true},
        {"Chromium newsletter: the visible Email field", QRect(72, 113, 203, 24), true,
            {QRect(26, 113, 1018, 61), chromiumPage}, false},

        {"Chromium: the visible Email field", QRect(72, 113, 180, 21), true, {chromiumForm, chromiumPage}, false},
        {"Chromium: left:-9999px", QRect(-9938, 140, 180, 21), false,
            {QRect(-9989, 140, 231, 21), chromiumForm, chromiumPage}, true},
        {"Chromium: in an opacity:0; height:1px box", QRect(76, 140, 180, 21), true,
            {QRect(26, 140, 1003, 1), chromiumForm, chromiumPage}, true},
        // Chromium gives the empty box the size of what it holds: only the state tells.
        {"Chromium: in a 0x0 overflow:hidden box", QRect(26, 160, 179, 21), false,
            {QRect(26, 142, 179, 39), chromiumForm, chromiumPage}, true},
        {"Chromium: a 2x1 field", QRect(62, 157, 2, 1), true, {chromiumForm, chromiumPage}, true},
        {"Chromium: far below the fold", QRect(75, 3264, 180, 21), false, {chromiumForm, chromiumPage}, false},

        // A wrapper that only groups (display: contents) has no place of its own and holds nothing.
        {"a shown field in a wrapper without a box", QRect(62, 101, 191, 23), true,
            {QRect(-1, -1, -1, -1), firefoxForm, firefoxPage}, false},
        {"a cross-origin frame below the fold", QRect(30, 1200, 180, 21), false,
            {QRect(20, 1150, 520, 110), QRect(20, 1150, 520, 110), chromiumForm, chromiumPage}, false},
        {"a frame one pixel wide", QRect(30, 300, 180, 21), false, {QRect(20, 290, 1, 110), chromiumForm, chromiumPage},
            true},
        {"a field straight in its page, below the fold", QRect(30, 1200, 180, 21), false, {chromiumPage}, false},
        {"a field straight in its page, left of it", QRect(-500, 200, 180, 21), false, {chromiumPage}, true},
        // Nothing to judge by: the field stays.
        {"places unknown", QRect(-9948, 130, 191, 23), false, {std::nullopt, std::nullopt}, false},
        {"no boxes", QRect(16, 150, 191, 23), false, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        const bool hidden = FieldVisibility::isHiddenByPage(c.field, c.showing, int(c.boxes.size()), [&](int index) {
            asked.push_back(index);
            return c.boxes[size_t(index)];
        });
        EXPECT_EQ(hidden, c.hidden) << c.name;
        for (size_t i = 1; i < asked.size(); ++i)
            EXPECT_LT(asked[i - 1], asked[i]) << c.name << ": each box is asked for once, innermost first";
    }
}

// A field outside its page's view, or wholly out of a box of the page, is scrolled out of view only
// where that page or box can be scrolled by its user; places as the browsers report them for a page
// with `html, body { overflow: hidden }`, one with `body { overflow-x: hidden }`, and boxes with
// `overflow: auto` and `overflow: hidden`.
TEST(FieldVisibility, OnlyWhatItsUserCanScrollToIsScrolledOutOfView)
{
    struct ScrollCase {
        const char* name;
        QRect field;
        std::vector<std::optional<QRect>> boxes; // innermost first, the page's view last
        std::vector<std::optional<bool>> scrolls; // per box: whether its user can scroll it
        bool hidden;
    };
    const QRect page(10, 153, 1050, 819);
    const std::optional<bool> unknown;
    const ScrollCase cases[] = {
        {"unscrollable page: left:3000px", QRect(3010, 187, 202, 24),
            {QRect(3010, 169, 202, 42), QRect(26, 175, 1018, 54), page}, {unknown, false, false}, true},
        {"unscrollable page: top:4000px", QRect(60, 4153, 203, 24),
            {QRect(26, 4153, 237, 24), QRect(26, 175, 1018, 54), page}, {unknown, false, false}, true},
        {"unscrollable page: in its flow below the view", QRect(60, 1153, 203, 24), {QRect(26, 175, 1018, 1054), page},
            {false, false}, true},
        {"page scrolling down only: right of it", QRect(3010, 187, 202, 24),
            {QRect(3010, 169, 202, 42), QRect(26, 169, 1003, 3078), page}, {false, false, true}, true},
        {"page scrolling down only: far below the fold", QRect(116, 3223, 203, 24),
            {QRect(26, 3223, 1003, 24), QRect(26, 169, 1003, 3078), page}, {false, false, true}, false},
        {"scrolled out of an overflow:auto box", QRect(102, 481, 180, 21),
            {QRect(27, 481, 1001, 21), QRect(26, 274, 1018, 62), QRect(26, 169, 1018, 229), page},
            {false, true, false, true}, false},
        {"out of an overflow:hidden box", QRect(126, 543, 180, 21),
            {QRect(27, 543, 1016, 21), QRect(26, 336, 1018, 62), QRect(26, 169, 1018, 229), page},
            {false, false, false, true}, true},
        // `html, body, #app { height: 100% }` under a form taller than the window: #app, not
        // scrolling, lets the form overflow it in sight while the page scrolls.
        {"window-high wrapper, page scrolling: below the fold", QRect(60, 1453, 203, 24),
            {QRect(26, 1453, 1003, 24), QRect(26, 169, 1003, 1600), QRect(10, 153, 1050, 819), QRect(10, 153, 1050, 819),
                page},
            {false, false, false, false, true}, false},
        {"window-high wrapper, page scrolled down: above the fold", QRect(60, -400, 203, 24),
            {QRect(26, -400, 1003, 24), QRect(26, -600, 1003, 1600), QRect(10, -616, 1050, 819),
                QRect(10, -616, 1050, 819), page},
            {false, false, false, false, true}, false},
        {"window-high wrapper, page not scrolling: below the view", QRect(60, 1453, 203, 24),
            {QRect(26, 1453, 1003, 24), QRect(26, 169, 1003, 1600), QRect(10, 153, 1050, 819), page},
            {false, false, false, false}, true},
        // A fixed modal with `overflow: auto` holding fields, over a page that does not scroll while it is
        // open: its fields are scrolled out of the modal, in the window or past it.
        {"scrolling modal: scrolled out of it, in the window", QRect(300, 700, 203, 24),
            {QRect(290, 700, 400, 24), QRect(280, 300, 420, 900), QRect(280, 300, 420, 300), QRect(10, 153, 1050, 819),
                page},
            {false, false, true, false, false}, false},
        {"scrolling modal: scrolled out of it, past the window", QRect(300, 1100, 203, 24),
            {QRect(290, 1100, 400, 24), QRect(280, 300, 420, 900), QRect(280, 300, 420, 300), QRect(10, 153, 1050, 819),
                page},
            {false, false, true, false, false}, false},
        {"browser says nothing: as one scrolled", QRect(60, 4153, 203, 24),
            {QRect(26, 4153, 237, 24), QRect(26, 175, 1018, 54), page}, {unknown, unknown, unknown}, false},
    };
    for (const ScrollCase& c : cases) {
        const bool hidden = FieldVisibility::isHiddenByPage(
            c.field, false, int(c.boxes.size()), [&](int index) { return c.boxes[size_t(index)]; },
            [&](int index) { return c.scrolls[size_t(index)]; });
        EXPECT_EQ(hidden, c.hidden) << c.name;
    }
}
