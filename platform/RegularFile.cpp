#include "platform/RegularFile.h"

#include "platform/WriteAll.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <system_error>

namespace platform {

namespace {

FileCheck failed(int error) {
    if (error == ENOENT || error == ENOTDIR) {
        return {FileState::Missing, "there is no such file"};
    }
    return {FileState::Failed, std::generic_category().message(error)};
}

// "16 MiB", "2 GiB", else a count of bytes.
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1u << 20;
    constexpr std::uint64_t kGiB = 1u << 30;
    if (bytes >= kGiB && bytes % kGiB == 0) {
        return std::to_string(bytes / kGiB) + " GiB";
    }
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

FileCheck classify(const struct stat& st, std::uint64_t maxBytes) {
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            return {FileState::TooLarge, "it is larger than " + sizeText(maxBytes)};
        }
        return {FileState::Regular, std::string()};
    }
    if (S_ISDIR(st.st_mode)) {
        return {FileState::NotRegular, "it is a directory"};
    }
    if (S_ISFIFO(st.st_mode)) {
        return {FileState::NotRegular, "it is a FIFO"};
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return {FileState::NotRegular, "it is a device"};
    }
    if (S_ISSOCK(st.st_mode)) {
        return {FileState::NotRegular, "it is a socket"};
    }
    return {FileState::NotRegular, "it is not a regular file"};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool failWith(std::string& cause, int error) {
    cause = std::generic_category().message(error);
    return false;
}

}  // namespace

FileCheck checkRegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return failed(errno);
    }
    return classify(st, kMaxReadBytes);
}

FileBytes readRegularFile(const std::string& path, std::uint64_t maxBytes) {
    FileBytes result;
    // Non-blocking, so that opening a FIFO returns at once; what the
    // descriptor is decides before anything is read.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.check = failed(errno);
        return result;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        result.check = failed(errno);
        return result;
    }
    result.check = classify(st, maxBytes);
    if (result.check.state != FileState::Regular) {
        return result;
    }
    std::string& bytes = result.bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        result.check = failed(ENOMEM);
        return result;
    }
    // The size seen at the open is what is read: a file that grows meanwhile
    // is not followed, one that shrinks gives what it still holds.
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd.get(), &bytes[size], bytes.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.check = failed(errno);
            bytes.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return result;
}

bool overwriteRegularFile(const std::string& path, const char* data, std::size_t size,
                          std::string& cause) {
    // For reading too, where the user may: on a file system without
    // fallocate, the C library's posix_fallocate reads the old blocks.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int opened = ::open(path.c_str(), O_RDWR | flags);
    if (opened < 0 && errno == EACCES) {
        opened = ::open(path.c_str(), O_WRONLY | flags);
    }
    const Descriptor fd(opened);
    if (fd.get() < 0) {
        return failWith(cause, errno);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        return failWith(cause, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        cause = classify(st, kMaxReadBytes).cause;
        return false;
    }
    if (size > 0) {
        const int error = posix_fallocate(fd.get(), 0, static_cast<off_t>(size));
        if (error != 0) {
            // Where the file system reserves nothing itself, the C library's
            // stand-in may have grown the file with zeros: they go again.
            [[maybe_unused]] const int shrunk = ftruncate(fd.get(), st.st_size);
            return failWith(cause, error);
        }
    }
    // From offset 0, where the open left the descriptor.
    if (!writeAll(fd.get(), data, size) || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
        return failWith(cause, errno);
    }
    return true;
}

}  // namespace platform
