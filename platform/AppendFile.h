#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file open for writing at its end, shared with readers and other writers.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path`, creating it (mode 0644) when missing and keeping what it
    // holds; writes `header` when the file is empty, and from then on appends.
    // A header that cannot be written then (a full disk) goes in front of the
    // first write that still finds the file empty. False when the file cannot
    // be opened. An open file is closed first.
    bool open(const std::string& path, const void* header, std::size_t headerSize);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Appends `size` bytes in one write (more only if the system takes part of
    // them), behind a header still due. False on an error or when no file is
    // open.
    bool write(const void* data, std::size_t size);
    // Current size of the file in bytes. False when it cannot be read.
    bool size(std::uint64_t& bytes) const;

private:
    int fd_ = -1;
    std::string header_;
    bool headerDue_ = false;  // the file was empty at the open and has no header yet
};

}  // namespace platform
