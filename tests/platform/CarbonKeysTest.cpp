#include "platform/HotKeyRegistrar.h"
#include "platform/sim/SimulatedKeyboardLayouts.h"

#include <QKeyEvent>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace gloamer;

namespace {

// X key codes of the evdev keyboard, named by the US label of their key.
enum XKey : std::uint32_t {
    kEscape = 9,
    kOne = 10,
    kQ = 24,
    kW = 25,
    kReturn = 36,
    kA = 38,
    kSemicolon = 47,
    kZ = 52,
    kM = 58,
    kComma = 59,
    kSlash = 61,
    kF1 = 67,
    kKeypadEnter = 104,
    kLeft = 113,
};

constexpr std::optional<std::uint32_t> none = std::nullopt;

// Level-0 keysyms of the US, French (AZERTY) and Russian layouts on the keys the cases press.
enum Layout { us, fr, ru };
struct KeyRow {
    std::uint32_t key;
    std::uint32_t syms[3]; // by Layout
};
constexpr KeyRow kLatinAndCyrillicKeys[] = {
    {kOne, {XK_1, XK_ampersand, XK_1}},
    {kQ, {XK_q, XK_a, XK_Cyrillic_shorti}},
    {kW, {XK_w, XK_z, XK_Cyrillic_tse}},
    {kA, {XK_a, XK_q, XK_Cyrillic_ef}},
    {kSemicolon, {XK_semicolon, XK_m, XK_Cyrillic_zhe}},
    {kZ, {XK_z, XK_w, XK_Cyrillic_ya}},
    {kM, {XK_m, XK_comma, XK_Cyrillic_softsign}},
    {kComma, {XK_comma, XK_semicolon, XK_Cyrillic_be}},
    {kSlash, {XK_slash, XK_exclam, XK_period}},
};
// Keys whose symbol no layout changes have one group only, as in the real keymaps.
constexpr std::pair<std::uint32_t, std::uint32_t> kLayoutFreeKeys[]
    = {{kEscape, XK_Escape}, {kReturn, XK_Return}, {kF1, XK_F1}, {kKeypadEnter, XK_KP_Enter}, {kLeft, XK_Left}};

// The key's symbols over a keyboard of the given layouts, first layout first.
std::vector<std::uint32_t> keyOn(std::vector<Layout> layouts, std::uint32_t key)
{
    for (const auto& [fixed, sym] : kLayoutFreeKeys)
        if (fixed == key)
            return {sym};
    std::vector<std::uint32_t> syms;
    for (const KeyRow& row : kLatinAndCyrillicKeys)
        if (row.key == key)
            for (Layout layout : layouts)
                syms.push_back(row.syms[layout]);
    return syms;
}

struct LayoutCase {
    const char* name;
    std::vector<Layout> layouts;
    std::uint32_t group;
    std::uint32_t key;
    std::optional<std::uint32_t> code;
};

} // namespace

TEST(CarbonKeys, KeysymsMapBackToTheirCodes)
{
    for (std::uint32_t code = 0; code < 128; ++code) {
        if (auto sym = CarbonKeys::keysym(code)) {
            EXPECT_EQ(CarbonKeys::keyCode(*sym), code) << code;
        }
    }
    EXPECT_EQ(CarbonKeys::keyCode(XK_Z), 6u);
    EXPECT_EQ(CarbonKeys::keyCode(XK_Q), 12u);
    EXPECT_EQ(CarbonKeys::keyCode(XK_KP_Enter), none);
    EXPECT_EQ(CarbonKeys::keyCode(XK_Cyrillic_ya), none);
    EXPECT_EQ(CarbonKeys::keyCode(XK_less), none);
}

