// rigwatch-sim run as a child process, as a test script or a person runs it.
#include "Loopback.h"
#include "TempDir.h"
#include "simulator/ServiceSimulator.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Outcome runSimulator(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) {
        list << QString::fromStdString(a);
    }
    QProcess p;
    p.start(QStringLiteral(RIGWATCH_SIM_PATH), list);
    Outcome run;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "still running";
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

// Both spellings, also after another option, print the same help.
TEST(SimulatorCommandLine, HelpGoesToStandardOutput) {
    const std::vector<std::string> cases[] = {{"--help"}, {"-h"}, {"--demo", "-h"}};
    std::string help;
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const Outcome run = runSimulator(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("usage: rigwatch-sim", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        if (help.empty()) {
            help = run.out;
        }
        EXPECT_EQ(run.out, help);
    }
}

// Each fails with the usage error, naming what it did not take.
TEST(SimulatorCommandLine, BadArgumentsAreNamed) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--demo", "-x"}, "unknown option '-x'"},
        {{"-help"}, "unknown option '-help'"},
        {{"--agent-port"}, "option '--agent-port' needs a value"},
        {{"--agent-port", "0"}, "bad value '0' for --agent-port"},
        {{"--agent-port", "65536"}, "bad value '65536' for --agent-port"},
        {{"--agent-port", "-1"}, "bad value '-1' for --agent-port"},
        {{"--agent-port", "+80"}, "bad value '+80' for --agent-port"},
        {{"--agent-port", " 80"}, "bad value ' 80' for --agent-port"},
        {{"--agent-port", "80x"}, "bad value '80x' for --agent-port"},
        {{"--agent-port", "0x50"}, "bad value '0x50' for --agent-port"},
        {{"--agent-port", ""}, "bad value '' for --agent-port"},
        {{"--baseinfo-port", "4294967376"}, "bad value '4294967376' for --baseinfo-port"},
        {{"--address", "localhost"}, "bad value 'localhost' for --address"},
        {{"--address", "127.0.0"}, "bad value '127.0.0' for --address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const Outcome run = runSimulator(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("rigwatch-sim: " + c.named + "\n", 0), 0u) << run.err;
    }
}

// Ports 1 and 65535 are taken; the database is opened before anything is
// bound, and its failure is told apart from a port that cannot be bound.
TEST(SimulatorCommandLine, DatabaseThatCannotBeOpenedOrIsNoDatabase) {
    testsupport::TempDir dir;
    dir.write("text.db", "plain text, and more than a database header's worth of it: " +
                             std::string(200, 'x'));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.path() + "missing/folder.db", "unable to open database file"},
        {dir.path() + "text.db", "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome run =
            runSimulator({"--address", testsupport::loopbackAddress(60, 1), "--agent-port", "1",
                          "--baseinfo-port", "65535", "--database", c.path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "rigwatch-sim: cannot open the database '" + c.path + "': " + c.reason + "\n");
    }
}

TEST(SimulatorCommandLine, PortInUseIsNotADatabaseError) {
    sim::Options taken;
    taken.address = testsupport::loopbackAddress(60, 2);
    sim::ServiceSimulator occupant(taken);
    ASSERT_TRUE(occupant.start());
    const std::string port = std::to_string(occupant.agentPort());
    testsupport::TempDir dir;
    const Outcome run = runSimulator(
        {"--address", taken.address, "--agent-port", port, "--database", dir.path() + "fresh.db"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "rigwatch-sim: cannot serve on " + taken.address + " (ports " + port + ", 11500)\n");
}

TEST(SimulatorCommandLine, ServesUntilTerminated) {
    const std::string address = testsupport::loopbackAddress(60, 3);
    QProcess p;
    p.start(QStringLiteral(RIGWATCH_SIM_PATH),
            {"--address", QString::fromStdString(address), "--agent-port", "013000"});
    ASSERT_TRUE(p.waitForReadyRead(10000));
    EXPECT_EQ(p.readLine().toStdString(),
              "rigwatch-sim: service on " + address + ", agent port 13000, base-info port 11500\n");
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace
