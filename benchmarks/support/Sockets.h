#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Blocking socket helpers for the benchmarks' servers and clients.
namespace bench {

// The little-endian word at `p`.
std::uint32_t le32(const char* p);
// False when the peer closes or fails before `size` bytes.
bool readAll(int fd, char* out, std::size_t size);
bool writeAll(int fd, const char* data, std::size_t size);
// One packet: the 40-byte header, then the rest its length word gives. False
// on a short read or a length word below 40 or above `maxLength`.
bool readPacket(int fd, std::string& packet, std::uint32_t maxLength);
// Closes `fd` unless it is negative.
void closeFd(int fd);

// A socket listening on `address`:`port` (0: a free port), its port in
// `boundPort`; -1 when it cannot bind.
int listenOn(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& boundPort);
// The two ends of a pipe whose write end wakes a server thread's poll; both
// -1 when no pipe could be made.
void openWakePipe(int& readEnd, int& writeEnd);

}  // namespace bench
