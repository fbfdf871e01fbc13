#pragma once

#include <string>

namespace platform {

// Conversions through the process locale's code page (the "ANSI" code page).
// A character the code page lacks becomes "?".
std::string wideToLocale(const std::wstring& text);
std::wstring localeToWide(const std::string& text);

// Name of the code page in use.
std::string localeCodePageName();

// Tests replace the locale's code page by a named one (e.g. "ISO-8859-1");
// an empty name restores the locale's.
void setLocaleCodePageForTesting(const std::string& name);

}  // namespace platform
