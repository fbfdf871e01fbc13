#include "Console.h"

#include "ConsoleEnvironment.h"
#include "Service.h"
#include "app/StoredPassword.h"
#include "platform/DataProtection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace e2e {

const QString kBeginBanner = "=========================begin===============================";
const QString kEndBanner = "========================end=================================";

namespace {

// The executable's folder is found through /proc/self/exe, which resolves
// symbolic links: a copy (or a hard link) keeps config/ and log/ ours.
void installExecutable(const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_hard_link(RIGWATCH_EXECUTABLE, target, ec);
    if (ec) {
        fs::copy_file(RIGWATCH_EXECUTABLE, target, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        throw std::runtime_error("cannot install " + std::string(RIGWATCH_EXECUTABLE) + ": " +
                                 ec.message());
    }
}

void makeFolder(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), mode);
}

::testing::AssertionResult failure(const Install& install, const ConsoleRun& run,
                                   const std::string& what) {
    return ::testing::AssertionFailure() << what << "\nlog:\n"
                                         << dump(install.log()) << "output:\n"
                                         << run.output();
}

LogLine parseLine(const QString& line) {
    // "hh:mm:ss [Level] text"
    LogLine parsed;
    const int open = line.indexOf('[');
    const int close = line.indexOf("] ", open);
    if (open != 9 || close < 0) {
        parsed.text = line;
        return parsed;
    }
    parsed.level = line.mid(open + 1, close - open - 1);
    parsed.text = line.mid(close + 2);
    return parsed;
}

}  // namespace

Install::Install(const std::string& folder) {
    makeFolder(root_.file(folder), 0755);
    if (folder != "app") {
        std::filesystem::create_directory_symlink(folder, root_.file("app"));
    }
    makeFolder(root_.file("home/.config"), 0700);
    makeFolder(root_.file("runtime"), 0700);
    installExecutable(root_.file("app/rigwatch"));
}

QString Install::executable() const {
    return QString::fromStdString(root_.file("app/rigwatch"));
}

void Install::writeSettings(const std::string& utf8) const {
    root_.write("app/config/rigwatch.ini", utf8);
}

std::string Install::read(const std::string& name) const {
    return root_.read("app/" + name);
}

bool Install::exists(const std::string& name) const {
    return std::filesystem::exists(root_.file("app/" + name));
}

std::vector<LogLine> Install::log() const {
    std::vector<LogLine> lines;
    for (const QString& text : apptest::readLogFiles(root_.file("app/log"))) {
        // A line still being written has no line end yet: leave it for later.
        const QStringList parts = text.split("\r\n");
        for (int i = 0; i + 1 < parts.size(); ++i) {
            lines.push_back(parseLine(parts[i]));
        }
    }
    return lines;
}

QProcessEnvironment Install::environment(const QString& locale) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                             "LANGUAGE", "LC_MESSAGES", "SESSION_MANAGER"}) {
        env.remove(name);
    }
    env.insert("HOME", QString::fromStdString(root_.file("home")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root_.file("home/.config")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root_.file("runtime")));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", locale);
    env.insert("LC_ALL", locale);
    return env;
}

std::string Install::protectedPassword(const std::string& password) const {
    const platform::DataProtection protection(root_.file("home/.config/rigwatch/key"));
    return protectPassword(QString::fromStdString(password), protection)
        .value_or(QString())
        .toStdString();
}

ConsoleRun::ConsoleRun(const Install& install, const QProcessEnvironment& env,
                       const QStringList& launcher)
    : process_(std::make_unique<QProcess>()) {
    static int runs = 0;
    outputPath_ = install.dir() + "../output-" + std::to_string(++runs) + ".txt";
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(QString::fromStdString(install.dir() + ".."));
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(QString::fromStdString(outputPath_));
    process_->setStandardInputFile(QProcess::nullDevice());
    if (launcher.isEmpty()) {
        process_->start(install.executable(), QStringList());
    } else {
        process_->start(launcher.front(), launcher.mid(1) << install.executable());
    }
    started_ = process_->waitForStarted(10000);
    pid_ = process_->processId();
}

ConsoleRun::~ConsoleRun() {
    if (running()) {
        kill();
    }
}

bool ConsoleRun::running() const {
    return started_ && process_->state() != QProcess::NotRunning;
}

bool ConsoleRun::waitForExit(int ms) {
    if (!started_) {
        return true;
    }
    return process_->state() == QProcess::NotRunning || process_->waitForFinished(ms);
}

int ConsoleRun::exitStatus() const {
    if (process_->exitStatus() == QProcess::CrashExit) {
        return -1;
    }
    return process_->exitCode();
}

void ConsoleRun::kill() {
    process_->kill();
    process_->waitForFinished(10000);
}

std::string ConsoleRun::output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QStringList asOrdinaryUser() {
    if (geteuid() != 0) {
        return {};
    }
    return {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done()) {
            return true;
        }
        if (timer.elapsed() > ms) {
            return false;
        }
        QThread::msleep(50);
    }
}

int findLine(const std::vector<LogLine>& log, const QString& text, int from, bool prefix) {
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i) {
        if (prefix ? log[i].text.startsWith(text) : log[i].text == text) {
            return i;
        }
    }
    return -1;
}

int countLines(const std::vector<LogLine>& log, const QString& text, bool prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LogLine& line) {
        return prefix ? line.text.startsWith(text) : line.text == text;
    }));
}

bool waitForLine(const Install& install, const QString& text, int ms, int from, bool prefix) {
    return waitFor([&] { return findLine(install.log(), text, from, prefix) >= 0; }, ms);
}

QString pidLine(qint64 pid) {
    return QString("start rigwatch process id:[%1]. ").arg(pid);
}

std::vector<LogLine> runLog(const Install& install, const ConsoleRun& run) {
    auto log = install.log();
    const int start = findLine(log, pidLine(run.pid()));
    if (start < 0) {
        return {};
    }
    return std::vector<LogLine>(log.begin() + start, log.end());
}

std::string storedLoginSettings(const Install& install, const Service& service,
                                const std::string& before, const std::string& after) {
    return "[config]\r\n" + before + "ip = " + service.address() +
           "\r\nauto = true\r\npwd = " + install.protectedPassword(service.password()) + "\r\n" +
           after;
}

::testing::AssertionResult reachesLoginPage(const Install& install, const ConsoleRun& run) {
    const bool ok =
        waitFor([&] { return findLine(runLog(install, run), "load language file[", 0, true) >= 0; },
                kStartMs);
    if (ok && run.running()) {
        return ::testing::AssertionSuccess();
    }
    return failure(install, run, "the start did not reach its login page");
}

::testing::AssertionResult reachesMainWindow(const Install& install, const ConsoleRun& run) {
    const auto changes = Service::fixtureChanges();
    const bool ok = waitFor(
        [&] {
            const auto log = runLog(install, run);
            return std::all_of(changes.begin(), changes.end(), [&](const PendingChange& change) {
                return findLine(log,
                                QString::fromStdString("Hardware detail change(" + change.name +
                                                       ")old(" + change.oldValues + ")new(" +
                                                       change.newValues + ")"),
                                0, true) >= 0;
            });
        },
        kStartMs);
    if (ok && run.running()) {
        return ::testing::AssertionSuccess();
    }
    return failure(install, run, "the start did not build its main window");
}

std::string dump(const std::vector<LogLine>& log) {
    std::ostringstream out;
    for (const LogLine& line : log) {
        out << "  [" << line.level.toStdString() << "] " << line.text.toStdString() << "\n";
    }
    return out.str();
}

}  // namespace e2e
