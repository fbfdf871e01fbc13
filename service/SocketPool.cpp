#include "service/SocketPool.h"

#include "platform/Clock.h"
#include "platform/TerminationSignals.h"
#include "service/Package.h"
#include "service/Waits.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// 1 when `events` are ready on `fd`, 0 on time-out, -1 on error (errno set).
int waitFor(int fd, short events, int timeoutMs) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
    }
}

// How a wait for a peer ended.
enum class PeerWait { Ready, TimedOut, Failed, Ending };

// Waits up to `timeoutMs` for `events` on `fd`, giving up at once when a
// termination signal waits for the event loop: its pipe is watched, not read.
// `*revents`, when given, receives what was seen on `fd`.
PeerWait waitForPeer(int fd, short events, int timeoutMs, short* revents = nullptr) {
    const int ending = platform::terminationPipe();
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {ending, POLLIN, 0}};
        const int rc = ::poll(p, ending >= 0 ? 2 : 1, timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;  // a signal's handler ran: the next poll sees its pipe
        }
        if (rc < 0) {
            return PeerWait::Failed;
        }
        if (ending >= 0 && p[1].revents != 0) {
            return PeerWait::Ending;
        }
        if (revents) {
            *revents = p[0].revents;
        }
        return rc == 0 ? PeerWait::TimedOut : PeerWait::Ready;
    }
}

// Milliseconds until `deadline` on the platform clock, at most `most`; 0
// once it has come.
int msUntil(std::uint64_t deadline, int most) {
    const std::uint64_t now = platform::clock().tickCount();
    if (now >= deadline) {
        return 0;
    }
    return static_cast<int>(std::min<std::uint64_t>(deadline - now, static_cast<unsigned>(most)));
}

// One wait of an exchange's half: Go when the call may be tried again, Idle
// after a whole step without `events`, Over at the deadline, on an error of
// the wait or when a termination signal waits.
enum class Step { Go, Idle, Over };

Step waitStep(int fd, short events, std::uint64_t deadline) {
    const int ms = msUntil(deadline, waits::kStepWaitMs);
    if (ms == 0) {
        return Step::Over;
    }
    switch (waitForPeer(fd, events, ms)) {
        case PeerWait::Ready:
            return Step::Go;
        case PeerWait::TimedOut:
            // A step cut short by the deadline is no idle step: the next
            // look finds the deadline come.
            return ms == waits::kStepWaitMs ? Step::Idle : Step::Go;
        case PeerWait::Failed:
        case PeerWait::Ending:
            break;
    }
    return Step::Over;
}

// An idle connection can carry the next exchange: no bytes nobody asked
// for, and the peer has not closed or reset it.
bool quietConnection(int fd) {
    return waitFor(fd, POLLIN, 0) == 0;
}

bool wouldRetry(int error) {
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// Errors of a connection that the peer closed or reset.
bool closedByPeer(int error) {
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ECONNABORTED;
}

void closeSocket(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

void socket_pool::auto_reset_event::set() {
    std::lock_guard<std::mutex> g(mutex_);
    signalled_ = true;
    cv_.notify_one();
}

bool socket_pool::auto_reset_event::wait(std::uint32_t ms) {
    std::unique_lock<std::mutex> g(mutex_);
    const bool set = cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return signalled_; });
    signalled_ = false;
    return set;
}

// Sockets need no library start-up on this OS.
socket_pool::socket_pool(std::uint32_t address, int port, int connectTimeoutSec, int idleTimeoutSec)
    : idle_timeout_ms(static_cast<std::uint32_t>(idleTimeoutSec) * 1000u),
      address(address),
      port(port),
      connect_timeout_sec(connectTimeoutSec) {
    if (idle_timeout_ms != 0) {
        stop_event = std::make_unique<auto_reset_event>();
        reaper = std::make_unique<std::thread>(&socket_pool::reap_idle, this);
    }
}

// Also closes idle connections of an owner that did not shut the pool down,
// so that none is leaked.
socket_pool::~socket_pool() {
    shutdown();
}

