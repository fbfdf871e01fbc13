#pragma once

#include "Acceptor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// A server that first forwards each request to an upstream server and keeps
// the reply, then, once replaying, answers every request it has seen from
// memory, so that answering costs next to nothing. Each connection is served
// on a thread of its own.
class ReplayServer {
public:
    // Listens on `address`:`port` (0: a free port) and forwards to `upstream`.
    ReplayServer(const std::string& address, std::uint16_t port, const std::string& upstreamAddress,
                 std::uint16_t upstreamPort);
    ReplayServer(const ReplayServer&) = delete;
    ReplayServer& operator=(const ReplayServer&) = delete;

    bool listening() const { return acceptor_.listening(); }
    const std::string& address() const { return address_; }
    std::uint16_t port() const { return acceptor_.port(); }

    // From now on answers from memory; a request not seen closes the connection.
    void replay();
    // Every request received while forwarding, in order.
    std::vector<std::string> recorded() const;
    // The kept reply of `request`; empty when not seen.
    std::string replyFor(const std::string& request) const;

private:
    void serve(int fd);
    // Sends the reply of `request` on `fd`; false when there is none or it fails.
    bool answer(int fd, const std::string& request, int& upstream);

    std::string address_;
    std::string upstreamAddress_;
    std::uint16_t upstreamPort_;
    mutable std::mutex mutex_;
    bool replaying_ = false;
    std::unordered_map<std::string, std::string> replies_;
    std::vector<std::string> recorded_;
    // Last: destroyed first, it joins every thread that serves before the
    // members above go.
    bench::Acceptor acceptor_;
};

// Blocking connection to `address`:`port`, -1 on failure.
int connectTo(const std::string& address, std::uint16_t port);
// One framed request and its framed reply on `fd`.
bool exchange(int fd, const std::string& request, std::string& reply);
