/*
 * Thin adapters over the utf helpers and platform calls. The buffer writers convert into a
 * temporary string first, so the needed size is known before anything is copied.
 */
#include "common/TextConversions.h"

#include "common/Utf.h"
#include "platform/CodePage.h"
#include "platform/Inet.h"

#include <cstring>
#include <cwchar>
#include <regex>

char* wideToUtf8(const wchar_t* text, char* out, int* size) {
    if (!size) {
        return nullptr;
    }
    const std::string bytes = text ? utf::toUtf8(text, std::wcslen(text)) : std::string();
    const int needed = static_cast<int>(bytes.size()) + 1;
    // A null `out` or a `*size` that is too small only reports the need: 6 for five ASCII
    // characters.
    if (!out || *size < needed) {
        *size = needed;
        return nullptr;
    }
    *size = needed;
    std::memcpy(out, bytes.c_str(), bytes.size() + 1);
    return out;
}

wchar_t* utf8ToWide(const char* text, wchar_t* out, int* size) {
    if (!size) {
        return nullptr;
    }
    const std::wstring wide = text ? utf::fromUtf8(text, std::strlen(text)) : std::wstring();
    // Counted in UTF-16 units as the header promises, even where wchar_t holds a whole code point.
    const int needed = static_cast<int>(utf::utf16Length(wide)) + 1;
    if (!out || *size < needed) {
        *size = needed;
        return nullptr;
    }
    *size = needed;
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    return out;
}

std::string wideToAnsi(const std::wstring& text) {
    return platform::wideToLocale(text);
}

std::wstring ansiToWide(const std::string& text) {
    return platform::localeToWide(text);
}

std::uint32_t qstringToIp(const QString& text) {
    return platform::inetAddr(text.toUtf8().constData());
}

QString ipToQString(std::uint32_t address) {
    return QString::fromLatin1(platform::inetNtoa(address).c_str());
}

std::vector<std::string> splitByRegex(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    std::vector<std::string> pieces;
    auto begin = text.cbegin();
    for (std::sregex_iterator it(text.cbegin(), text.cend(), re), end; it != end; ++it) {
        // Each piece runs from the previous match's end to this match's start, so adjacent matches
        // give an empty piece.
        pieces.emplace_back(begin, (*it)[0].first);
        begin = (*it)[0].second;
    }
    // A text ending in a match yields no trailing empty piece: "a,b," split on "," gives "a" and
    // "b".
    if (begin != text.cend()) {
        pieces.emplace_back(begin, text.cend());
    }
    return pieces;
}