namespace {

// A time-out in seconds as poll's milliseconds: none below 0, at most INT_MAX.
int secondsToMs(int seconds) {
    const long long ms = seconds > 0 ? static_cast<long long>(seconds) * 1000 : 0;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Opens a non-blocking connection within `timeoutMs`; -1 on failure.
int connectWithin(std::uint32_t address, int port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        closeSocket(fd);
        return -1;
    }
    if (address == 0xFFFFFFFFu) {
        closeSocket(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
        errno != EINPROGRESS && errno != EINTR) {
        closeSocket(fd);  // refused at once
        return -1;
    }
    int error = 0;
    socklen_t len = sizeof error;
    short seen = 0;
    if (waitForPeer(fd, POLLOUT, timeoutMs, &seen) != PeerWait::Ready ||
        (seen & (POLLERR | POLLHUP)) || !(seen & POLLOUT) ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0 || error != 0) {
        closeSocket(fd);  // timed out, refused, reset, or a signal waits
        return -1;
    }
    // Closing resets the connection at once instead of lingering.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    return fd;
}

}  // namespace

socket_pool::socket_handle socket_pool::connect_with_timeout(socket_handle& socket,
                                                             std::uint32_t address, int port,
                                                             int seconds) {
    socket = connectWithin(address, port, secondsToMs(seconds));
    return socket;
}

socket_pool::socket_handle socket_pool::acquire() {
    bool reused = false;
    return take(reused);
}

socket_pool::socket_handle socket_pool::take(bool& reused, std::uint64_t deadline) {
    {
        std::lock_guard<std::mutex> g(lock);
        if (!idle_sockets.empty()) {
            const socket_handle newest = idle_sockets.back().socket;
            idle_sockets.pop_back();
            for (const idle_socket& s : idle_sockets) {
                closeSocket(s.socket);
            }
            idle_sockets.clear();
            if (quietConnection(newest)) {
                reused = true;
                return newest;
            }
            closeSocket(newest);
        }
    }
    reused = false;
    return connectNew(deadline);
}

socket_pool::socket_handle socket_pool::connectNew(std::uint64_t deadline) {
    const int most = secondsToMs(connect_timeout_sec);
    const int ms = msUntil(deadline, most);
    if (ms == 0 && most > 0) {
        return invalid_socket;  // the deadline has come
    }
    return connectWithin(address, port, ms);
}

void socket_pool::release(socket_handle socket) {
    // Bytes nobody asked for, or the peer's end of stream, would be taken
    // for the next reply: such a connection is not kept.
    if (!quietConnection(socket)) {
        closeSocket(socket);
        return;
    }
    std::lock_guard<std::mutex> g(lock);
    idle_sockets.push_back({socket, platform::clock().tickCount()});
}

int socket_pool::test() {
    const socket_handle s = acquire();
    if (s == invalid_socket) {
        return 0;
    }
    release(s);
    return 1;
}

int socket_pool::request(const void* data, std::uint32_t length, std::vector<std::uint8_t>& reply,
                         std::uint32_t* replyLength, int idleSteps, resend policy,
                         std::uint64_t until) {
    sent_request sent;
    const int rc = send_request(data, length, idleSteps, &sent, policy, until);
    return rc != 0 ? rc : receive_reply(sent, reply, replyLength, idleSteps);
}

int socket_pool::send_request(const void* data, std::uint32_t length, int idleSteps,
                              sent_request* sent, resend policy, std::uint64_t until) {
    const std::uint64_t deadline =
        std::min(platform::clock().tickCount() + waits::kReplyBoundMs, until);
    bool reused = false;
    const socket_handle s = take(reused, deadline);
    *sent = {s, reused, data, length, policy, deadline};
    return sendOn(*sent, idleSteps);
}

int socket_pool::sendOn(sent_request& sent, int idleSteps) {
    for (;;) {
        if (sent.socket == invalid_socket) {
            return -1;
        }
        errno = 0;
        bool closed = false;
        if (sendPart(sent.socket, static_cast<const std::uint8_t*>(sent.data), sent.length,
                     idleSteps, sent.deadline, closed) == 0) {
            return 0;
        }
        // Not sent whole: the peer cannot have carried it out.
        const int error = errno;
        discard(sent);
        if (!sent.reused || !closed) {
            return error != 0 ? error : -1;
        }
        sent.socket = connectNew(sent.deadline);
        sent.reused = false;
    }
}

int socket_pool::receive_reply(sent_request& sent, std::vector<std::uint8_t>& reply,
                               std::uint32_t* replyLength, int idleSteps) {
    errno = 0;
    bool closed = false;
    int rc = receivePart(sent.socket, reply, replyLength, idleSteps, sent.deadline, closed);
    if (rc != 0 && sent.reused && closed && sent.policy == resend::once) {
        discard(sent);
        sent.socket = connectNew(sent.deadline);
        sent.reused = false;
        rc = sendOn(sent, idleSteps);
        if (rc != 0) {
            return rc;
        }
        errno = 0;
        rc = receivePart(sent.socket, reply, replyLength, idleSteps, sent.deadline, closed);
    }
    if (rc != 0) {
        const int error = errno;
        discard(sent);
        return error != 0 ? error : -1;
    }
    release(sent.socket);
    sent.socket = invalid_socket;
    return 0;
}

void socket_pool::discard(sent_request& sent) {
    closeSocket(sent.socket);
    sent.socket = invalid_socket;
}

int socket_pool::sendPart(socket_handle socket, const std::uint8_t* data, std::uint32_t length,
                          int idleSteps, std::uint64_t deadline, bool& closed) {
    // Each half tries its call first and waits only when the call would
    // block: a wait on a ready socket returns at once, so this is the same
    // exchange without the extra system calls.
    std::uint32_t sent = 0;
    int idle = 0;
    while (sent < length) {
        const ssize_t n = ::send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n == 0) {
            return -1;
        }
        if (!wouldRetry(errno)) {
            closed = closedByPeer(errno);
            return errno;
        }
        const Step step = waitStep(socket, POLLOUT, deadline);
        if (step == Step::Over || (step == Step::Idle && ++idle >= idleSteps)) {
            return -1;
        }
    }
    return 0;
}

