#include "design/FontCache.h"

#include <QHashFunctions>
#include <QMutexLocker>

namespace gloamer {

size_t qHash(const FontCache::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.name, key.size, int(key.weight), key.tabularDigits, key.mono);
}

std::optional<QFont> FontCache::find(const Key& key) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_fonts.constFind(key);
    if (it == m_fonts.constEnd())
        return std::nullopt;
    return *it;
}

QFont FontCache::store(const Key& key, const QFont& made)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_fonts.constFind(key);
    if (it != m_fonts.constEnd())
        return *it;
    m_fonts.insert(key, made);
    return made;
}

QFont FontCache::font(const Key& key, const std::function<QFont()>& make)
{
    if (auto hit = find(key))
        return *hit;
    return store(key, make());
}

qsizetype FontCache::size() const
{
    QMutexLocker locker(&m_lock);
    return m_fonts.size();
}

} // namespace gloamer
