#include "simulator/RawConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "simulator/Wire.h"

namespace sim {

namespace {

constexpr std::size_t kMaxReply = 16u << 20;

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawConnection::~RawConnection() {
    close();
}

bool RawConnection::connect(const std::string& address, std::uint16_t port, int timeoutMs) {
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        close();
        return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    if (::poll(&p, 1, timeoutMs) != 1 ||
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        close();
        return false;
    }
    return true;
}

void RawConnection::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, remainingMs(deadline)) != 1) {
                return false;
            }
            continue;
        }
        return false;
    }
    return fd_ >= 0;
}

long RawConnection::receiveInto(std::string& out, std::size_t max, int timeoutMs) {
    if (fd_ < 0) {
        return -1;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0) {
        return 0;
    }
    if (ready < 0) {
        return -1;
    }
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, std::min(max, sizeof chunk), 0);
    if (n <= 0) {
        return -1;
    }
    out.append(chunk, static_cast<std::size_t>(n));
    return n;
}

RawConnection::Result RawConnection::readReply(std::string& out, int timeoutMs) {
    out.swap(pending_);
    pending_.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (out.size() >= wire::kHeaderSize) {
            const std::size_t length = std::min<std::size_t>(wire::getU32(out, 4), kMaxReply);
            if (out.size() >= length) {
                pending_ = out.substr(std::max(length, wire::kHeaderSize));
                out.resize(std::max(length, wire::kHeaderSize));
                return Result::Complete;
            }
        }
        const long n = receiveInto(out, kMaxReply, remainingMs(deadline));
        if (n < 0) {
            return Result::Closed;
        }
        if (n == 0) {
            return Result::TimedOut;
        }
    }
}

std::string RawConnection::readSome(int timeoutMs) {
    std::string out;
    out.swap(pending_);
    if (out.empty()) {
        receiveInto(out, kMaxReply, timeoutMs);
    }
    return out;
}

bool RawConnection::waitClosed(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string sink;
    for (;;) {
        const long n = receiveInto(sink, kMaxReply, remainingMs(deadline));
        if (n < 0) {
            return true;
        }
        if (n == 0) {
            return false;
        }
        sink.clear();
    }
}

bool RawConnection::waitReset(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (fd_ < 0) {
            return false;
        }
        // Without POLLIN: what waits to be read does not end the wait.
        pollfd p{fd_, 0, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready > 0) {
            return (p.revents & (POLLERR | POLLHUP)) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace sim
