/*
 * Runs a listening socket's accept loop on a thread of its own. The constructor binds, opens the
 * wake pipe and starts run(), which polls the socket beside the pipe's read end and hands each
 * accepted connection to a new thread running serve_. The destructor signals through the pipe,
 * then joins and closes everything.
 */
#include "Acceptor.h"

#include "Sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace bench {

Acceptor::Acceptor(const std::string& address, std::uint16_t port, int backlog, Serve serve)
    : serve_(std::move(serve)) {
    listenFd_ = listenOn(address, port, backlog, port_);
    if (listenFd_ < 0) {
        return;
    }
    openWakePipe(wakeRead_, wakeWrite_);
    thread_ = std::thread(&Acceptor::run, this);
}

Acceptor::~Acceptor() {
    if (thread_.joinable()) {
        // The byte is never read: the pipe stays readable for every poll.
        const char stop = 1;
        (void)!::write(wakeWrite_, &stop, 1);
        // Joining the accepting thread first means no thread is appended to connections_ while the
        // loop below walks it.
        thread_.join();
    }
    for (std::thread& t : connections_) {
        t.join();
    }
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

void Acceptor::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            connections_.emplace_back([this, fd] {
                serve_(fd);
                ::close(fd);
            });
        }
    }
}

}  // namespace bench
