#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Text conversions between the records' wide strings, UTF-8, the process
// locale's ("ANSI") code page and IPv4 address texts.

// Converts the zero-terminated `text` to UTF-8 into `out`. `*size` gives the
// buffer's size in bytes and receives the size the whole text needs,
// terminator included. Returns `out`, or nullptr when `out` is null or too
// small (nothing is written then).
char* wideToUtf8(const wchar_t* text, char* out, int* size);

// The same from UTF-8 to a wide text; `*size` is counted in UTF-16 code units,
// a character outside the BMP counting two.
wchar_t* utf8ToWide(const char* text, wchar_t* out, int* size);

// Through the locale's code page; a character it lacks becomes "?".
std::string wideToAnsi(const std::wstring& text);
std::wstring ansiToWide(const std::string& text);

// inet_addr of the text's UTF-8 bytes: network byte order, all ones when
// invalid.
std::uint32_t qstringToIp(const QString& text);
// inet_ntoa of an address in network byte order.
QString ipToQString(std::uint32_t address);

// The pieces of `text` between the matches of the ECMAScript `pattern`: the
// piece before the first match always, the one after the last only when not
// empty. Throws std::regex_error for an invalid pattern.
std::vector<std::string> splitByRegex(const std::string& text, const std::string& pattern);
