#pragma once

#include <cstddef>
#include <string>

// Unicode transforms between the wide strings of the records (one code point
// per wchar_t on this OS), UTF-16 (the wire, the log files) and UTF-8.
// Unpaired surrogates and invalid UTF-8 become U+FFFD.
namespace utf {

constexpr char32_t kReplacement = 0xFFFD;

// Number of UTF-16 code units that `text` takes.
std::size_t utf16Length(const std::wstring& text);
std::size_t utf16Length(const wchar_t* text, std::size_t length);

std::u16string toUtf16(const std::wstring& text);
std::wstring fromUtf16(const char16_t* units, std::size_t count);
inline std::wstring fromUtf16(const std::u16string& units) {
    return fromUtf16(units.data(), units.size());
}

std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text, std::size_t length);
std::wstring fromUtf8(const char* bytes, std::size_t length);
inline std::wstring fromUtf8(const std::string& bytes) {
    return fromUtf8(bytes.data(), bytes.size());
}

// UTF-16LE bytes of `text`, appended to `out` (no terminator).
void appendUtf16Le(std::string& out, const std::wstring& text);
// UTF-16LE bytes of `length` wide characters into `out`, which must hold
// 4 * length bytes; returns the number of bytes written.
std::size_t encodeUtf16Le(const wchar_t* text, std::size_t length, char* out);

}  // namespace utf
