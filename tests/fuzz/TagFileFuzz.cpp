// The tags file decoder; what loads must save and read back the same.
#include "FuzzInput.h"

#include "stores/RecordCodec.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto tags = RecordCodec::decodeTags(fuzz::bytes(data, size));
    if (!tags)
        return 0;
    const auto encoded = RecordCodec::encodeTags(*tags);
    fuzz::check(encoded.has_value(), "decoded tags encode");
    const auto again = RecordCodec::decodeTags(*encoded);
    fuzz::check(again.has_value() && *again == *tags, "encoded tags decode to the same tags");
    return 0;
}
