// The history file decoder. Whatever loads must also save, and read back as the same clips: a history
// that loads but cannot be written would lose every later change.
#include "FuzzInput.h"

#include "stores/RecordCodec.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto clips = RecordCodec::decodeClips(fuzz::bytes(data, size));
    if (!clips)
        return 0;
    const auto encoded = RecordCodec::encodeClips(*clips);
    fuzz::check(encoded.has_value(), "a decoded history encodes");
    const auto again = RecordCodec::decodeClips(*encoded);
    fuzz::check(again.has_value() && *again == *clips, "an encoded history decodes to the same clips");
    return 0;
}
