#pragma once

// Files beside the executable.

// The integer `key` of `section` in "config/rigwatch.ini" beside the
// executable, read with the private-profile rules; `defaultValue` when the file
// or key is missing or the path would not fit in 260 UTF-16 units.
int getConfigInt(const wchar_t* section, const wchar_t* key, int defaultValue);

// Writes the executable's folder with a trailing "/" into `buffer` (`size`
// counted in UTF-16 units, terminator included), then `name` when given.
// Returns `buffer`, or nullptr (and an empty buffer) when the result does not
// fit.
wchar_t* appendToModuleDir(wchar_t* buffer, unsigned size, const wchar_t* name);
