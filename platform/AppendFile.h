#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file open for writing at its end, shared with readers and other writers,
// that takes each write whole or not at all.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path`, creating it (mode 0644) when missing and keeping what it
    // holds; writes `header` when the file is empty, and from then on appends.
    // Writes start at a multiple of `unit` bytes: a file whose length is not
    // one (a write cut off by a crash) first gets the zero bytes that complete
    // its last unit. What is due in front of the bytes of a write, a header
    // that could not be written at the open (a full disk) or the completion,
    // goes with the first write that still finds the file so. False when the
    // file cannot be opened. An open file is closed first.
    bool open(const std::string& path, const void* header, std::size_t headerSize,
              std::size_t unit = 1);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Appends `size` bytes in one write (more only if the system takes part of
    // them), behind what is due in front of them. False on an error or when
    // no file is open; the part of the bytes that went out is then taken back.
    bool write(const void* data, std::size_t size);
    // Current size of the file in bytes. False when it cannot be read.
    bool size(std::uint64_t& bytes) const;

private:
    // What goes in front of a write to a file of `bytes` bytes.
    std::string lead(std::uint64_t bytes) const;
    bool appendWhole(const void* data, std::size_t size);

    int fd_ = -1;
    std::string header_;
    std::size_t unit_ = 1;
    // The next write reads the size to learn what goes in front of it: after
    // the open left something due and after a failed write.
    bool leadDue_ = false;
};

}  // namespace platform
