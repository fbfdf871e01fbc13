#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small TCP server on 127.0.0.1 for the pool's tests. Each connection reads
// request packets (framed by their length word) and answers each as the
// handler says.
class TestServer {
public:
    struct Reply {
        std::string bytes;
        std::size_t firstPiece = 0;  // > 0: send this many bytes first
        std::size_t pieceSize = 0;   // > 0: then pieces of this size
        int gapMs = 0;               // pause before each further piece
        bool close = false;          // close the connection after the bytes
        bool none = false;           // send nothing, keep the connection
        int closeAfterMs = 0;        // with close: pause between the bytes and the close
        std::shared_future<void> closeWhen = {};  // with close, when valid: closes once ready
    };
    // Request packet and the 0-based number of its connection.
    using Handler = std::function<Reply(const std::string& request, int connection)>;

    // `backlog` < 0: listen with an accept queue of one and never accept.
    explicit TestServer(Handler handler, int backlog = 16);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // 127.0.0.1 in network byte order.
    static std::uint32_t loopback();

    int accepted() const;
    // Connections the client closed or reset.
    int closedByClient() const;
    // Waits up to `timeoutMs` until `count` connections were closed by the client.
    bool waitClosedByClient(int count, int timeoutMs) const;
    // Waits up to `timeoutMs` until the server closed `count` connections
    // (replies with `close`).
    bool waitClosedByServer(int count, int timeoutMs) const;
    // Waits up to `timeoutMs` until `count` requests have come.
    bool waitRequests(int count, int timeoutMs) const;
    std::vector<std::string> requests() const;
    // Connection number of each request, in order.
    std::vector<int> requestConnections() const;

private:
    void acceptLoop();
    void serve(int fd, int connection);

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::thread> connections_;
    std::vector<std::string> requests_;
    std::vector<int> requestConnections_;
    int accepted_ = 0;
    int closedByClient_ = 0;
    int closedByServer_ = 0;
};

// A port on 127.0.0.1 that nobody listens on.
std::uint16_t unusedPort();
