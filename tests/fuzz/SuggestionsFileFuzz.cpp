// The suggestions file decoder, and what loading makes of each list. A count from a damaged or
// hand-edited file is never negative, merging two spellings of a value never wraps it, and what loads
// must save and read back the same.
#include "FuzzInput.h"

#include "platform/TextUtil.h"
#include "suggestions/LearnedValueCodec.h"
#include "suggestions/LearnedValues.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = LearnedValueCodec::decodeSuggestions(fuzz::bytes(data, size));
    if (!file)
        return 0;
    for (const QList<FieldSuggestion>& list : file->entries) {
        for (const FieldSuggestion& s : list)
            fuzz::check(s.count >= 0, "a decoded count is not negative");
        const QList<FieldSuggestion> loaded = LearnedValues::rankedByUse(LearnedValues::mergingSpellings(list));
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            fuzz::check(loaded[i].count >= 0, "merged counts do not wrap");
            for (qsizetype j = 0; j < i; ++j)
                fuzz::check(
                    !TextUtil::canonicallyEqual(loaded[j].value, loaded[i].value), "merged values are distinct");
        }
    }
    const auto encoded = LearnedValueCodec::encodeSuggestions(file->entries, file->blockedSignatures);
    fuzz::check(encoded.has_value(), "decoded suggestions encode");
    const auto again = LearnedValueCodec::decodeSuggestions(*encoded);
    fuzz::check(
        again.has_value() && again->entries == file->entries && again->blockedSignatures == file->blockedSignatures,
        "encoded suggestions decode to the same suggestions");
    return 0;
}
