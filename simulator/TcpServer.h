#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "simulator/Faults.h"
#include "simulator/Wire.h"

namespace sim {

// One request packet as it arrived: header and the whole packet, header included.
struct Request {
    wire::Header header;
    std::string packet;
    // True while the server runs and the peer has not closed its side: the
    // reply is still awaited.
    std::function<bool()> wanted;
    // True while the server runs.
    std::function<bool()> serving;
};

// What a handler answers; the server frames it and applies the faults.
struct Reply {
    enum class Kind { HeaderOnly, ResultSet, Message };
    Kind kind = Kind::HeaderOnly;
    std::uint32_t status = wire::kStatusOk;
    wire::EncodedResultSet resultSet;  // Kind::ResultSet
    std::string message;               // Kind::Message: the encoded message
};

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Every complete request, before anything else happens to it.
    virtual void received(const Request& request) = 0;
    // Carries the request out; not called when the connection is to close
    // without a reply.
    virtual Reply handle(const Request& request) = 0;
};

// A TCP server on one IPv4 address and port: each connection on its own
// thread, request packets read one after another and each answered with one
// reply until the peer closes. A connection that has not sent a whole request
// within kIdleMs (from its start or the end of the last reply) is closed, and
// so is one that does not take a reply, or a piece of one, within kSendMs. A
// connection that gets no thread, or whose request cannot be carried out for
// want of memory, is closed at once; the server serves the next.
class TcpServer {
public:
    TcpServer(std::string address, std::uint16_t port, RequestHandler& handler);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds (port 0: a free one; after a stop, the port bound before) and starts
    // accepting; false when the address is no IPv4 address or cannot be bound.
    bool start();
    // Stops accepting and tells every connection to end, without waiting.
    void requestStop();
    void stop();
    bool running() const { return listenFd_ >= 0; }
    std::uint16_t port() const { return port_; }
    const std::string& address() const { return address_; }

    void setFaults(const Faults& faults);

    // The bytes of a reply as the given faults shape them (framing and body
    // faults only; delays, pieces and closing belong to the connection).
    static std::string encode(const Request& request, Reply reply, const Faults& faults);

    static constexpr int kIdleMs = 10000;
    static constexpr int kSendMs = 10000;

private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // Waits for a connection to accept, joining the threads of those that
    // ended meanwhile (so that their stacks go); false once the server stops.
    bool waitForConnection();
    void acceptLoop();
    void serve(Connection& connection);
    // Faults for the next request, or none when it is not the chosen one.
    Faults nextFaults(const Request& request);
    bool waitForStop(int ms) const;
    // Waits for `events` on `fd` until `deadline`; false once the server
    // stops, the deadline passes or the wait fails.
    bool waitUntil(int fd, short events,
                   Clock::time_point deadline = Clock::time_point::max()) const;
    // Sends every byte within kSendMs.
    bool sendAll(int fd, const char* data, std::size_t size) const;
    void reapConnections(bool all);

    std::string address_;
    std::uint16_t port_;
    RequestHandler& handler_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int endedRead_ = -1;  // a byte for each connection thread that ended
    int endedWrite_ = -1;
    std::thread acceptor_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;

    std::mutex faultsMutex_;
    Faults faults_;
    int faultCounter_ = 0;
};

}  // namespace sim
