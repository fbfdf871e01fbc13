#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/Faults.h"

namespace sim {

// One row of a boot server's table of online clients.
struct OnlineClient {
    std::uint64_t id = 0;
    std::string name;  // machine name, UTF-8
    std::uint32_t ip = 0;
    bool admin = false;
    int type = 0;  // boot type: 0 diskless, 1 disk, 2 SSD (other numbers are sent as they are)
    std::string mac;
};

struct BootServerOptions {
    std::string address = "127.0.0.2";  // IPv4 loopback address to bind (127.0.0.x)
    std::uint16_t port = 11501;         // 0 = choose a free port
    std::vector<OnlineClient> clients;
    // Ids the id reply lists after those of `clients` but the info reply does
    // not know: clients that went offline between the two requests.
    std::vector<std::uint64_t> departedIds;
};

// What one id request carried.
struct IdRequest {
    std::string protocolVer;
    std::string netbarSign;
};

// A boot server: answers the online-client id request with the ids of its
// table, in order, and an info request with the rows of the requested ids that
// it has, in the order asked.
class BootServer {
public:
    explicit BootServer(BootServerOptions options = {});
    ~BootServer();  // stops
    BootServer(const BootServer&) = delete;
    BootServer& operator=(const BootServer&) = delete;

    bool start();  // false when it cannot bind
    void stop();
    std::uint16_t port() const;
    const std::string& address() const;

    void setClients(std::vector<OnlineClient> clients);
    void setFaults(const Faults& faults);  // from the next request on

    int requestCount() const;  // requests received since start
    std::vector<IdRequest> idRequests() const;
    // The ids of each info request received, in order.
    std::vector<std::vector<std::uint64_t>> infoRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
