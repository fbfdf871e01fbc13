#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Free bytes of the file system that holds `path`: every free block, also
// those kept for the superuser (the "total free bytes" of the drive). False
// when the file system cannot be queried.
bool freeDiskBytes(const std::string& path, std::uint64_t& bytes);

// Tests answer the query themselves; nullptr restores the real one.
using FreeDiskBytesQuery = bool (*)(const std::string& path, std::uint64_t& bytes);
void setFreeDiskBytesQueryForTesting(FreeDiskBytesQuery query);

}  // namespace platform
