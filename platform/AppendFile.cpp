#include "platform/AppendFile.h"

#include "platform/WriteAll.h"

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
    fd_ = fd;
    header_.assign(static_cast<const char*>(header), headerSize);
    // The header goes only into an empty file; one that holds anything keeps
    // every byte and is appended to.
    std::uint64_t bytes = 0;
    headerDue_ = headerSize > 0 && size(bytes) && bytes == 0;
    if (headerDue_) {
        ssize_t n;
        do {
            n = pwrite(fd, header, headerSize, 0);
        } while (n < 0 && errno == EINTR);
        headerDue_ = n != static_cast<ssize_t>(headerSize);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0) {
        lseek(fd, 0, SEEK_END);
    }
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
    if (headerDue_) {
        // The header could not be written at the open (a full disk): it goes
        // in front of the first write that finds the file still empty.
        std::uint64_t bytes = 0;
        const bool known = this->size(bytes);
        if (known && bytes == 0) {
            std::string withHeader = header_;
            withHeader.append(static_cast<const char*>(data), size);
            headerDue_ = !writeAll(fd_, withHeader.data(), withHeader.size());
            return !headerDue_;
        }
        headerDue_ = !known;
    }
    return writeAll(fd_, data, size);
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
