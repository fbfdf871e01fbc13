/*
 * Opens a file for appending, with a header for an empty file and writes aligned to a unit size.
 * open writes the header with pwrite at offset 0 and only then switches the descriptor to
 * O_APPEND. write checks leadDue_: when it is set, write reads the current size and puts the
 * header (empty file) or zero padding (up to the next multiple of unit_) in front of the data.
 * appendWhole sends the bytes through writeAll. On failure it cuts off the part that went out and
 * sets leadDue_, so the next write looks at the size again.
 */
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

bool AppendFile::open(const std::string& path, const void* header, std::size_t headerSize,
                      std::size_t unit) {
    close();
    // Not O_APPEND yet: with it, Linux ignores pwrite's offset.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    fd_ = fd;
    header_.assign(static_cast<const char*>(header), headerSize);
    // A unit of 0 would divide by zero in lead; it becomes 1, which never pads.
    unit_ = unit > 0 ? unit : 1;
    // The header goes only into an empty file; one that holds anything keeps
    // every byte and is appended to.
    std::uint64_t bytes = 0;
    // When fstat fails, known is false, and leadDue_ makes the first write try the size again.
    const bool known = size(bytes);
    if (known && bytes == 0 && headerSize > 0) {
        ssize_t n;
        do {
            n = pwrite(fd, header, headerSize, 0);
        } while (n < 0 && errno == EINTR);
        // A short header write is truncated back to an empty file, so a later write finds size 0
        // and sends the header with its data.
        if (n == static_cast<ssize_t>(headerSize)) {
            bytes = headerSize;
        } else if (n > 0) {
            [[maybe_unused]] const int cut = ftruncate(fd, 0);
        }
    }
    // Example: unit 16 and a 40-byte file give 8 padding bytes, so a lead is due; a 48-byte file
    // gives none.
    leadDue_ = !known || !lead(bytes).empty();
    const int flags = fcntl(fd, F_GETFL);
    // Without O_APPEND, seeking to the end still puts this descriptor's writes after the existing
    // bytes.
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
    std::uint64_t bytes = 0;
    if (!leadDue_ || !this->size(bytes)) {
        return appendWhole(data, size);
    }
    std::string withLead = lead(bytes);
    // Cleared before the append; appendWhole sets it again when the write fails.
    leadDue_ = false;
    if (withLead.empty()) {
        return appendWhole(data, size);
    }
    withLead.append(static_cast<const char*>(data), size);
    return appendWhole(withLead.data(), withLead.size());
}

bool AppendFile::size(std::uint64_t& bytes) const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        return false;
    }
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::string AppendFile::lead(std::uint64_t bytes) const {
    if (bytes == 0) {
        return header_;
    }
    // Example: unit 4 and 10 bytes give (4 - 2) % 4 = 2 zeros; 12 bytes give (4 - 0) % 4 = 0.
    return std::string(static_cast<std::size_t>((unit_ - bytes % unit_) % unit_), '\0');
}

bool AppendFile::appendWhole(const void* data, std::size_t size) {
    std::size_t written = 0;
    if (writeAll(fd_, data, size, &written)) {
        return true;
    }
    // Saved because lseek and ftruncate may change errno; the caller sees the write's error.
    const int error = errno;
    if (written > 0) {
        // The part that went out ends where the append left the descriptor.
        const off_t end = lseek(fd_, 0, SEEK_CUR);
        // The check keeps the truncation length from going negative.
        if (end >= static_cast<off_t>(written)) {
            [[maybe_unused]] const int cut = ftruncate(fd_, end - static_cast<off_t>(written));
        }
    }
    leadDue_ = true;
    errno = error;
    return false;
}

}  // namespace platform
