#pragma once

#include "service/Package.h"
#include "service/SocketPool.h"

#include <cstdint>
#include <memory>
#include <vector>

// The request and reply buffers of one operation, cleared before each of its
// requests, and the exchange of one request for one reply through a pool.
class PacketExchange {
public:
    // No exchange of this operation waits past the tick `until` of the
    // platform clock (besides each reply's own bound).
    explicit PacketExchange(std::uint64_t until = socket_pool::no_limit);
    PacketExchange(const PacketExchange&) = delete;
    PacketExchange& operator=(const PacketExchange&) = delete;

    // Clears both buffers and writes the request header; the body goes
    // through the returned writer, whose pushes throw std::overflow_error.
    PackageWriter& begin(std::uint32_t command, std::uint32_t commandArg);
    // Sends the request built since begin() and receives one whole reply;
    // false when the pool reports a failure.
    bool send(socket_pool& pool, socket_pool::resend policy = socket_pool::resend::once);
    // A reader of the reply that the last successful send() received.
    PackageReader reply() const;

private:
    std::unique_ptr<std::uint8_t[]> request_;
    std::vector<std::uint8_t> reply_;
    PackageWriter writer_;
    std::uint64_t until_;
};
