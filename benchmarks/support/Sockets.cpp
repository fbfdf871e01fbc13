#include "Sockets.h"

#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::size_t kHeader = 40;

}  // namespace

std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

bool readAll(int fd, char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0) {
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readPacket(int fd, std::string& packet, std::uint32_t maxLength) {
    packet.resize(kHeader);
    if (!readAll(fd, &packet[0], kHeader)) {
        return false;
    }
    const std::uint32_t length = le32(packet.data() + 4);
    if (length < kHeader || length > maxLength) {
        return false;
    }
    packet.resize(length);
    return readAll(fd, &packet[kHeader], length - kHeader);
}

void closeFd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace bench
