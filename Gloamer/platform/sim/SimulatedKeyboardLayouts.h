#pragma once

#include "platform/KeyboardLayouts.h"

#include <map>
#include <utility>

namespace gloamer {

// A keyboard whose keys a test lays out by hand: each X key code with its unshifted keysym per layout.
class SimulatedKeyboardLayouts final : public KeyboardLayouts {
public:
    void setKey(std::uint32_t xKeycode, std::vector<std::uint32_t> unshifted)
    {
        m_keys[xKeycode] = std::move(unshifted);
    }
    void setActiveGroup(std::uint32_t group) { m_group = group; }
    void setKeyName(std::uint32_t xKeycode, std::string name) { m_names[xKeycode] = std::move(name); }

    std::vector<std::uint32_t> unshiftedKeysyms(std::uint32_t xKeycode) const override
    {
        auto it = m_keys.find(xKeycode);
        return it == m_keys.end() ? std::vector<std::uint32_t>{} : it->second;
    }
    std::uint32_t activeGroup() const override { return m_group; }
    std::string keyName(std::uint32_t xKeycode) const override
    {
        auto it = m_names.find(xKeycode);
        return it == m_names.end() ? std::string() : it->second;
    }

private:
    std::map<std::uint32_t, std::vector<std::uint32_t>> m_keys;
    std::map<std::uint32_t, std::string> m_names;
    std::uint32_t m_group = 0;
};

} // namespace gloamer
