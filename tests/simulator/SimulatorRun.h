#pragma once

#include <QProcess>

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

// rigwatch-sim as a child process on an address of the test's own, serving
// the console's ports over a database file, until the object goes.
class SimulatorRun {
public:
    // `limits`: shell ulimit settings the child starts under ({"-n 64"}).
    SimulatorRun(const std::string& address, const std::string& database,
                 const std::vector<std::string>& limits = {});
    ~SimulatorRun();
    SimulatorRun(const SimulatorRun&) = delete;
    SimulatorRun& operator=(const SimulatorRun&) = delete;

    // Whether it said that it serves.
    bool serving() const { return serving_; }
    bool running() const { return process_.state() == QProcess::Running; }
    const std::string& address() const { return address_; }
    // Sends SIGTERM; true when it ends with status 0 within `ms`.
    bool terminate(int ms);
    // What it wrote to its standard error.
    std::string errors();

private:
    std::string address_;
    QProcess process_;
    bool serving_ = false;
};

// The SQL command of each of the service's ports: 5 on 13000, 258 on 11500.
std::uint32_t sqlCommand(std::uint16_t port);
std::string confirmRequest(const std::vector<std::string>& names);

// One request on a new connection; the whole reply, or empty when none came
// whole within `ms`.
std::string ask(const std::string& address, std::uint16_t port, const std::string& request, int ms);

}  // namespace simtest
