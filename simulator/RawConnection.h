#pragma once

#include <cstdint>
#include <string>

namespace sim {

// A plain blocking-with-time-outs TCP client for tests: sends hand-built bytes
// and reads replies framed by their header's length word.
class RawConnection {
public:
    enum class Result { Complete, Closed, TimedOut };

    RawConnection() = default;
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connect(const std::string& address, std::uint16_t port, int timeoutMs = 2000);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    bool send(const std::string& bytes);
    // Reads one reply: 40 header bytes, then up to the length word (whatever
    // it says, capped at 16 MiB). `out` holds what arrived, complete or not.
    Result readReply(std::string& out, int timeoutMs = 20000);
    // One receive of what is there within the time-out; empty on close or
    // time-out.
    std::string readSome(int timeoutMs = 5000);
    // True when the peer closes the connection within the time-out (bytes that
    // arrive before are dropped).
    bool waitClosed(int timeoutMs = 20000);
    // True when the peer resets the connection within the time-out; nothing
    // that waits to be read is read.
    bool waitReset(int timeoutMs);

private:
    // -1 error or closed, 0 time-out, else bytes appended.
    long receiveInto(std::string& out, std::size_t max, int timeoutMs);

    int fd_ = -1;
    std::string pending_;  // bytes received past the last reply
};

}  // namespace sim
