#include "platform/HotKeyRegistrar.h"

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
};

constexpr Entry kTable[] = {
    {0, 0x0061}, // A
    {1, 0x0073}, // S
    {2, 0x0064}, // D
    {3, 0x0066}, // F
    {4, 0x0068}, // H
    {5, 0x0067}, // G
    {6, 0x007a}, // Z
    {7, 0x0078}, // X
    {8, 0x0063}, // C
    {9, 0x0076}, // V
    {11, 0x0062}, // B
    {12, 0x0071}, // Q
    {13, 0x0077}, // W
    {14, 0x0065}, // E
    {15, 0x0072}, // R
    {16, 0x0079}, // Y
    {17, 0x0074}, // T
    {18, 0x0031}, // 1
    {19, 0x0032}, // 2
    {20, 0x0033}, // 3
    {21, 0x0034}, // 4
    {22, 0x0036}, // 6
    {23, 0x0035}, // 5
    {24, 0x003d}, // =
    {25, 0x0039}, // 9
    {26, 0x0037}, // 7
    {27, 0x002d}, // -
    {28, 0x0038}, // 8
    {29, 0x0030}, // 0
    {30, 0x005d}, // ]
    {31, 0x006f}, // O
    {32, 0x0075}, // U
    {33, 0x005b}, // [
    {34, 0x0069}, // I
    {35, 0x0070}, // P
    {37, 0x006c}, // L
    {38, 0x006a}, // J
    {39, 0x0027}, // '
    {40, 0x006b}, // K
    {41, 0x003b}, // ;
    {42, 0x005c}, // backslash
    {43, 0x002c}, // ,
    {44, 0x002f}, // /
    {45, 0x006e}, // N
    {46, 0x006d}, // M
    {47, 0x002e}, // .
    {50, 0x0060}, // `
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

} // namespace gloamer::CarbonKeys
