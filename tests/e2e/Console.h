#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class Service;

// How long a start may take to reach its login page or main window.
constexpr int kStartMs = 30000;

// One line of the console's log files.
struct LogLine {
    QString level;  // "Info", "Warning", "Error", "Debug"
    QString text;   // after the "hh:mm:ss [Level] " prefix, without the line end
};

// The console as one user has it: a folder with a copy of the built
// executable (so config/ and log/ beside it are this install's own), and the
// user's home, configuration and runtime folders (the key file, the
// single-instance lock and the raise endpoint live there).
class Install {
public:
    // `folder`: the name of the executable's folder, bytes of any encoding.
    // Another than "app" is reached through a link "app" beside it (Qt's file
    // names may not spell it); the console sees the folder's own path.
    explicit Install(const std::string& folder = "app");
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    // The executable's folder, with a trailing "/" (through the link).
    std::string dir() const { return root_.file("app/"); }
    // The folder that holds the executable's folder, the home and the
    // runtime folder, with a trailing "/".
    const std::string& root() const { return root_.path(); }
    QString executable() const;

    // config/rigwatch.ini
    void writeSettings(const std::string& utf8) const;
    std::string settings() const { return read("config/rigwatch.ini"); }
    // A file relative to the executable's folder; empty when missing.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // `password` protected as the console run by this user protects it, for
    // "pwd" in the settings file.
    std::string protectedPassword(const std::string& password) const;

    // Every line of log/*.log (UTF-16LE), the files in name order.
    std::vector<LogLine> log() const;
    // The environment of a start: the user's folders, the given locale, no
    // display (QT_QPA_PLATFORM=offscreen); Display::applyTo adds one.
    QProcessEnvironment environment(const QString& locale = "C.UTF-8") const;

private:
    testsupport::TempDir root_;
};

// One start of the console, its output kept in files of the install's root.
class ConsoleRun {
public:
    // `launcher`, when given, runs the executable: its program and arguments
    // come first, the executable last (see asOrdinaryUser).
    ConsoleRun(const Install& install, const QProcessEnvironment& env,
               const QStringList& launcher = {});
    ~ConsoleRun();  // kills the process when it still runs
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    bool started() const { return started_; }
    qint64 pid() const { return pid_; }
    bool running() const;
    // False when it still runs after `ms`.
    bool waitForExit(int ms);
    // The exit status as the shell sees it (-4 is 252), or -1 after a signal.
    int exitStatus() const;
    void kill();  // SIGKILL, as a crash or the task manager would
    // What the process wrote to stdout and stderr, for failure messages.
    std::string output() const;

private:
    std::unique_ptr<QProcess> process_;
    bool started_ = false;
    qint64 pid_ = 0;
    std::string outputPath_;
};

// A launcher under which file modes hold for the console as for an ordinary
// user: for root, setpriv without the capabilities that override them;
// nothing for anyone else.
QStringList asOrdinaryUser();

// Polls `done` every 50 ms until it holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms);

// Position of the first line at or after `from` whose text is `text`
// (or starts with it, when `prefix`); -1 when none.
int findLine(const std::vector<LogLine>& log, const QString& text, int from = 0,
             bool prefix = false);
// Lines whose text is `text` (or starts with it, when `prefix`).
int countLines(const std::vector<LogLine>& log, const QString& text, bool prefix = false);
// Waits until the log has a line `text` at or after `from`.
bool waitForLine(const Install& install, const QString& text, int ms, int from = 0,
                 bool prefix = false);
// The start line that a console with process id `pid` writes.
QString pidLine(qint64 pid);
// The lines of one run, from its start line on; empty before it.
std::vector<LogLine> runLog(const Install& install, const ConsoleRun& run);
// The log as text, one line each, for failure messages.
std::string dump(const std::vector<LogLine>& log);

// A settings file with which a start logs in by itself to `service`: its
// address, "auto", and the password protected under the install's key,
// between the lines `before` and `after` of its one section.
std::string storedLoginSettings(const Install& install, const Service& service,
                                const std::string& before = {}, const std::string& after = {});

// Waits until `run` has chosen its language, the step that builds its login
// page; the page then reads the settings, and a test that needs that read
// waits for the line it logs.
::testing::AssertionResult reachesLoginPage(const Install& install, const ConsoleRun& run);
// Waits until `run` has logged in and its main window's first refresh has
// logged each of the service fixture's pending changes. A start whose
// report-detail file holds them already logs none: wait for its window on a
// Display instead.
::testing::AssertionResult reachesMainWindow(const Install& install, const ConsoleRun& run);

// The console's start banner and end banner.
extern const QString kBeginBanner;
extern const QString kEndBanner;

}  // namespace e2e
