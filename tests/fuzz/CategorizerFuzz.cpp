// The classifier. The first byte picks the source application, the rest is the copied text.
#include "FuzzInput.h"

#include "rules/Categorizer.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::optional<QString> app
        = data[0] & 1 ? std::optional<QString>(QStringLiteral("org.gnome.Terminal")) : std::nullopt;
    const QString text = fuzz::text(data + 1, size - 1);
    const ClipItem clip = Categorizer::classify(text, QStringLiteral("Editor"), app);
    fuzz::check(clip.content == text, "the clip holds the text as copied");
    return 0;
}
