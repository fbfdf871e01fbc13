#include "app/StoredPassword.h"

#include "app/QtConversions.h"
#include "common/TextConversions.h"
#include "platform/DataProtection.h"

#include <cstring>
#include <string>

const char kProtectedPrefix[] = "rwdp1:";

namespace {

constexpr unsigned char kScrambleMask = 0x1f;

void xorWithMask(char* buffer) {
    for (; *buffer != '\0'; ++buffer) {
        *buffer = static_cast<char>(static_cast<unsigned char>(*buffer) ^ kScrambleMask);
    }
}

// The older form was written through the locale's code page, so it is read
// back through it before the mask comes off.
std::optional<QString> readOlderForm(const QString& stored) {
    const std::string bytes = wideToAnsi(qstringToStdWString(stored));
    if (bytes.size() > static_cast<std::size_t>(kOlderFormMaxBytes)) {
        return std::nullopt;
    }
    char buffer[kOlderFormMaxBytes + 1] = {};
    std::memcpy(buffer, bytes.data(), bytes.size());
    unscramblePassword(buffer);
    return QString::fromUtf8(buffer);
}

}  // namespace

void scramblePassword(char* buffer) {
    xorWithMask(buffer);
}

void unscramblePassword(char* buffer) {
    xorWithMask(buffer);
}

std::optional<QString> protectPassword(const QString& password,
                                       const platform::DataProtection& protection) {
    const std::optional<std::string> text = protection.protect(qstringToStdString(password));
    if (!text) {
        return std::nullopt;
    }
    return QString::fromLatin1(kProtectedPrefix) + QString::fromStdString(*text);
}

std::optional<QString> readStoredPassword(const QString& stored,
                                          const platform::DataProtection& protection) {
    const QString prefix = QString::fromLatin1(kProtectedPrefix);
    if (!stored.startsWith(prefix)) {
        return readOlderForm(stored);
    }
    const std::optional<std::string> plain =
        protection.unprotect(stored.mid(prefix.size()).toStdString());
    if (!plain) {
        return std::nullopt;
    }
    return QString::fromStdString(*plain);
}