int socket_pool::receivePart(socket_handle socket, std::vector<std::uint8_t>& reply,
                             std::uint32_t* replyLength, int idleSteps, std::uint64_t deadline,
                             bool& closed) {
    if (reply.size() < PACKAGE_HEADER_SIZE) {
        reply.resize(PACKAGE_HEADER_SIZE);
    }
    std::size_t received = 0;
    // The header first, then up to the length it gives: nothing behind the
    // reply is taken, so that release() and take() still see it.
    std::size_t end = PACKAGE_HEADER_SIZE;
    int idle = 0;
    for (;;) {
        // A long reply gets room as its bytes come, not as its length word says.
        if (received == reply.size()) {
            reply.resize(std::min(end, 2 * reply.size()));
        }
        const std::size_t room = std::min(end, reply.size()) - received;
        const ssize_t n = ::recv(socket, reply.data() + received, room, 0);
        if (n == 0) {
            closed = received == 0;
            return -1;  // the peer closed the connection
        }
        if (n < 0) {
            if (!wouldRetry(errno)) {
                closed = received == 0 && closedByPeer(errno);
                return errno;
            }
            const Step step = waitStep(socket, POLLIN, deadline);
            if (step == Step::Over || (step == Step::Idle && ++idle >= idleSteps)) {
                return -1;
            }
            continue;
        }
        idle = 0;  // data came: the budget counts waits in a row
        received += static_cast<std::size_t>(n);
        if (received == PACKAGE_HEADER_SIZE) {
            const std::uint32_t announced = loadU32(reply.data() + 4);
            if (announced > PACKAGE_REPLY_MAX) {
                return -1;
            }
            end = std::max<std::size_t>(announced, PACKAGE_HEADER_SIZE);
        }
        if (received >= PACKAGE_HEADER_SIZE && received == end) {
            *replyLength = loadU32(reply.data() + 4);
            return 0;
        }
    }
}

