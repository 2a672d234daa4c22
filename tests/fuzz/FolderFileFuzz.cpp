// The folders file decoder; what loads must save and read back the same.
#include "FuzzInput.h"

#include "stores/RecordCodec.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folders = RecordCodec::decodeFolders(fuzz::bytes(data, size));
    if (!folders)
        return 0;
    const auto encoded = RecordCodec::encodeFolders(*folders);
    fuzz::check(encoded.has_value(), "decoded folders encode");
    const auto again = RecordCodec::decodeFolders(*encoded);
    fuzz::check(again.has_value() && *again == *folders, "encoded folders decode to the same folders");
    return 0;
}
