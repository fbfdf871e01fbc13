#pragma once

#include "simulator/BootServer.h"
#include "simulator/ServiceSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace e2e {

// A machine whose reported hardware differs from its accepted hardware, with
// the texts the console logs for it ("%1,%2,%3,%4" of the four values).
struct PendingChange {
    std::string name;  // UTF-8
    std::string oldValues;
    std::string newValues;
};

// The management service (ports 13000 and 11500) and one boot server (11501)
// on loopback addresses of the test's own, over a small database: two groups,
// "Hall" with PC-01 to PC-04 and "收银台" with "前台-01"; PC-01 and "前台-01"
// online; the pending changes of fixtureChanges().
class Service {
public:
    // `net` picks the addresses (testsupport::loopbackAddress(net, 1) and 2);
    // `password` is the one the check accepts.
    explicit Service(int net, const std::string& password = "e2e-Pass.7");
    ~Service();

    bool start();  // the service; the boot server runs from construction on
    void stop();
    sim::ServiceSimulator& simulator() { return *service_; }
    const std::string& address() const { return address_; }
    const std::string& password() const { return password_; }
    bool bootServerRunning() const { return bootRunning_; }

    // Reports a change of `name`'s CPU to `cpu`, newer than anything before.
    bool reportCpuChange(const std::string& name, const std::string& cpu);

    static std::vector<PendingChange> fixtureChanges();

private:
    std::string address_;
    std::string password_;
    std::unique_ptr<sim::ServiceSimulator> service_;
    std::unique_ptr<sim::BootServer> boot_;
    bool bootRunning_ = false;
};

// The statement with which every refresh begins: the machine list's first page.
extern const std::string kMachineListSql;
// Refreshes begun so far, as the service counts its machine-list requests.
int ticks(Service& service);
// Waits until two whole refreshes have run since the service had counted
// `from` ticks: a refresh that began before a change of the service is not
// the one that shows it, and one runs on the console's event loop, so the
// next begins only once it has ended.
bool waitForTwoTicks(Service& service, int from);

// `text` as an SQL string literal.
std::string sqlQuote(const std::string& text);

}  // namespace e2e
