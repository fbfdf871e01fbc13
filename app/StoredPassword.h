#pragma once

#include "platform/DataProtection.h"

#include <QString>
#include <optional>

// The password as "pwd" in the settings file holds it.
//
// Written form: kProtectedPrefix, then the protected text of the password's
// UTF-8 bytes. Older form, still read: the UTF-8 bytes (at most
// kOlderFormMaxBytes) scrambled with a one-byte mask, taken as text of the
// locale's code page.

// Tells the written form from the older one.
extern const char kProtectedPrefix[];
constexpr int kOlderFormMaxBytes = 79;

// XOR with the mask, in place, every byte up to the first zero byte; each
// undoes the other.
void scramblePassword(char* buffer);
void unscramblePassword(char* buffer);

// The value to store for `password`; nullopt when it could not be protected.
std::optional<QString> protectPassword(const QString& password,
                                       const platform::DataProtection& protection);
// Whether `stored` is a value of the older form (not empty, not the written form).
bool isOlderForm(const QString& stored);
// The password a stored value holds, in either form; nullopt when it does not
// read back (another key, changed, cut short, or an older form longer than
// kOlderFormMaxBytes).
std::optional<QString> readStoredPassword(const QString& stored,
                                          const platform::DataProtection& protection);

// "pwd" under the user's key, with what keeps a value from being read or
// written logged: the cause, never the password nor the stored value.
class StoredPassword {
public:
    explicit StoredPassword(platform::DataProtection protection);

    // The password `stored` holds; nullopt, with the cause logged at Error,
    // when it does not read back.
    std::optional<QString> read(const QString& stored) const;
    // The value to store for `password`. An unusable key file is replaced
    // with a new key first (logged at Warning). A usable key is kept, also
    // when a stored value did not unprotect under it: the key is the user's,
    // and the values of the user's other installs may still depend on it. So
    // is a key that cannot be read for the moment. nullopt, with the cause
    // logged at Error, when the password cannot be protected.
    std::optional<QString> write(const QString& password) const;
    // The value that replaces `stored` after a login with `password`: the
    // value write() makes; when it makes none, `stored` itself if it reads
    // back as `password`. nullopt when neither: the stored value must go, so
    // that no other password is sent with the login's address (logged at
    // Warning when there was one).
    std::optional<QString> replace(const QString& stored, const QString& password) const;

private:
    platform::DataProtection protection_;
};
