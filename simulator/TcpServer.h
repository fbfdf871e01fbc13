#pragma once

#include <atomic>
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
};

// What a handler answers; the server frames it and applies the faults.
struct Reply {
    enum class Kind { HeaderOnly, ResultSet, Message };
    Kind kind = Kind::HeaderOnly;
    std::uint32_t status = wire::kStatusOk;
    wire::ResultSet resultSet;  // Kind::ResultSet
    std::string message;        // Kind::Message: the encoded message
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
// reply until the peer closes.
class TcpServer {
public:
    TcpServer(std::string address, std::uint16_t port, RequestHandler& handler);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds (port 0: a free one; after a stop, the port bound before) and starts
    // accepting; false when the address is no IPv4 address or cannot be bound.
    bool start();
    void stop();
    bool running() const { return listenFd_ >= 0; }
    std::uint16_t port() const { return port_; }
    const std::string& address() const { return address_; }

    void setFaults(const Faults& faults);

    // The bytes of a reply as the given faults shape them (framing and body
    // faults only; delays, pieces and closing belong to the connection).
    static std::string encode(const Request& request, Reply reply, const Faults& faults);

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Connection& connection);
    // Faults for the next request, or none when it is not the chosen one.
    Faults nextFaults(const Request& request);
    bool waitForStop(int ms) const;
    // Waits for `events` on `fd`; false once the server stops or the wait
    // fails (an interrupted wait returns true, for the caller to try again).
    bool waitUntil(int fd, short events) const;
    bool sendAll(int fd, const char* data, std::size_t size) const;
    void reapConnections(bool all);

    std::string address_;
    std::uint16_t port_;
    RequestHandler& handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread acceptor_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;

    std::mutex faultsMutex_;
    Faults faults_;
    int faultCounter_ = 0;
};

}  // namespace sim
