#include "simulator/TcpServer.h"

#include "common/Utf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace sim {

namespace {

constexpr int kAcceptRetryMs = 50;

// The statement of an SQL request, UTF-8; empty for any other request.
std::string sqlOf(const Request& request) {
    if (request.header.command != wire::kSqlQuery &&
        request.header.command != wire::kBaseInfoSqlQuery) {
        return {};
    }
    std::size_t pos = wire::kHeaderSize;
    std::u16string sql;
    if (!wire::readCountedString(request.packet, pos, sql)) {
        return {};
    }
    return utf::toUtf8(utf::fromUtf16(sql));
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Spoils the body so that it contradicts its counts.
void malform(std::string& packet, const Reply& reply) {
    switch (reply.kind) {
        case Reply::Kind::ResultSet: {
            const std::size_t cellsAt = wire::kHeaderSize + 8;
            if (packet.size() > cellsAt) {
                packet.resize(packet.size() - 2);  // the last cell loses its tail
            } else {
                // No cells: claim a row that is not there.
                wire::setU32(packet, wire::kHeaderSize,
                             wire::getU32(packet, wire::kHeaderSize) + 1);
                if (wire::getU32(packet, wire::kHeaderSize + 4) == 0) {
                    wire::setU32(packet, wire::kHeaderSize + 4, 1);
                }
            }
            break;
        }
        case Reply::Kind::Message:
            wire::setU32(packet, wire::kHeaderSize, wire::getU32(packet, wire::kHeaderSize) + 16);
            break;
        case Reply::Kind::HeaderOnly:
            wire::putU32(packet, 16);  // a size word with nothing behind it
            break;
    }
}

void lengthenFirstTextCell(wire::EncodedResultSet& rows) {
    std::size_t column = 0;
    while (column < rows.columns.size() && rows.columns[column] != wire::CellType::Text) {
        ++column;
    }
    if (column == rows.columns.size()) {
        return;
    }
    if (rows.rows == 0) {
        for (const wire::CellType type : rows.columns) {
            wire::appendCell(rows.cells, type, {});
        }
        rows.rows = 1;
    }
    // The cell of the first row, after the cells before it.
    const auto textSize = [&rows](std::size_t at) {
        return 4 + 2 * (std::size_t{wire::getU32(rows.cells, at)} + 1);
    };
    std::size_t at = 0;
    for (std::size_t c = 0; c < column; ++c) {
        at += rows.columns[c] == wire::CellType::Integer ? 4 : textSize(at);
    }
    std::string longText;
    wire::appendCountedString(longText, std::u16string(wire::kLongTextUnits, u'x'));
    rows.cells.replace(at, textSize(at), longText);
}

// Whether the peer has closed its side (or the connection failed).
bool peerGone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// A close that drops what the peer has not taken, at once.
void dropAtClose(int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace

TcpServer::TcpServer(std::string address, std::uint16_t port, RequestHandler& handler)
    : address_(std::move(address)), port_(port), handler_(handler) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::start() {
    if (listenFd_ >= 0) {
        return true;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    if (inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        closeFd(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);

    int pipeFds[2];
    int endedFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(fd);
        return false;
    }
    if (::pipe2(endedFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(pipeFds[0]);
        closeFd(pipeFds[1]);
        closeFd(fd);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    endedRead_ = endedFds[0];
    endedWrite_ = endedFds[1];
    stopping_ = false;
    listenFd_ = fd;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpServer::requestStop() {
    if (listenFd_ < 0) {
        return;
    }
    stopping_ = true;
    // The byte is never read: the pipe stays readable and wakes every wait.
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &wake, 1);
}

void TcpServer::stop() {
    if (listenFd_ < 0) {
        return;
    }
    requestStop();
    acceptor_.join();
    reapConnections(true);
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(endedRead_);
    closeFd(endedWrite_);
}

void TcpServer::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(faultsMutex_);
    faults_ = faults;
    faultCounter_ = 0;
}

Faults TcpServer::nextFaults(const Request& request) {
    std::lock_guard<std::mutex> lock(faultsMutex_);
    if (!faults_.onlySql.empty() && sqlOf(request).find(faults_.onlySql) == std::string::npos) {
        return {};
    }
    const int index = faultCounter_++;
    if (faults_.onlyRequest >= 0 &&
        (index < faults_.onlyRequest || index - faults_.onlyRequest >= faults_.requestsInARow)) {
        return {};
    }
    return faults_;
}

bool TcpServer::waitForStop(int ms) const {
    if (ms <= 0) {
        return false;
    }
    pollfd wake{wakeRead_, POLLIN, 0};
    return ::poll(&wake, 1, ms) > 0;
}

bool TcpServer::waitUntil(int fd, short events, Clock::time_point deadline) const {
    for (;;) {
        int timeoutMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                return false;
            }
            timeoutMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready > 0) {
            return fds[1].revents == 0;
        }
    }
}

void TcpServer::reapConnections(bool all) {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (all || (*it)->done) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TcpServer::waitForConnection() {
    for (;;) {
        pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}, {endedRead_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        if (fds[2].revents != 0) {
            char drain[64];
            while (::read(endedRead_, drain, sizeof drain) > 0) {
            }
            reapConnections(false);
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

void TcpServer::acceptLoop() {
    for (;;) {
        if (!waitForConnection()) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the connection stays queued, so
            // wait for some to be freed rather than poll again at once.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED &&
                waitForStop(kAcceptRetryMs)) {
                return;
            }
            continue;
        }
        reapConnections(false);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& ref = *connection;
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections_.push_back(std::move(connection));
        try {
            ref.thread = std::thread([this, &ref] {
                serve(ref);
                closeFd(ref.fd);
                ref.done = true;
                const char ended = 1;
                [[maybe_unused]] ssize_t n = ::write(endedWrite_, &ended, 1);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this connection goes, the next may get one.
            closeFd(ref.fd);
            connections_.pop_back();
        }
    }
}

bool TcpServer::sendAll(int fd, const char* data, std::size_t size) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSendMs);
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntil(fd, POLLOUT, deadline)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

void TcpServer::serve(Connection& connection) {
    const int fd = connection.fd;
    std::string buffer;
    char chunk[16384];
    for (;;) {
        // Read until one whole request is in.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
        std::size_t length = 0;
        for (;;) {
            if (buffer.size() >= wire::kHeaderSize) {
                length = wire::getU32(buffer, 4);
                if (length < wire::kHeaderSize || length > wire::kMaxRequest) {
                    return;  // no request of ours: drop the peer
                }
                if (buffer.size() >= length) {
                    break;
                }
            }
            if (!waitUntil(fd, POLLIN, deadline)) {
                return;
            }
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n == 0) {
                return;
            }
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                    continue;
                }
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }

        Request request;
        request.packet = buffer.substr(0, length);
        buffer.erase(0, length);
        request.header = wire::parseHeader(request.packet);
        request.wanted = [this, fd] { return !stopping_ && !peerGone(fd); };
        request.serving = [this] { return !stopping_; };

        handler_.received(request);
        const Faults faults = nextFaults(request);
        if (faults.closeWithoutReply) {
            return;
        }
        std::string bytes;
        try {
            bytes = encode(request, handler_.handle(request), faults);
        } catch (const std::exception&) {
            return;  // out of memory: this connection goes
        }
        if (waitForStop(faults.delayMs)) {
            return;
        }
        const std::size_t piece = faults.pieceSize > 0 ? faults.pieceSize : bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (at > 0 && waitForStop(faults.pieceGapMs)) {
                return;
            }
            if (!sendAll(fd, bytes.data() + at, std::min(piece, bytes.size() - at))) {
                // A peer that does not read: what it has not taken goes now.
                dropAtClose(fd);
                return;
            }
        }
    }
}

std::string TcpServer::encode(const Request& request, Reply reply, const Faults& faults) {
    if (faults.longTextCell && reply.kind == Reply::Kind::ResultSet) {
        lengthenFirstTextCell(reply.resultSet);
    }
    if (faults.undecodableTail && reply.kind == Reply::Kind::Message) {
        reply.message += '\xFF';  // a field tag cut short
    }
    std::string packet = wire::makeHeader(request.header.command, request.header.commandArg,
                                          faults.status != 0 ? faults.status : reply.status);
    switch (reply.kind) {
        case Reply::Kind::HeaderOnly:
            break;
        case Reply::Kind::ResultSet:
            wire::appendResultSet(packet, reply.resultSet);
            break;
        case Reply::Kind::Message:
            wire::putU32(packet, static_cast<std::uint32_t>(reply.message.size()));
            packet += reply.message;
            break;
    }
    if (faults.malformedBody) {
        malform(packet, reply);
    }
    if (faults.oversizeLength && packet.size() <= wire::kMaxRequest) {
        packet.resize(wire::kOversizeLength, '\0');
    }
    wire::setLength(packet);
    return packet;
}

}  // namespace sim
