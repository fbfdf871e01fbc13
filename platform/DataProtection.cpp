#include "platform/DataProtection.h"

#include "platform/Directory.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kTagBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct Key {
    unsigned char bytes[kKeyBytes];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Reads until all `size` bytes are in; false on an error or at the end of the
// file.
bool readAll(int fd, unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, out, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

KeyStatus unusable(std::string cause) {
    return {KeyState::Unusable, std::move(cause)};
}

// An error that passes: the key file may be a good key.
KeyStatus unavailable(const std::string& what, int error) {
    return {KeyState::Unavailable, what + ": " + std::strerror(error)};
}

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether the open key file can serve as the key.
KeyStatus checkKeyFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return unavailable("cannot be examined", errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return unusable("is a folder");
    }
    if (!S_ISREG(st.st_mode)) {
        return unusable("is not a regular file");
    }
    if (st.st_size != static_cast<off_t>(kKeyBytes)) {
        return unusable("holds " + std::to_string(st.st_size) + " bytes, not " +
                        std::to_string(kKeyBytes));
    }
    // A key that others can read gives away every protected text; one that
    // they can write can be swapped for one they know.
    if ((st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        return unusable("can be read or written by group or others (mode " + octalMode(st.st_mode) +
                        ")");
    }
    return {KeyState::Ready, std::string()};
}

KeyStatus readKey(const std::string& path, Key& key) {
    if (path.empty()) {
        return {KeyState::Unavailable, "has no path: neither XDG_CONFIG_HOME nor HOME is set"};
    }
    // Not blocking, so that a FIFO in its place cannot hold the console.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // No file, or a file where its folder should be: made anew.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {KeyState::Missing, std::string()};
        }
        return errno == ELOOP ? unusable("is a symbolic link")
                              : unavailable("cannot be opened", errno);
    }
    KeyStatus status = checkKeyFile(fd);
    if (status.state == KeyState::Ready) {
        errno = 0;
        if (!readAll(fd, key.bytes, kKeyBytes)) {
            // Shorter than it was a moment ago: changed meanwhile, or an error.
            status = errno != 0 ? unavailable("cannot be read", errno)
                                : KeyStatus{KeyState::Unavailable, "cannot be read whole"};
        }
    }
    close(fd);
    return status;
}

// The parents as they come, the key's own folder private to the user.
bool makeKeyFolder(const std::string& folder) {
    if (folder.empty()) {
        return true;
    }
    const std::string parent = folderOf(folder);
    if (!parent.empty() && !createDirectories(parent)) {
        return false;
    }
    if (mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    struct stat st {};
    if (errno != EEXIST || stat(folder.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The new key is written whole to a temporary file (mode 0600) and then
// linked into place, so the key file never shows part of a key, and when
// another process made one meanwhile, that one stays and is used.
KeyStatus createKey(const std::string& path, Key& key) {
    if (!makeKeyFolder(folderOf(path))) {
        return unavailable("cannot be made (nor its folder)", errno);
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return unavailable("cannot be made", errno);
    }
    crypto_secretbox_keygen(key.bytes);
    const bool written =
        fchmod(fd, 0600) == 0 && writeAll(fd, key.bytes, kKeyBytes) && fsync(fd) == 0;
    const int writeError = errno;
    close(fd);
    const bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    unlink(temp.c_str());
    if (linked) {
        return {KeyState::Ready, std::string()};
    }
    if (!written) {
        return unavailable("cannot be written", writeError);
    }
    return linkError == EEXIST ? readKey(path, key) : unavailable("cannot be made", linkError);
}

// Removes what stands at the key's path, without following a link; a folder
// only when it is empty.
bool removeKeyFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return (S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) == 0 ||
           errno == ENOENT;
}

KeyStatus readyKey(const std::string& path, Key& key) {
    if (!sodiumReady()) {
        return {KeyState::Unavailable, "cannot be used: libsodium does not initialise"};
    }
    KeyStatus status = readKey(path, key);
    if (status.state == KeyState::Missing) {
        status = createKey(path, key);
    }
    return status;
}

}  // namespace

DataProtection::DataProtection(std::string keyPath) : keyPath_(std::move(keyPath)) {}

std::string DataProtection::defaultKeyPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') {
        return std::string(configHome) + "/rigwatch/key";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        return std::string(home) + "/.config/rigwatch/key";
    }
    return std::string();
}

KeyStatus DataProtection::keyStatus() const {
    Key key;
    return readKey(keyPath_, key);
}

KeyStatus DataProtection::makeUsableKey() const {
    Key key;
    const KeyStatus status = readKey(keyPath_, key);
    if (status.state != KeyState::Unusable) {
        return status.state == KeyState::Missing ? readyKey(keyPath_, key) : status;
    }
    // Nothing can be unprotected under it, so nothing is lost with it.
    if (!removeKeyFile(keyPath_)) {
        return {KeyState::Unusable,
                status.cause + ", and cannot be removed: " + std::strerror(errno)};
    }
    return readyKey(keyPath_, key);
}

std::optional<std::string> DataProtection::protect(const std::string& plain) const {
    Key key;
    if (readyKey(keyPath_, key).state != KeyState::Ready) {
        return std::nullopt;
    }
    std::vector<unsigned char> box(kNonceBytes + kTagBytes + plain.size());
    randombytes_buf(box.data(), kNonceBytes);
    crypto_secretbox_easy(box.data() + kNonceBytes,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          box.data(), key.bytes);
    std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> DataProtection::unprotect(const std::string& text) const {
    if (!sodiumReady()) {
        return std::nullopt;
    }
    std::vector<unsigned char> box(text.size() + 1);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &size, &end,
                          kBase64) != 0 ||
        end != text.data() + text.size() || size < kNonceBytes + kTagBytes) {
        return std::nullopt;
    }
    Key key;
    if (readKey(keyPath_, key).state != KeyState::Ready) {
        return std::nullopt;
    }
    std::string plain(size - kNonceBytes - kTagBytes, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + kNonceBytes, size - kNonceBytes, box.data(),
                                   key.bytes) != 0) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace platform
