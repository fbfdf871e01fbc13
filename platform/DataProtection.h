#pragma once

#include <optional>
#include <string>

namespace platform {

// Per-user protection of small secrets: libsodium's secret box under a random
// key that only the user can read. The protected text is the base64 (original
// alphabet, padded) of the 24-byte nonce followed by the ciphertext with its
// 16-byte tag.
class DataProtection {
public:
    // The key lives at `keyPath`; it is created, mode 0600 in a folder of
    // mode 0700, on the first protect.
    explicit DataProtection(std::string keyPath);

    // "$XDG_CONFIG_HOME/rigwatch/key" (an absolute XDG_CONFIG_HOME only), else
    // "$HOME/.config/rigwatch/key"; empty when neither is known.
    static std::string defaultKeyPath();

    // The protected text of `plain`; nullopt when the key cannot be read or
    // made.
    std::optional<std::string> protect(const std::string& plain) const;
    // The plain bytes of a protected text; nullopt when there is no key or the
    // text is not base64, is too short, or was made under another key or
    // changed since.
    std::optional<std::string> unprotect(const std::string& text) const;

    const std::string& keyPath() const { return keyPath_; }

private:
    std::string keyPath_;
};

}  // namespace platform
