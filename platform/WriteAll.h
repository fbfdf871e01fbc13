#pragma once

#include <cstddef>

namespace platform {

// Writes `size` bytes to the open descriptor `fd` at its position, in as many
// writes as the system needs, going on after an interrupted one. False, with
// errno set, on the first write that fails (a write that takes nothing counts
// as an I/O error); `written`, when given, then holds the bytes that went out
// before it.
bool writeAll(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);

}  // namespace platform
