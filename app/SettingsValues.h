#pragma once

#include "views/HardwareColumns.h"

#include <SimpleIni.h>
#include <string>

// The value rules of the settings document "rigwatch.ini". Every key lives in
// the section "config".
namespace settings {

constexpr const char16_t* kSection = u"config";
// The buffer an integer value is converted into, terminator included.
constexpr int kIntegerBufferBytes = 64;
// The refresh interval when "refreshseg" is missing or unusable.
constexpr int kDefaultRefreshSeconds = 60;

// The first value of `key`, or null when the section or the key is missing.
const char16_t* text(const CSimpleIniW& document, const char16_t* key);
// First character "t", "y", "1" (any case): true; "f", "n", "0": false; "on" /
// "of": true / false; anything else, empty or missing: `fallback`.
bool boolean(const CSimpleIniW& document, const char16_t* key, bool fallback);
// Decimal, or hexadecimal after "0x"/"0X"; leading white space and a sign
// accepted; anything left after the number, an empty value, a bare "0x", a
// value whose UTF-8 form and terminator do not fit kIntegerBufferBytes, or a
// missing key: `fallback`. Values beyond int saturate.
int integer(const CSimpleIniW& document, const char16_t* key, int fallback);
// How a boolean is written: "true" or "false".
const char16_t* booleanText(bool on);

// The refresh interval in seconds from the text of "refreshseg": the number
// its leading decimal digits give after white space and a sign. Null, empty,
// no digits, zero, negative, or too large for the interval in milliseconds
// (seconds * 1000 beyond a 32-bit int): kDefaultRefreshSeconds.
int refreshSeconds(const char16_t* value);

// "colwidth_" and "colvisable_" followed by the column number.
using ::columnVisibleKey;
using ::columnWidthKey;

}  // namespace settings
