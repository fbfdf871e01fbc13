#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/BootServer.h"
#include "simulator/Faults.h"

namespace sim {

struct Options {
    std::string address = "127.0.0.1";  // IPv4 loopback address to bind (127.0.0.x)
    std::uint16_t agentPort = 0;        // 0 = choose a free port; the console's is 13000
    std::uint16_t baseInfoPort = 0;     // 0 = choose a free port; the console's is 11500
    std::string password;               // password the check accepts
    std::string databasePath = ":memory:";
};

// The management service: SQL queries on the agent and base-information ports,
// run on a real SQLite database, and the password check and confirm on the
// agent port.
class ServiceSimulator {
public:
    explicit ServiceSimulator(Options options = {});
    ~ServiceSimulator();  // stops
    ServiceSimulator(const ServiceSimulator&) = delete;
    ServiceSimulator& operator=(const ServiceSimulator&) = delete;

    // Binds and starts serving on its own threads; false when it cannot bind
    // (or the database could not be opened).
    bool start();
    void stop();
    std::uint16_t agentPort() const;  // the bound ports
    std::uint16_t baseInfoPort() const;
    const std::string& address() const;
    // Why the database could not be opened (start then fails); empty when it
    // is open.
    const std::string& databaseError() const;

    // The database (seven tables created on construction). Runs SQL for
    // seeding; false on error.
    bool exec(const std::string& sql);
    // Runs SQL for inspection: the rows of its last query, each cell as UTF-8
    // text (integers in decimal, NULL empty); false on error.
    bool query(const std::string& sql, std::vector<std::vector<std::string>>& rows) const;

    // For both ports, from the next request on; each port counts its own
    // requests for Faults::onlyRequest.
    void setFaults(const Faults& faults);
    std::vector<std::string> receivedSql() const;  // every SQL text received, UTF-8, in order
    int requestCount() const;                      // requests received since start

    // The names of each confirm request received, in order.
    std::vector<std::vector<std::string>> confirmedNames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
