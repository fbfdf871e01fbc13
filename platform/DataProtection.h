#pragma once

#include <optional>
#include <string>

namespace platform {

enum class KeyState {
    Ready,
    Missing,
    Unusable,     // the file is no key: a link, a folder, not a regular file, the
                  // wrong size, or open to group or others
    Unavailable,  // the key cannot be read or made now (too many open files, an
                  // I/O error, a denied access, no path): nothing is replaced
};

// The key file as protect and unprotect find it.
struct KeyStatus {
    KeyState state = KeyState::Missing;
    // Why the key is not ready, worded to follow the file's path: "is a
    // folder", "holds 5 bytes, not 32", "can be read or written by group or
    // others (mode 0644)", "cannot be opened: Too many open files".
    std::string cause;
};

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

    // Only a regular file of the key's size that neither group nor others can
    // read or write is a usable key.
    KeyStatus keyStatus() const;
    // Makes the key usable: a missing key is made, and an unusable key file is
    // removed (a folder only when it is empty) and a new key made in its
    // place; a usable key, and one that cannot be read now, stays. Ready
    // afterwards, or the state and cause of what stands in the way.
    KeyStatus makeUsableKey() const;

    // The protected text of `plain`; a missing key is made first. nullopt when
    // the key is not usable or cannot be made.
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
