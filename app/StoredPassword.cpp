#include "app/StoredPassword.h"

#include "app/Globals.h"
#include "app/QtConversions.h"
#include "common/TextConversions.h"

#include <cstring>
#include <string>
#include <utility>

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

bool isProtectedForm(const QString& stored) {
    return stored.startsWith(QLatin1String(kProtectedPrefix));
}

// "key file[<path>] <cause>"
std::wstring keyFileText(const platform::DataProtection& protection, const std::string& cause) {
    return L"key file[" + QString::fromStdString(protection.keyPath()).toStdWString() + L"] " +
           QString::fromStdString(cause).toStdWString();
}

// Why a stored value that did not read back does not.
std::wstring unreadCause(const QString& stored, const platform::DataProtection& protection) {
    if (!isProtectedForm(stored)) {
        return L"older form longer than " + std::to_wstring(kOlderFormMaxBytes) + L" bytes";
    }
    const platform::KeyStatus key = protection.keyStatus();
    switch (key.state) {
        case platform::KeyState::Missing:
            return keyFileText(protection, "is missing");
        case platform::KeyState::Unusable:
        case platform::KeyState::Unavailable:
            return keyFileText(protection, key.cause);
        case platform::KeyState::Ready:
            break;
    }
    return L"it does not unprotect under " + keyFileText(protection, "") +
           L"(changed, or made under another key)";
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

bool isOlderForm(const QString& stored) {
    return !stored.isEmpty() && !isProtectedForm(stored);
}

std::optional<QString> readStoredPassword(const QString& stored,
                                          const platform::DataProtection& protection) {
    if (!isProtectedForm(stored)) {
        return readOlderForm(stored);
    }
    const std::optional<std::string> plain =
        protection.unprotect(stored.mid(QLatin1String(kProtectedPrefix).size()).toStdString());
    if (!plain) {
        return std::nullopt;
    }
    return QString::fromStdString(*plain);
}

StoredPassword::StoredPassword(platform::DataProtection protection)
    : protection_(std::move(protection)) {}

std::optional<QString> StoredPassword::read(const QString& stored) const {
    std::optional<QString> password = readStoredPassword(stored, protection_);
    if (!password) {
        liblog::WriteLog(g_logger, liblog::Error, L"stored password not read: %ls.",
                         unreadCause(stored, protection_).c_str());
    }
    return password;
}

std::optional<QString> StoredPassword::write(const QString& password) const {
    const platform::KeyStatus before = protection_.keyStatus();
    const platform::KeyStatus key = protection_.makeUsableKey();
    if (key.state != platform::KeyState::Ready) {
        liblog::WriteLog(g_logger, liblog::Error, L"password not stored: %ls.",
                         keyFileText(protection_, key.cause).c_str());
        return std::nullopt;
    }
    if (before.state == platform::KeyState::Unusable) {
        liblog::WriteLog(g_logger, liblog::Warning, L"%ls: replaced with a new key.",
                         keyFileText(protection_, before.cause).c_str());
    }
    std::optional<QString> value = protectPassword(password, protection_);
    if (!value) {
        liblog::WriteLog(g_logger, liblog::Error, L"password not stored: %ls.",
                         keyFileText(protection_, "cannot be used").c_str());
    }
    return value;
}

std::optional<QString> StoredPassword::replace(const QString& stored,
                                               const QString& password) const {
    if (std::optional<QString> value = write(password)) {
        return value;
    }
    if (stored.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> held = readStoredPassword(stored, protection_);
    if (held == password) {
        return stored;
    }
    const std::wstring why = held ? L"it holds another password" : unreadCause(stored, protection_);
    liblog::WriteLog(g_logger, liblog::Warning,
                     L"stored password removed: %ls, and the password of this login cannot be "
                     L"stored.",
                     why.c_str());
    return std::nullopt;
}
