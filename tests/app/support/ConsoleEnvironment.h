#pragma once

#include "TempDir.h"
#include "simulator/ServiceSimulator.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace apptest {

// The simulator's options for a console at `address`: the ports the console
// uses (13000 and 11500) and the service's password.
sim::Options consoleServiceOptions(const std::string& address, const std::string& password);

// The text of each log/*.log file in `logDir`, in name order, decoded from
// UTF-16LE (its byte-order mark dropped); a file that cannot be read is
// passed over.
QStringList readLogFiles(const std::string& logDir);

// A console of a test's own: the executable's folder is a temporary folder
// (its config/ and log/ are the test's), and the simulator serves the
// console's ports 13000 and 11500 on a loopback address of the test's own.
class ConsoleEnvironment {
public:
    // `net` and `host` pick the address (testsupport::loopbackAddress).
    ConsoleEnvironment(int net, int host, const std::string& password = "secret");
    ~ConsoleEnvironment();

    // Starts the simulator; false when it cannot bind.
    bool startService();
    void stopService();
    sim::ServiceSimulator& service() { return *service_; }
    const sim::ServiceSimulator& service() const { return *service_; }
    const std::string& address() const { return address_; }

    // The executable's folder with a trailing "/".
    const std::string& dir() const { return dir_.path(); }
    // dir() + "config/rigwatch.ini".
    std::string settingsPath() const { return dir_.file("config/rigwatch.ini"); }
    // Writes config/rigwatch.ini (creating config/).
    void writeSettings(const std::string& content) const;
    // The settings that point the console at the simulator: "[config]", "ip",
    // then `extra` lines.
    void writeServiceSettings(const std::string& extra = {}) const;
    std::string readFile(const std::string& name) const { return dir_.read(name); }
    // Today's log text (UTF-16LE files decoded), all files concatenated.
    QString logText() const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ScopedExecutableDir> exeDir_;
    std::string address_;
    std::unique_ptr<sim::ServiceSimulator> service_;
};

}  // namespace apptest