void socket_pool::shutdown() {
    {
        std::lock_guard<std::mutex> g(lock);
        for (const idle_socket& s : idle_sockets) {
            closeSocket(s.socket);
        }
        idle_sockets.clear();
    }
    if (idle_timeout_ms != 0) {
        // One caller at a time stops the reaper; a later one finds it gone.
        std::lock_guard<std::mutex> stopping(stop_lock);
        if (stop_event) {
            stop_event->set();
        }
        if (reaper) {
            reaper->join();
            reaper.reset();
        }
        stop_event.reset();
    }
}

void socket_pool::reap_idle() {
    while (!stop_event->wait(idle_timeout_ms)) {
        const std::uint64_t now = platform::clock().tickCount();
        std::lock_guard<std::mutex> g(lock);
        std::vector<idle_socket> kept;
        kept.reserve(idle_sockets.size());
        for (const idle_socket& s : idle_sockets) {
            if (now - s.released_at > idle_timeout_ms) {
                closeSocket(s.socket);
            } else {
                kept.push_back(s);
            }
        }
        idle_sockets.swap(kept);
    }
}

bool socket_pool::send_all(socket_handle socket, const void* data, std::uint32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(socket, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        // A full send buffer of the non-blocking socket is waited out, not
        // taken for a failure.
        if (n < 0 && wouldRetry(errno) && waitFor(socket, POLLOUT, waits::kPieceWaitMs) == 1) {
            continue;
        }
        return false;
    }
    return true;
}

bool socket_pool::receive_package(socket_handle socket, std::unique_ptr<std::uint8_t[]>& buffer,
                                  std::uint32_t& size) {
    buffer.reset(new std::uint8_t[PACKAGE_BUFFER_SIZE]);
    size = 0;
    std::uint32_t received = 0;
    std::uint32_t total = 0;  // known once the header is in
    auto fail = [&buffer, &size] {
        buffer.reset();
        size = 0;
        return false;
    };
    for (;;) {
        const std::uint32_t want = (total ? total : PACKAGE_HEADER_SIZE) - received;
        if (waitFor(socket, POLLIN, waits::kPieceWaitMs) != 1) {
            return fail();
        }
        const ssize_t n = ::recv(socket, buffer.get() + received, want, 0);
        if (n < 0 && wouldRetry(errno)) {
            continue;
        }
        if (n <= 0) {
            return fail();
        }
        received += static_cast<std::uint32_t>(n);
        if (total == 0 && received == PACKAGE_HEADER_SIZE) {
            const PackageHeader h = PackageHeader::decode(buffer.get());
            if (h.magic != PACKAGE_MAGIC || h.length < PACKAGE_HEADER_SIZE ||
                h.length > PACKAGE_REPLY_MAX) {
                return fail();
            }
            if (h.length > PACKAGE_BUFFER_SIZE) {
                std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[h.length]);
                std::memcpy(bigger.get(), buffer.get(), received);
                buffer = std::move(bigger);
            }
            total = h.length;
        }
        if (total != 0 && received == total) {
            size = total;
            return true;
        }
    }
}

bool socket_pool::send_and_receive(socket_handle socket, const void* data, std::uint32_t length,
                                   std::unique_ptr<std::uint8_t[]>& buffer, std::uint32_t& size) {
    return send_all(socket, data, length) && receive_package(socket, buffer, size);
}

int socket_pool::local_address(sockaddr* address, std::uint32_t* size) {
    const socket_handle s = acquire();
    if (s == invalid_socket) {
        return -1;
    }
    socklen_t len = size ? *size : 0;
    const int rc = ::getsockname(s, address, &len) < 0 ? (errno ? errno : -1) : 0;
    if (size) {
        *size = len;
    }
    release(s);
    return rc;
}
