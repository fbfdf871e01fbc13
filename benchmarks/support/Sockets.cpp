/*
 * Blocking helpers over raw POSIX descriptors. readAll and writeAll loop until the whole span has
 * moved, and readPacket uses readAll twice: once for the fixed header, then for the body its
 * little-endian length word at offset 4 announces. listenOn and openWakePipe create the
 * descriptors Acceptor polls.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

// Size of the header readPacket reads first; its length word counts these bytes too.
constexpr std::size_t kHeader = 40;

}  // namespace

std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Byte 0 is least significant: bytes 01 02 00 00 give 0x0201, that is 513.
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

bool readAll(int fd, char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        // Zero is an orderly close by the peer and a negative value an error; both end the read as
        // a failure.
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
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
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
    // A length of 40 gives a packet that is only a header; a length of 100 with maxLength 64 is
    // refused before any resize.
    if (length < kHeader || length > maxLength) {
        return false;
    }
    packet.resize(length);
    // Resizing keeps the 40 header bytes, so the body lands right after them.
    return readAll(fd, &packet[kHeader], length - kHeader);
}

void closeFd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

int listenOn(const std::string& address, std::uint16_t port, int backlog,
             std::uint16_t& boundPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address.c_str());
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, backlog) < 0) {
        closeFd(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // With port 0 the kernel picks the port, and getsockname is what reveals it.
    boundPort = ntohs(a.sin_port);
    return fd;
}

void openWakePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe(ends) == 0) {
        readEnd = ends[0];
        writeEnd = ends[1];
    } else {
        readEnd = writeEnd = -1;
    }
}

}  // namespace bench
