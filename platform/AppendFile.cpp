#include "platform/AppendFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

AppendFile::~AppendFile() {
    close();
}

bool AppendFile::open(const std::string& path, const void* header, std::size_t headerSize) {
    close();
    // Not O_APPEND yet: with it, Linux ignores pwrite's offset.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The header goes only into an empty file; one that holds anything keeps
    // every byte and is appended to.
    struct stat st {};
    if (headerSize > 0 && fstat(fd, &st) == 0 && st.st_size == 0) {
        ssize_t n;
        do {
            n = pwrite(fd, header, headerSize, 0);
        } while (n < 0 && errno == EINTR);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0) {
        lseek(fd, 0, SEEK_END);
    }
    fd_ = fd;
    return true;
}

void AppendFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool AppendFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AppendFile::size(std::uint64_t& bytes) const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        return false;
    }
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace platform
