#include "platform/HotKeyRegistrar.h"

#include "platform/KeyboardLayouts.h"

#include <QKeyEvent>

#include <algorithm>
#include <string>
#include <utility>

namespace gloamer {

QString describe(HotKeyError error)
{
    switch (error) {
    case HotKeyError::unavailable:
        return QStringLiteral("no display connection for global hot keys");
    case HotKeyError::unmappedKey:
        return QStringLiteral("the key has no key code on this keyboard");
    case HotKeyError::alreadyTaken:
        return QStringLiteral("another application holds the chord");
    }
    return QStringLiteral("unknown hot-key error");
}

HotKeyRegistration::HotKeyRegistration(std::function<void()> release) : m_release(std::move(release)) { }

HotKeyRegistration::~HotKeyRegistration()
{
    reset();
}

HotKeyRegistration::HotKeyRegistration(HotKeyRegistration&& other) noexcept
    : m_release(std::exchange(other.m_release, {}))
{
}

HotKeyRegistration& HotKeyRegistration::operator=(HotKeyRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_release = std::exchange(other.m_release, {});
    }
    return *this;
}

void HotKeyRegistration::reset()
{
    if (auto release = std::exchange(m_release, {}))
        release();
}

} // namespace gloamer

namespace gloamer::CarbonKeys {

namespace {
struct Entry {
    std::uint32_t carbon;
    std::uint32_t keysym;
    // The XKB name of the key's place on the US keyboard; the named keys are on every keyboard.
    const char* place = nullptr;
};

constexpr Entry kTable[] = {
    {0, 0x0061, "AC01"}, // A
    {1, 0x0073, "AC02"}, // S
    {2, 0x0064, "AC03"}, // D
    {3, 0x0066, "AC04"}, // F
    {4, 0x0068, "AC06"}, // H
    {5, 0x0067, "AC05"}, // G
    {6, 0x007a, "AB01"}, // Z
    {7, 0x0078, "AB02"}, // X
    {8, 0x0063, "AB03"}, // C
    {9, 0x0076, "AB04"}, // V
    {11, 0x0062, "AB05"}, // B
    {12, 0x0071, "AD01"}, // Q
    {13, 0x0077, "AD02"}, // W
    {14, 0x0065, "AD03"}, // E
    {15, 0x0072, "AD04"}, // R
    {16, 0x0079, "AD06"}, // Y
    {17, 0x0074, "AD05"}, // T
    {18, 0x0031, "AE01"}, // 1
    {19, 0x0032, "AE02"}, // 2
    {20, 0x0033, "AE03"}, // 3
    {21, 0x0034, "AE04"}, // 4
    {22, 0x0036, "AE06"}, // 6
    {23, 0x0035, "AE05"}, // 5
    {24, 0x003d, "AE12"}, // =
    {25, 0x0039, "AE09"}, // 9
    {26, 0x0037, "AE07"}, // 7
    {27, 0x002d, "AE11"}, // -
    {28, 0x0038, "AE08"}, // 8
    {29, 0x0030, "AE10"}, // 0
    {30, 0x005d, "AD12"}, // ]
    {31, 0x006f, "AD09"}, // O
    {32, 0x0075, "AD07"}, // U
    {33, 0x005b, "AD11"}, // [
    {34, 0x0069, "AD08"}, // I
    {35, 0x0070, "AD10"}, // P
    {37, 0x006c, "AC09"}, // L
    {38, 0x006a, "AC07"}, // J
    {39, 0x0027, "AC11"}, // '
    {40, 0x006b, "AC08"}, // K
    {41, 0x003b, "AC10"}, // ;
    {42, 0x005c, "BKSL"}, // backslash
    {43, 0x002c, "AB08"}, // ,
    {44, 0x002f, "AB10"}, // /
    {45, 0x006e, "AB06"}, // N
    {46, 0x006d, "AB07"}, // M
    {47, 0x002e, "AB09"}, // .
    {50, 0x0060, "TLDE"}, // `
    {36, 0xff0d}, // Return
    {48, 0xff09}, // Tab
    {49, 0x0020}, // space
    {51, 0xff08}, // BackSpace
    {117, 0xffff}, // Delete
    {53, 0xff1b}, // Escape
    {123, 0xff51}, // Left
    {124, 0xff53}, // Right
    {126, 0xff52}, // Up
    {125, 0xff54}, // Down
    {115, 0xff50}, // Home
    {119, 0xff57}, // End
    {116, 0xff55}, // Page_Up
    {121, 0xff56}, // Page_Down
    {122, 0xffbe}, // F1
    {120, 0xffbf}, // F2
    {99, 0xffc0}, // F3
    {118, 0xffc1}, // F4
    {96, 0xffc2}, // F5
    {97, 0xffc3}, // F6
    {98, 0xffc4}, // F7
    {100, 0xffc5}, // F8
    {101, 0xffc6}, // F9
    {109, 0xffc7}, // F10
    {103, 0xffc8}, // F11
    {111, 0xffc9}, // F12
};
} // namespace

std::optional<std::uint32_t> keysym(std::uint32_t carbonKeyCode)
{
    for (const Entry& e : kTable)
        if (e.carbon == carbonKeyCode)
            return e.keysym;
    return std::nullopt;
}

std::optional<std::string_view> usKeyName(std::uint32_t carbonKeyCode)
{
    for (const Entry& e : kTable)
        if (e.carbon == carbonKeyCode && e.place)
            return std::string_view(e.place);
    return std::nullopt;
}

std::optional<std::uint32_t> keyCode(std::uint32_t keysym)
{
    // Latin capitals sit 0x20 below their small letters, in keysyms as in ASCII.
    if (keysym >= 0x0041 && keysym <= 0x005a)
        keysym += 0x20;
    for (const Entry& e : kTable)
        if (e.keysym == keysym)
            return e.carbon;
    return std::nullopt;
}

std::optional<std::uint32_t> keyCodeForLayouts(std::span<const std::uint32_t> unshifted, std::uint32_t activeGroup)
{
    if (unshifted.empty())
        return std::nullopt;
    if (auto code = keyCode(unshifted[activeGroup % unshifted.size()]))
        return code;
    // A symbol outside the table (Cyrillic, Greek, Hebrew...) is no shortcut key: the key counts as what
    // the user's first layout with a table symbol on it carries. Any table symbol, not only letters,
    // so that the key where the Latin layout has the comma still opens the settings under Russian.
    for (std::uint32_t sym : unshifted)
        if (auto code = keyCode(sym))
            return code;
    return std::nullopt;
}

namespace {

// Letters of another script than Latin: the legacy keysym sets from Latin-2 on and the Unicode keysyms,
// not the keypad, function and modifier keys.
bool isLetterOfAnotherScript(std::uint32_t keysym)
{
    return (keysym >= 0x100 && keysym < 0xfd00) || (keysym >= 0x1000100 && keysym <= 0x110ffff);
}

// A key that carries letters of other scripts only, in every layout of a keymap without a Latin one (a
// Russian layout alone), counts as what a US keyboard has in its place: the key where the user sees V
// printed beside the Cyrillic letter.
std::optional<std::uint32_t> keyCodeOfKey(const KeyboardLayouts& layouts, std::uint32_t xKeycode,
    const std::vector<std::uint32_t>& unshifted, std::uint32_t group)
{
    if (auto code = keyCodeForLayouts(unshifted, group))
        return code;
    if (unshifted.empty() || !std::all_of(unshifted.begin(), unshifted.end(), isLetterOfAnotherScript))
        return std::nullopt;
    const std::string place = layouts.keyName(xKeycode);
    for (const Entry& e : kTable)
        if (e.place && place == e.place)
            return e.carbon;
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> keyCodeOfX11(const KeyboardLayouts& layouts, std::uint32_t xKeycode, std::uint32_t xState)
{
    return keyCodeOfKey(layouts, xKeycode, layouts.unshiftedKeysyms(xKeycode), (xState >> 13) & 0x3);
}

std::optional<std::uint32_t> keyCodeOfRawX11(const KeyboardLayouts& layouts, std::uint32_t xKeycode)
{
    return keyCodeOfKey(layouts, xKeycode, layouts.unshiftedKeysyms(xKeycode), layouts.activeGroup());
}

std::optional<std::uint32_t> keyCodeOfQtKey(int qtKey, bool keypad)
{
    if (keypad)
        return std::nullopt;
    // Qt's keys for printable ASCII are the characters themselves (letters as capitals), which are the
    // Latin-1 keysyms.
    if (qtKey >= 0x20 && qtKey <= 0x7e)
        return keyCode(std::uint32_t(qtKey));
    switch (qtKey) {
    case Qt::Key_Return:
        return keyCode(0xff0d);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab, on the Tab key
        return keyCode(0xff09);
    case Qt::Key_Backspace:
        return keyCode(0xff08);
    case Qt::Key_Delete:
        return keyCode(0xffff);
    case Qt::Key_Escape:
        return keyCode(0xff1b);
    case Qt::Key_Left:
        return keyCode(0xff51);
    case Qt::Key_Up:
        return keyCode(0xff52);
    case Qt::Key_Right:
        return keyCode(0xff53);
    case Qt::Key_Down:
        return keyCode(0xff54);
    case Qt::Key_Home:
        return keyCode(0xff50);
    case Qt::Key_End:
        return keyCode(0xff57);
    case Qt::Key_PageUp:
        return keyCode(0xff55);
    case Qt::Key_PageDown:
        return keyCode(0xff56);
    default:
        break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return keyCode(0xffbe + std::uint32_t(qtKey - Qt::Key_F1));
    // Qt::Key_Enter is keypad Enter, which is not Return; everything else has no code.
    return std::nullopt;
}

std::optional<std::uint32_t> keyCodeOf(const QKeyEvent& event, const KeyboardLayouts* layouts)
{
    // X key codes start at 8: zero means the event never came from the X server.
    if (layouts && event.nativeScanCode() != 0) {
        const std::vector<std::uint32_t> unshifted = layouts->unshiftedKeysyms(event.nativeScanCode());
        if (!unshifted.empty())
            return keyCodeOfKey(*layouts, event.nativeScanCode(), unshifted, (event.nativeModifiers() >> 13) & 0x3);
    }
    return keyCodeOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

} // namespace gloamer::CarbonKeys
