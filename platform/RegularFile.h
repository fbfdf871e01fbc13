#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The largest file the console reads whole unless a reader names its own
// limit.
constexpr std::uint64_t kMaxReadBytes = 16u << 20;

enum class FileState {
    Regular,     // a regular file of at most the limit (after links)
    Missing,     // nothing at the path (or a link to nothing)
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // a regular file of more than the limit
    Failed,      // the system refused: the cause says why
};

struct FileCheck {
    FileState state = FileState::Failed;
    std::string cause;  // what is wrong, in words ("it is a FIFO"); empty for Regular
};

struct FileBytes {
    FileCheck check;
    std::string bytes;  // the whole file when check.state is Regular
};

// What is at `path`, following links, without opening it; TooLarge against
// kMaxReadBytes.
FileCheck checkRegularFile(const std::string& path);

// Reads the file at `path` when it is a regular file of at most `maxBytes`,
// once and as it stands when opened: the size that the open file has then
// is read, and bytes added meanwhile are not. Never blocks on a FIFO and
// never reads a device: anything else is reported without reading.
FileBytes readRegularFile(const std::string& path, std::uint64_t maxBytes = kMaxReadBytes);

// Writes `size` bytes over the regular file at `path` where it stands (same
// file, mode and owner; of any size), for a folder that takes no new file.
// Room for the new bytes is reserved before the first old byte is
// overwritten, so that a full disk leaves the old bytes as they were. False,
// with the reason in `cause`, when the file was not written.
bool overwriteRegularFile(const std::string& path, const char* data, std::size_t size,
                          std::string& cause);

}  // namespace platform
