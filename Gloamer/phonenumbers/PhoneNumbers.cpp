#include "phonenumbers/PhoneNumbers.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <climits>
#include <string>

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

extern "C" __attribute__((visibility("default"))) int gloamer_phone_numbers_scan(
    const char* utf8, size_t size, const char* region, GloamerPhoneNumberVisit visit, void* context)
{
    // Nothing may unwind into the C caller.
    try {
        const std::string text(utf8, size);
        PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), text, region, PhoneNumberMatcher::VALID, INT_MAX);
        while (matcher.HasNext()) {
            PhoneNumberMatch match;
            if (!matcher.Next(&match))
                break;
            if (!visit(context, static_cast<size_t>(match.start()), static_cast<size_t>(match.length())))
                break;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

// The type above and the one the program looks up must agree.
static_assert(std::is_same_v<decltype(&gloamer_phone_numbers_scan), GloamerPhoneNumbersScan>);
