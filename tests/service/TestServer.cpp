#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace {

constexpr int kPollMs = 20;

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    }
    return v;
}

int listenOn(std::uint16_t port, int backlog, std::uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, backlog) < 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

}  // namespace

std::uint32_t TestServer::loopback() {
    return htonl(INADDR_LOOPBACK);
}

std::uint16_t unusedPort() {
    std::uint16_t port = 0;
    const int fd = listenOn(0, 1, &port);
    ::close(fd);
    return port;
}

TestServer::TestServer(Handler handler, int backlog) : handler_(std::move(handler)) {
    listenFd_ = listenOn(0, backlog < 0 ? 0 : backlog, &port_);
    if (backlog < 0) {
        // Fill the accept queue so that further connects stay pending.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::lock_guard<std::mutex> g(mutex_);
        connections_.emplace_back([this, filler] {
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
            ::close(filler);
        });
        return;
    }
    acceptThread_ = std::thread(&TestServer::acceptLoop, this);
}

TestServer::~TestServer() {
    stop_ = true;
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(mutex_);
        threads.swap(connections_);
    }
    for (auto& t : threads) {
        t.join();
    }
    ::close(listenFd_);
}

void TestServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> g(mutex_);
        const int number = accepted_++;
        connections_.emplace_back(&TestServer::serve, this, fd, number);
        changed_.notify_all();
    }
}

void TestServer::serve(int fd, int connection) {
    std::string pending;
    bool open = true;
    while (open && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            std::lock_guard<std::mutex> g(mutex_);
            ++closedByClient_;
            changed_.notify_all();
            break;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        while (open && pending.size() >= 40 && pending.size() >= le32(pending, 4)) {
            const std::size_t length = std::max<std::size_t>(40, le32(pending, 4));
            const std::string request = pending.substr(0, length);
            pending.erase(0, length);
            {
                std::lock_guard<std::mutex> g(mutex_);
                requests_.push_back(request);
                requestConnections_.push_back(connection);
                changed_.notify_all();
            }
            const Reply reply = handler_(request, connection);
            if (reply.none) {
                continue;
            }
            std::size_t sent = 0;
            std::size_t piece = reply.firstPiece ? reply.firstPiece : reply.bytes.size();
            while (sent < reply.bytes.size() && !stop_) {
                if (sent > 0 && reply.gapMs > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.gapMs));
                }
                const std::size_t count = std::min(piece, reply.bytes.size() - sent);
                if (::send(fd, reply.bytes.data() + sent, count, MSG_NOSIGNAL) <= 0) {
                    break;
                }
                sent += count;
                piece = reply.pieceSize ? reply.pieceSize : reply.bytes.size();
            }
            if (reply.close) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.closeAfterMs));
                while (reply.closeWhen.valid() && !stop_ &&
                       reply.closeWhen.wait_for(std::chrono::milliseconds(kPollMs)) !=
                           std::future_status::ready) {
                }
                open = false;
            }
        }
    }
    ::close(fd);
    if (!open) {
        std::lock_guard<std::mutex> g(mutex_);
        ++closedByServer_;
        changed_.notify_all();
    }
}

int TestServer::accepted() const {
    std::lock_guard<std::mutex> g(mutex_);
    return accepted_;
}

int TestServer::closedByClient() const {
    std::lock_guard<std::mutex> g(mutex_);
    return closedByClient_;
}

bool TestServer::waitClosedByClient(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return closedByClient_ >= count; });
}

bool TestServer::waitClosedByServer(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return closedByServer_ >= count; });
}

bool TestServer::waitRequests(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= static_cast<std::size_t>(count); });
}

std::vector<std::string> TestServer::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

std::vector<int> TestServer::requestConnections() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requestConnections_;
}
