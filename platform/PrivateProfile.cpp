#include "platform/PrivateProfile.h"

#include "platform/RegularFile.h"

#include <QString>
#include <cstdint>

namespace platform {

namespace {

// Decodes the file into UTF-32 text; invalid sequences become U+FFFD.
std::u32string decodeFile(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                             (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        }
        return QString::fromUtf16(units.data(), static_cast<int>(units.size())).toStdU32String();
    }
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return QString::fromUtf8(bytes.data() + skip, static_cast<int>(bytes.size() - skip))
        .toStdU32String();
}

char32_t foldAscii(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::u32string trim(const std::u32string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b])) {
        ++b;
    }
    while (e > b && isBlank(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

bool equalsFolded(const std::u32string& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(static_cast<char32_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

int parseLeadingInt(const std::u32string& value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    std::uint32_t result = 0;  // wraps like the system's conversion
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        result = result * 10u + static_cast<std::uint32_t>(value[i] - '0');
    }
    if (negative) {
        result = 0u - result;
    }
    return static_cast<int>(result);
}

}  // namespace

int privateProfileInt(const std::wstring& section, const std::wstring& key, int defaultValue,
                      const std::string& path) {
    // A folder, FIFO or device at the path is no file to read: the default.
    const FileBytes file = readRegularFile(path);
    if (file.check.state != FileState::Regular) {
        return defaultValue;
    }
    const std::u32string text = decodeFile(file.bytes);

    bool inSection = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(U'\n', pos);
        if (end == std::u32string::npos) {
            end = text.size();
        }
        const std::u32string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            if (inSection) {
                break;  // the first section of that name is the one read
            }
            size_t close = line.find(U']');
            std::u32string name = trim(
                line.substr(1, close == std::u32string::npos ? std::u32string::npos : close - 1));
            inSection = equalsFolded(name, section);
            continue;
        }
        if (!inSection || line[0] == ';') {
            continue;
        }
        size_t eq = line.find(U'=');
        if (eq == std::u32string::npos) {
            continue;
        }
        if (!equalsFolded(trim(line.substr(0, eq)), key)) {
            continue;
        }
        std::u32string value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
            value.back() == value[0]) {
            value = value.substr(1, value.size() - 2);
        }
        if (value.empty()) {
            return defaultValue;
        }
        return parseLeadingInt(value);
    }
    return defaultValue;
}

}  // namespace platform
