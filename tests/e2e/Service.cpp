#include "Service.h"

#include "Console.h"
#include "ConsoleEnvironment.h"

#include "Loopback.h"
#include "platform/Inet.h"

#include <algorithm>
#include <ctime>

namespace e2e {

namespace {

struct Machine {
    const char* name;
    const char* groupId;
    const char* cpu;
    const char* mainboard;
    const char* memory;
    const char* display;
};

const Machine kMachines[] = {
    {"PC-01", "1", "Intel Core i5-12400F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"PC-02", "1", "Intel Core i5-12400F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"PC-03", "1", "Intel Core i5-12400F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"PC-04", "1", "Intel Core i5-12400F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"前台-01", "2", "Intel Core i3-10100", "H410M", "8 GB", "UHD 630"},
};

// Reported rows: PC-02's CPU and 前台-01's memory differ; PC-03 reports what
// is accepted.
const Machine kReported[] = {
    {"PC-02", "1", "Intel Core i7-12700F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"PC-03", "1", "Intel Core i5-12400F", "ASUS PRIME B660M-A", "16 GB", "RTX 3060"},
    {"前台-01", "2", "Intel Core i3-10100", "H410M", "16 GB", "UHD 630"},
};

std::string values(const Machine& m) {
    return std::string(m.cpu) + "," + m.mainboard + "," + m.memory + "," + m.display;
}

std::string fixtureSql(const std::string& bootAddress, std::int64_t now) {
    std::string sql = "BEGIN;\n";
    sql += "INSERT INTO tGroup VALUES ('1', 'Hall'), ('2', '收银台');\n";
    for (const Machine& m : kMachines) {
        sql += "INSERT INTO tPcBaseInfo VALUES (" + sqlQuote(m.name) + ");\n";
        sql += "INSERT INTO tClientGroup VALUES (" + sqlQuote(m.name) + ", " + sqlQuote(m.groupId) +
               ");\n";
        sql += "INSERT INTO tClient VALUES (" + sqlQuote(m.name) + ", " + sqlQuote(m.mainboard) +
               ", " + sqlQuote(m.cpu) + ", " + sqlQuote(m.memory) + ", " + sqlQuote(m.display) +
               ", '1920x1080', '144', " + std::to_string(now - 10 * 86400) + ", 1000);\n";
        sql +=
            "INSERT INTO tClientTemperature VALUES (" + sqlQuote(m.name) + ", 45, 80, 50, 85);\n";
    }
    for (const Machine& m : kReported) {
        sql += "INSERT INTO tClientChange VALUES (" + sqlQuote(m.name) + ", " +
               sqlQuote(m.mainboard) + ", " + sqlQuote(m.cpu) + ", " + sqlQuote(m.memory) + ", " +
               sqlQuote(m.display) + ", " + std::to_string(now - 3600) + ");\n";
    }
    sql += "INSERT INTO tServerIpMng VALUES (" +
           std::to_string(platform::inetAddr(bootAddress.c_str())) + ", 1);\n";
    sql += "COMMIT;\n";
    return sql;
}

}  // namespace

Service::Service(int net, const std::string& password)
    : address_(testsupport::loopbackAddress(net, 1)),
      password_(password),
      service_(std::make_unique<sim::ServiceSimulator>(
          apptest::consoleServiceOptions(address_, password_))) {
    sim::BootServerOptions boot;
    boot.address = testsupport::loopbackAddress(net, 2);
    boot.port = 11501;
    boot.clients = {{1, "PC-01", platform::inetAddr("10.0.0.11"), false, 0, "02-00-00-00-00-01"},
                    {2, "前台-01", platform::inetAddr("10.0.0.12"), false, 1, "02-00-00-00-00-02"}};
    boot_ = std::make_unique<sim::BootServer>(boot);
    bootRunning_ = boot_->start() && service_->exec(fixtureSql(boot.address, std::time(nullptr)));
}

Service::~Service() {
    stop();
    boot_->stop();
}

bool Service::start() {
    return service_->start();
}

void Service::stop() {
    service_->stop();
}

bool Service::reportCpuChange(const std::string& name, const std::string& cpu) {
    for (const Machine& m : kMachines) {
        if (name == m.name) {
            return service_->exec("INSERT INTO tClientChange VALUES (" + sqlQuote(m.name) + ", " +
                                  sqlQuote(m.mainboard) + ", " + sqlQuote(cpu) + ", " +
                                  sqlQuote(m.memory) + ", " + sqlQuote(m.display) + ", " +
                                  std::to_string(std::time(nullptr)) + ");");
        }
    }
    return false;
}

std::vector<PendingChange> Service::fixtureChanges() {
    return {{"PC-02", values(kMachines[1]), values(kReported[0])},
            {"前台-01", values(kMachines[4]), values(kReported[2])}};
}

const std::string kMachineListSql = "select machine from tPcBaseInfo limit 50 offset 0;";

int ticks(Service& service) {
    const auto sql = service.simulator().receivedSql();
    return static_cast<int>(std::count(sql.begin(), sql.end(), kMachineListSql));
}

bool waitForTwoTicks(Service& service, int from) {
    return waitFor([&] { return ticks(service) >= from + 3; }, kStartMs);
}

std::string sqlQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace e2e
