// The defaults file decoder; values that load must save and load again with the same keys and types.
#include "FuzzInput.h"

#include "platform/FileDefaultsDomain.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto values = FileDefaultsDomain::decode(fuzz::bytes(data, size));
    if (!values)
        return 0;
    const auto again = FileDefaultsDomain::decode(FileDefaultsDomain::encode(*values));
    fuzz::check(again.has_value() && again->keys() == values->keys(), "encoded defaults decode to the same keys");
    for (auto it = values->begin(); it != values->end(); ++it)
        fuzz::check(DefaultsDomain::typeOfVariant(*it) == DefaultsDomain::typeOfVariant(again->value(it.key())),
            "encoded defaults keep their types");
    return 0;
}
