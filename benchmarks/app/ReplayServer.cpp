#include "ReplayServer.h"

#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using bench::closeFd;
using bench::writeAll;

constexpr std::uint32_t kMaxPacket = 1 << 20;
constexpr std::size_t kMaxRequest = 65536;

sockaddr_in socketAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address.c_str());
    a.sin_port = htons(port);
    return a;
}

}  // namespace

int connectTo(const std::string& address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = socketAddress(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool exchange(int fd, const std::string& request, std::string& reply) {
    return writeAll(fd, request.data(), request.size()) && bench::readPacket(fd, reply, kMaxPacket);
}

ReplayServer::ReplayServer(const std::string& address, std::uint16_t port,
                           const std::string& upstreamAddress, std::uint16_t upstreamPort)
    : address_(address),
      upstreamAddress_(upstreamAddress),
      upstreamPort_(upstreamPort),
      acceptor_(address, port, 16, [this](int fd) { serve(fd); }) {}

void ReplayServer::replay() {
    std::lock_guard<std::mutex> lock(mutex_);
    replaying_ = true;
}

std::vector<std::string> ReplayServer::recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
}

std::string ReplayServer::replyFor(const std::string& request) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = replies_.find(request);
    return it != replies_.end() ? it->second : std::string();
}

bool ReplayServer::answer(int fd, const std::string& request, int& upstream) {
    {
        // Written under the lock: a kept reply is sent without a copy.
        std::lock_guard<std::mutex> lock(mutex_);
        if (replaying_) {
            const auto it = replies_.find(request);
            return it != replies_.end() && writeAll(fd, it->second.data(), it->second.size());
        }
    }
    if (upstream < 0) {
        upstream = connectTo(upstreamAddress_, upstreamPort_);
    }
    std::string reply;
    if (upstream < 0 || !exchange(upstream, request, reply)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_.push_back(request);
        replies_.emplace(request, reply);
    }
    return writeAll(fd, reply.data(), reply.size());
}

void ReplayServer::serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int upstream = -1;
    std::string request;
    request.reserve(kMaxRequest);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {acceptor_.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents ||
            !bench::readPacket(fd, request, kMaxPacket) || !answer(fd, request, upstream)) {
            break;
        }
    }
    closeFd(upstream);
}
