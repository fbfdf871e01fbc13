#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// A TCP listener that never accepts. With room in its accept queue a
// connection to it opens and nothing sent on it is ever answered; with its
// queue full (`dropping`) no connection opens, as when packets are dropped.
class DeafListener {
public:
    // `address` is a dotted IPv4 address.
    DeafListener(const std::string& address, std::uint16_t port, bool dropping = false);
    ~DeafListener();
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;

    // False when the address and port could not be bound or the queue filled.
    bool listening() const { return listening_; }

private:
    int listen_ = -1;
    int filler_ = -1;  // the connection that takes the queue's one place
    bool listening_ = false;
};

}  // namespace testsupport
