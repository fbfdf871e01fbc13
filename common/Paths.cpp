/*
 * Builds paths under the executable's folder. Both the config lookup and the buffer writer measure
 * the path in UTF-16 units and give up once it exceeds the limit.
 */
#include "common/Paths.h"

#include "common/Utf.h"
#include "platform/ModulePath.h"
#include "platform/PrivateProfile.h"

#include <cwchar>
#include <string>

namespace {
constexpr unsigned kMaxPath = 260;
}

int getConfigInt(const wchar_t* section, const wchar_t* key, int defaultValue) {
    const std::string path = platform::executableDir() + "config/rigwatch.ini";
    // The +1 counts the terminator, so a 259-unit path is read and a 260-unit one falls back to
    // the default.
    if (utf::utf16Length(utf::fromUtf8(path)) + 1 > kMaxPath) {
        return defaultValue;
    }
    return platform::privateProfileInt(section ? section : L"", key ? key : L"", defaultValue,
                                       path);
}

wchar_t* appendToModuleDir(wchar_t* buffer, unsigned size, const wchar_t* name) {
    if (!buffer || size == 0) {
        return nullptr;
    }
    std::wstring path = utf::fromUtf8(platform::executableDir());
    if (name) {
        path += name;
    }
    if (utf::utf16Length(path) + 1 > size) {
        buffer[0] = L'\0';
        return nullptr;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}
