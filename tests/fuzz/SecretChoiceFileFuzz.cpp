// The secret choices file decoder.
#include "FuzzInput.h"

#include "stores/SecretChoiceStore.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto contents = SecretChoiceStore::decode(fuzz::bytes(data, size))) {
        for (const QString& f : contents->notSecret)
            (void)SecretChoiceStore::fingerprint(f, contents->salt);
    }
    return 0;
}
