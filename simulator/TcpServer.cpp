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

void lengthenFirstTextCell(wire::ResultSet& rows) {
    std::size_t column = 0;
    while (column < rows.columns.size() && rows.columns[column] != wire::CellType::Text) {
        ++column;
    }
    if (column == rows.columns.size()) {
        return;
    }
    if (rows.rows.empty()) {
        rows.rows.emplace_back(rows.columns.size());
    }
    rows.rows.front()[column].text.assign(wire::kLongTextUnits, u'x');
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
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(fd);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listenFd_ = fd;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpServer::stop() {
    if (listenFd_ < 0) {
        return;
    }
    // The byte is never read: the pipe stays readable and wakes every wait.
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &wake, 1);
    acceptor_.join();
    reapConnections(true);
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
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

bool TcpServer::waitUntil(int fd, short events) const {
    pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
        return errno == EINTR;
    }
    return fds[1].revents == 0;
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

void TcpServer::acceptLoop() {
    for (;;) {
        if (!waitUntil(listenFd_, POLLIN)) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the connection stays queued, so wait for
            // some to be freed rather than poll again at once.
            if ((errno == EMFILE || errno == ENFILE) && waitForStop(kAcceptRetryMs)) {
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
        ref.thread = std::thread([this, &ref] {
            serve(ref);
            closeFd(ref.fd);
            ref.done = true;
        });
    }
}

bool TcpServer::sendAll(int fd, const char* data, std::size_t size) const {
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
            if (!waitUntil(fd, POLLOUT)) {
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
            if (!waitUntil(fd, POLLIN)) {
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

        handler_.received(request);
        const Faults faults = nextFaults(request);
        if (faults.closeWithoutReply) {
            return;
        }
        const std::string bytes = encode(request, handler_.handle(request), faults);
        if (waitForStop(faults.delayMs)) {
            return;
        }
        if (faults.pieceSize == 0) {
            if (!sendAll(fd, bytes.data(), bytes.size())) {
                return;
            }
            continue;
        }
        for (std::size_t at = 0; at < bytes.size(); at += faults.pieceSize) {
            if (at > 0 && waitForStop(faults.pieceGapMs)) {
                return;
            }
            if (!sendAll(fd, bytes.data() + at, std::min(faults.pieceSize, bytes.size() - at))) {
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
