#pragma once

#include <QColor>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <string_view>

namespace gloamer {

// A plain sRGB colour. Stored tag and folder colours are hex strings and become colours through
// `fromHex`; nothing clamps the fields.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    // Parses "#abc", "abc", "##abc#", "aabbcc", "0xaabbcc" alike; never fails. Runs of "#" at either end
    // are dropped, three characters are doubled, and the longest hexadecimal number at the start is
    // read (leading white space and a 0x prefix allowed; nothing readable gives 0, more than 64 bits
    // gives all ones). Its low 24 bits are the colour; `alpha` is kept as given.
    static constexpr RGBA fromHex(std::string_view hex, double alpha = 1);
    static RGBA fromHex(QStringView hex, double alpha = 1);

    // This colour (the source) laid over `backdrop` with the source-over rule.
    RGBA compositedOver(const RGBA& backdrop) const;

    // The Qt colour (sRGB; channels outside 0...1 are clamped, as a painter would).
    QColor color() const;
    // A Qt colour read back in sRGB; an invalid colour reads as (0, 0, 0, 0).
    static RGBA fromColor(const QColor& color);

    bool operator==(const RGBA&) const = default;

private:
    template <class Text> static constexpr RGBA parse(const Text& text, double alpha);
};

template <class Text> constexpr RGBA RGBA::parse(const Text& text, double alpha)
{
    auto at = [&](std::size_t i) -> char32_t { return char32_t(text[i]); };
    std::size_t begin = 0;
    std::size_t end = std::size_t(text.size());
    while (begin < end && at(begin) == U'#')
        ++begin;
    while (end > begin && at(end - 1) == U'#')
        --end;

    // Three characters are doubled in place: "abc" reads as "aabbcc".
    const bool doubled = end - begin == 3;
    const std::size_t length = doubled ? 6 : end - begin;
    auto ch = [&](std::size_t i) -> char32_t { return doubled ? at(begin + i / 2) : at(begin + i); };
    auto digit = [](char32_t c) -> int {
        if (c >= U'0' && c <= U'9')
            return int(c - U'0');
        if (c >= U'a' && c <= U'f')
            return int(c - U'a' + 10);
        if (c >= U'A' && c <= U'F')
            return int(c - U'A' + 10);
        return -1;
    };
    // White space and line ends before the number: every Unicode space separator, the line and
    // paragraph separators, tab and the C0/C1 line ends.
    auto space = [](char32_t c) {
        return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };

    std::size_t i = 0;
    while (i < length && space(ch(i)))
        ++i;
    if (i + 2 < length && ch(i) == U'0' && (ch(i + 1) == U'x' || ch(i + 1) == U'X') && digit(ch(i + 2)) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < length && digit(ch(i)) >= 0; ++i) {
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            overflow = true;
        value = (value << 4) | std::uint64_t(digit(ch(i)));
    }
    if (overflow)
        value = std::numeric_limits<std::uint64_t>::max();

    return RGBA{
        double((value >> 16) & 0xff) / 255.0, double((value >> 8) & 0xff) / 255.0, double(value & 0xff) / 255.0, alpha};
}

constexpr RGBA RGBA::fromHex(std::string_view hex, double alpha)
{
    return parse(hex, alpha);
}

} // namespace gloamer