TEST(CarbonKeys, AKeyGetsTheCodeOfItsSymbolInTheActiveLatinLayout)
{
    const LayoutCase cases[] = {
        {"us Z", {us}, 0, kZ, 6},
        {"us comma", {us}, 0, kComma, 43},
        {"us 1", {us}, 0, kOne, 18},
        // AZERTY: the key labelled Z sits where US has W, the one labelled W where US has Z.
        {"fr Z", {fr}, 0, kW, 6},
        {"fr W", {fr}, 0, kZ, 13},
        {"fr A", {fr}, 0, kQ, 0},
        {"fr comma", {fr}, 0, kM, 43},
        {"fr &: no table symbol, no Latin layout behind", {fr}, 0, kOne, none},
        // Russian active: the Latin layout behind it decides, wherever it stands in the list.
        {"us,ru on ru: Z", {us, ru}, 1, kZ, 6},
        {"us,ru on ru: comma", {us, ru}, 1, kComma, 43},
        {"ru,us on ru: Z", {ru, us}, 0, kZ, 6},
        {"ru,us on us: Q", {ru, us}, 1, kQ, 12},
        {"us,ru on us: Z", {us, ru}, 0, kZ, 6},
        // A table symbol of the active layout wins over the Latin layout's.
        {"us,ru on ru: period on the slash key", {us, ru}, 1, kSlash, 47},
        {"ru,fr on ru: the French Z", {ru, fr}, 0, kW, 6},
        {"ru alone", {ru}, 0, kZ, none},
        // A group past the key's layouts wraps round.
        {"us,ru, group 3", {us, ru}, 3, kZ, 6},
        // Layout-free keys keep their code on every layout.
        {"Return on ru", {us, ru}, 1, kReturn, 36},
        {"Escape on fr", {fr}, 0, kEscape, 53},
        {"Left on ru", {ru, us}, 0, kLeft, 123},
        {"F1", {us}, 0, kF1, 122},
        {"keypad Enter is not Return", {us}, 0, kKeypadEnter, none},
    };
    for (const LayoutCase& c : cases) {
        const std::vector<std::uint32_t> syms = keyOn(c.layouts, c.key);
        EXPECT_EQ(CarbonKeys::keyCodeForLayouts(syms, c.group), c.code) << c.name;
    }
    EXPECT_EQ(CarbonKeys::keyCodeForLayouts({}, 0), none);
}

TEST(CarbonKeys, XEventsReadTheGroupFromTheirState)
{
    SimulatedKeyboardLayouts keyboard;
    for (std::uint32_t key : {kQ, kW, kZ, kComma, kReturn, kKeypadEnter})
        keyboard.setKey(key, keyOn({fr, ru}, key));
    constexpr std::uint32_t control = 0x4;
    constexpr std::uint32_t secondGroup = 1u << 13;

    EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, kW, control), 6u);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, kZ, control | secondGroup), 13u);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, kComma, secondGroup), 41u); // б on ru, ; on fr
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, kKeypadEnter, secondGroup), none);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, 200, 0), none);

    keyboard.setActiveGroup(1);
    EXPECT_EQ(CarbonKeys::keyCodeOfRawX11(keyboard, kQ), 0u);

    // A Qt key event carries the X key code and state as its native members.
    const auto press = [](int qtKey, std::uint32_t xKey, std::uint32_t xState) {
        return QKeyEvent(QEvent::KeyPress, qtKey, Qt::ControlModifier, xKey, 0, xState);
    };
    // The Qt key is the one of the active layout's symbol; only the X key and state count.
    EXPECT_EQ(CarbonKeys::keyCodeOf(press(0x6ff, kZ, secondGroup | control), &keyboard), 13u);
    EXPECT_EQ(CarbonKeys::keyCodeOf(press(Qt::Key_Z, kW, control), &keyboard), 6u);
    EXPECT_EQ(CarbonKeys::keyCodeOf(press(Qt::Key_Enter, kKeypadEnter, 0), &keyboard), none);
    // A key the layouts do not know, or no layouts at all: the Qt key decides.
    EXPECT_EQ(CarbonKeys::keyCodeOf(press(Qt::Key_Z, 99, 0), &keyboard), 6u);
    EXPECT_EQ(CarbonKeys::keyCodeOf(press(Qt::Key_Z, kW, 0), nullptr), 6u);
}

