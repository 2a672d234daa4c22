// The secret model. The first byte picks what the caller knows (render type, another device, source
// application), the rest is the text.
#include "FuzzInput.h"

#include "rules/SecretModel.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    SecretContext context;
    if (pick & 0x08)
        context.renderType = allRenderTypes[pick & 0x07];
    context.fromOtherDevice = pick & 0x10;
    if (pick & 0x20)
        context.sourceBundleID = QStringLiteral("org.gnome.Terminal");
    else if (pick & 0x40)
        context.sourceBundleID = QStringLiteral("com.1password.1password");
    const SecretAssessment a = SecretModel::assess(fuzz::text(data + 1, size - 1), context);
    fuzz::check(a.score >= 0 && a.score <= 100, "the score is between 0 and 100");
    return 0;
}
