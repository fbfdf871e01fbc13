#pragma once

#include "ConsoleEnvironment.h"
#include "TempDir.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

class BrAbstractTableView;
class brRigWatch;

namespace apptest {

// A console of a test's own: its environment (ConsoleEnvironment), the
// logger writing into its log/, setAutoStart working in a folder of the
// test's, and at most one main window. The destructor closes the window,
// then ends the logger and the service clients.
class ConsoleFixture {
public:
    // `net` and `host` pick the simulator's address (testsupport::loopbackAddress).
    ConsoleFixture(int net, int host, const std::string& password = "secret");
    ~ConsoleFixture();
    ConsoleFixture(const ConsoleFixture&) = delete;
    ConsoleFixture& operator=(const ConsoleFixture&) = delete;

    ConsoleEnvironment& env() { return env_; }
    const ConsoleEnvironment& env() const { return env_; }
    sim::ServiceSimulator& service() { return env_.service(); }
    // Holds autostart/, the folder setAutoStart works in (not made here).
    const testsupport::TempDir& autostartDir() const { return autostartDir_; }

    // Starts the simulator with group 1 "Hall", indexed by name as a
    // service's database is, so that confirming thousands of machines
    // answers within the console's time-outs.
    bool start();
    // Runs SQL on the simulator; a failure is also printed with the statement.
    bool exec(const std::string& sql);
    // A machine in `group` with accepted hardware at time 100.
    bool addMachine(const std::string& name, const std::string& group = "1",
                    const std::string& cpu = "Intel i5");
    // A reported change of `name` at `time`.
    bool addChange(const std::string& name, const std::string& cpu, int time = 200,
                   const std::string& memory = "16 GB");
    // `count` machines "<prefix>0001"... as addMachine makes them; the first
    // `changed` of them with a reported change to "i7".
    bool addMachines(int count, int changed = 0, const std::string& group = "1",
                     const std::string& prefix = "PC");

    // A new main window as the settings file stands, opened by a login to the
    // simulator (the previous one closed first).
    brRigWatch& build();
    // Writes the settings that point at the simulator (then `settings`
    // lines) and builds the window.
    brRigWatch& openWindow(const std::string& settings = {});
    brRigWatch& window() { return *window_; }
    // Destroys the window, which runs the saves at exit.
    void closeWindow();

    int logCount(const QString& text) const { return env_.logText().count(text); }
    // Refreshes of the hardware table so far: first pages of the change query.
    int hardwareRefreshes() const;

private:
    testsupport::TempDir autostartDir_;
    ConsoleEnvironment env_;
    std::unique_ptr<brRigWatch> window_;
};

// The child `name` of type T; a missing one ends the test program.
template <typename T>
T* child(const QWidget& parent, const char* name) {
    T* widget = parent.findChild<T*>(QString::fromLatin1(name));
    if (!widget) {
        qFatal("no child %s", name);
    }
    return widget;
}

// The main window's hardware table.
BrAbstractTableView* table(const QWidget& window);

}  // namespace apptest
