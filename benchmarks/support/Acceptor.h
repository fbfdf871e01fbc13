#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A listening socket whose own thread accepts connections and serves each on
// a thread of its own; a connection is closed once `serve` returns. The
// destructor wakes the accepting thread and every poll of `wakeFd()`, then
// joins all the threads, so an owner whose members `serve` uses declares its
// Acceptor last.
class Acceptor {
public:
    using Serve = std::function<void(int fd)>;

    // Listens on `address`:`port` (0: a free port); nothing runs when it
    // cannot bind.
    Acceptor(const std::string& address, std::uint16_t port, int backlog, Serve serve);
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    std::uint16_t port() const { return port_; }
    // Readable once the destructor has begun: `serve` polls it beside its
    // connection to end early.
    int wakeFd() const { return wakeRead_; }

private:
    void run();

    Serve serve_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::thread> connections_;  // touched by the accepting thread only
};

}  // namespace bench