// A keymap without a Latin layout carries table symbols on its punctuation keys at most: its letter keys
// count as the US keys in their place, so Ctrl and the key where Z is printed undo under Russian alone.
TEST(CarbonKeys, WithoutALatinLayoutALetterKeyCountsAsTheUsKeyInItsPlace)
{
    const std::pair<std::uint32_t, const char*> places[] = {{kOne, "AE01"}, {kQ, "AD01"}, {kW, "AD02"}, {kA, "AC01"},
        {kSemicolon, "AC10"}, {kZ, "AB01"}, {kM, "AB07"}, {kComma, "AB08"}, {kSlash, "AB10"}, {kKeypadEnter, "KPEN"}};
    const auto keyboardOf = [&](const std::vector<Layout>& layouts) {
        SimulatedKeyboardLayouts keyboard;
        for (const auto& [key, name] : places) {
            keyboard.setKey(key, keyOn(layouts, key));
            keyboard.setKeyName(key, name);
        }
        return keyboard;
    };
    const LayoutCase cases[] = {
        {"ru: Z", {ru}, 0, kZ, 6},
        {"ru: Q", {ru}, 0, kQ, 12},
        {"ru: the comma key", {ru}, 0, kComma, 43},
        {"ru: the semicolon key", {ru}, 0, kSemicolon, 41},
        {"ru: its own period on the slash key", {ru}, 0, kSlash, 47},
        {"ru: 1", {ru}, 0, kOne, 18},
        {"ru: keypad Enter", {ru}, 0, kKeypadEnter, none},
        {"fr: & is no letter of another script", {fr}, 0, kOne, none},
        {"ru,fr on ru: the French layout decides", {ru, fr}, 0, kW, 6},
    };
    for (const LayoutCase& c : cases) {
        const SimulatedKeyboardLayouts keyboard = keyboardOf(c.layouts);
        EXPECT_EQ(CarbonKeys::keyCodeOfX11(keyboard, c.key, 0x4), c.code) << c.name;
        EXPECT_EQ(CarbonKeys::keyCodeOfRawX11(keyboard, c.key), c.code) << c.name;
        const QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::ControlModifier, c.key, 0, 0x4);
        EXPECT_EQ(CarbonKeys::keyCodeOf(press, &keyboard), c.code) << c.name;
    }
}

TEST(CarbonKeys, EventsWithoutANativeKeyGoByTheirQtKey)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint32_t> code;
    };
    const Case cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, 6},
        {Qt::Key_Z, Qt::ShiftModifier, 6},
        {Qt::Key_Comma, Qt::ControlModifier, 43},
        {Qt::Key_Space, Qt::NoModifier, 49},
        {Qt::Key_Return, Qt::ControlModifier, 36},
        {Qt::Key_Enter, Qt::KeypadModifier, none},
        {Qt::Key_Enter, Qt::ControlModifier, none},
        {Qt::Key_1, Qt::KeypadModifier, none},
        {Qt::Key_Backtab, Qt::ShiftModifier, 48},
        {Qt::Key_Escape, Qt::NoModifier, 53},
        {Qt::Key_Delete, Qt::NoModifier, 117},
        {Qt::Key_Down, Qt::NoModifier, 125},
        {Qt::Key_PageUp, Qt::NoModifier, 116},
        {Qt::Key_F5, Qt::NoModifier, 96},
        {Qt::Key_F12, Qt::NoModifier, 111},
        {Qt::Key_F13, Qt::NoModifier, none},
        {Qt::Key_NumberSign, Qt::ShiftModifier, none},
        {Qt::Key_Shift, Qt::ShiftModifier, none},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(CarbonKeys::keyCodeOf(event, nullptr), c.code) << c.key;
    }
}
