// "Automatic startup" ticked in a console whose executable an upgrade replaced
// while it ran: the entry starts the path the console was started from.

#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

using namespace e2e;

namespace {

// "Automatic startup", from the main window's top-left corner.
const QPoint kMainAutoStart(730, 62);

const char* const kSystemFolder = "/etc/xdg/autostart";

// Runs the executable in a mount namespace of its own, with `folder` bound on
// the machine's autostart folder: the console writes its entry there, and
// the machine's folder stays as it is.
QStringList inAutostartFolder(const std::string& folder) {
    return {"unshare",
            "--mount",
            "--propagation",
            "private",
            "sh",
            "-c",
            QString("mount --bind \"$0\" %1 && exec \"$@\"").arg(kSystemFolder),
            QString::fromStdString(folder)};
}

}  // namespace

TEST(AutoStartTest, EntryStartsThePathTheConsoleStartedFromAfterAnUpgrade) {
    const testsupport::TempDir autostart;
    QStringList probeArgs = inAutostartFolder(autostart.path()) << "true";
    QProcess probe;
    probe.start(probeArgs.takeFirst(), probeArgs);
    if (geteuid() != 0 || !probe.waitForFinished(kStartMs) || probe.exitCode() != 0) {
        GTEST_SKIP() << "cannot bind a folder on " << kSystemFolder
                     << " in a mount namespace: this test needs root\n"
                     << probe.readAllStandardError().toStdString();
    }
    const testsupport::TempDir wmHome;
    Display display(wmHome.path());
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    Service service(1);
    ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
    ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();

    Install install;
    install.writeSettings(storedLoginSettings(install, service));
    QProcessEnvironment env = install.environment();
    display.applyTo(env);
    ConsoleRun run(install, env, inAutostartFolder(autostart.path()));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install, run));
    const std::optional<Window> main = display.waitForWindow(run.pid(), isMainWindow, kStartMs);
    ASSERT_TRUE(main) << "no main window\n" << run.output();

    // The upgrade: a new executable copied beside the running one, then
    // renamed over it.
    const std::string executable = install.executable().toStdString();
    const std::string next = executable + ".new";
    std::filesystem::copy_file(executable, next);
    ASSERT_EQ(std::rename(next.c_str(), executable.c_str()), 0);

    const std::string entry = autostart.file("dariridazuzi.desktop");
    display.click(main->rect.topLeft() + kMainAutoStart);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(entry); }, kStartMs))
        << "no entry after the click on \"Automatic startup\"";
    EXPECT_EQ(autostart.read("dariridazuzi.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=dariridazuzi\n"
              "Exec=\"" +
                  executable + "\"\n");
    EXPECT_TRUE(waitFor(
        [&] { return install.settings().find("autostart = true") != std::string::npos; }, kStartMs))
        << "config/ beside the started path has no \"autostart = true\"\n"
        << install.settings();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
    ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
    EXPECT_EQ(run.exitStatus(), 0) << run.output();
    const auto log = runLog(install, run);
    ASSERT_FALSE(log.empty()) << "log/ beside the started path has no run\n" << dump(install.log());
    EXPECT_EQ(log.back().text, kEndBanner) << dump(log);
}
