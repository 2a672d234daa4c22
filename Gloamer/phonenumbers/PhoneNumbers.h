#pragma once

// The plain C face of the phone number module, a shared object the program opens with dlopen on the
// first text that may be a telephone number: libphonenumber and what it pulls in (protobuf, Abseil) are
// then neither mapped nor relocated at launch. Offsets are bytes of the UTF-8 text.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The module's file name.
#define GLOAMER_PHONE_NUMBERS_MODULE "libgloamer-phonenumbers.so"
#define GLOAMER_PHONE_NUMBERS_SCAN "gloamer_phone_numbers_scan"

// Called for each valid number in order; returns nonzero to go on, zero to stop.
typedef int (*GloamerPhoneNumberVisit)(void* context, size_t start, size_t length);

// Scans `utf8` (`size` bytes) for numbers valid in their region, reading those without a country
// code in `region` (two letters). Returns zero, or nonzero when the scan could not run.
typedef int (*GloamerPhoneNumbersScan)(
    const char* utf8, size_t size, const char* region, GloamerPhoneNumberVisit visit, void* context);

#ifdef __cplusplus
}
#endif
