// rigwatch-sim run as a child process, as a test script or a person runs it.
#include "Loopback.h"
#include "PacketBytes.h"
#include "TempDir.h"
#include "simulator/Database.h"
#include "simulator/RawConnection.h"
#include "simulator/ServiceSimulator.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A database file it makes is its user's alone, whatever the umask lets
// through; an existing file keeps its mode.
TEST(SimulatorCommandLine, MakesItsDatabaseFileForItsUserOnly) {
    testsupport::TempDir dir;
    const std::string existing = dir.file("existing.sqlite");
    dir.write("existing.sqlite", "");
    ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
    const mode_t umask = ::umask(022);
    const struct {
        std::string path;
        mode_t mode;
    } cases[] = {{dir.file("new.sqlite"), 0600}, {existing, 0644}};
    int host = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QProcess p;
        p.start(QStringLiteral(RIGWATCH_SIM_PATH),
                {"--address", QString::fromStdString(testsupport::loopbackAddress(60, host++)),
                 "--database", QString::fromStdString(c.path)});
        ASSERT_TRUE(p.waitForReadyRead(10000));
        struct stat st {};
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    ::umask(umask);
}

// Any local user can reach the ports: the SQL that arrives on either reads
// the simulator's own tables and nothing else. Each of these gets a non-zero
// status, leaves the folder and the tables as they were, and the console's
// machine list still answers.
TEST(SimulatorCommandLine, SqlFromEitherPortOnlyReadsItsOwnDatabase) {
    testsupport::TempDir dir;
    const std::string database = dir.file("service.sqlite");
    const std::string other = dir.file("other.sqlite");
    {
        sim::Database seed(database);
        ASSERT_TRUE(seed.exec("insert into tPcBaseInfo values ('PC-01'), ('PC-02');"));
        sim::Database secret(other);
        ASSERT_TRUE(
            secret.exec("create table tSecret (v TEXT); insert into tSecret values "
                        "('hidden-row');"));
    }
    const std::vector<std::string> files = testsupport::namesIn(dir.path());

    const std::string address = testsupport::loopbackAddress(60, 4);
    QProcess p;
    p.start(QStringLiteral(RIGWATCH_SIM_PATH), {"--address", QString::fromStdString(address),
                                                "--database", QString::fromStdString(database)});
    ASSERT_TRUE(p.waitForReadyRead(10000));
    ASSERT_EQ(p.readLine().toStdString().rfind("rigwatch-sim: service on", 0), 0u);

    const auto utf16 = [](const std::string& ascii) {
        return std::u16string(ascii.begin(), ascii.end());
    };
    std::string hidden;
    for (const char c : std::string("hidden-row")) {
        hidden += {c, '\0'};
    }
    const struct {
        const char* what;
        std::string sql;
    } cases[] = {
        {"attach", "attach database '" + other + "' as q;"},
        {"a select from the attached file",
         "attach database '" + other + "' as p; select v from p.tSecret;"},
        {"vacuum into", "vacuum into '" + dir.file("copy.sqlite") + "';"},
        {"attach and create table",
         "attach database '" + dir.file("made.sqlite") + "' as n; create table n.t (x);"},
        {"create table", "create table tStolen (x TEXT);"},
        {"insert", "insert into tPcBaseInfo values ('intruder');"},
        {"delete", "delete from tPcBaseInfo;"},
        {"pragma journal_mode", "pragma journal_mode = wal;"},
    };
    const struct {
        std::uint16_t port;
        std::uint32_t command;
    } ports[] = {{13000, 5}, {11500, 258}};
    const std::string machineList =
        wire::sqlRequest(258, u"select machine from tPcBaseInfo limit 50 offset 0;");
    for (const auto& port : ports) {
        sim::RawConnection connection, baseInfo;
        ASSERT_TRUE(connection.connect(address, port.port));
        ASSERT_TRUE(baseInfo.connect(address, 11500));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on port " + std::to_string(port.port));
            std::string reply;
            ASSERT_TRUE(connection.send(wire::sqlRequest(port.command, utf16(c.sql))));
            ASSERT_EQ(connection.readReply(reply), sim::RawConnection::Result::Complete);
            ASSERT_GE(reply.size(), 40u);
            EXPECT_NE(wire::getU32(reply, 20), 0u);
            EXPECT_EQ(reply.find(hidden), std::string::npos);
            EXPECT_EQ(testsupport::namesIn(dir.path()), files);

            ASSERT_TRUE(baseInfo.send(machineList));
            ASSERT_EQ(baseInfo.readReply(reply), sim::RawConnection::Result::Complete);
            wire::ResultReader machines(reply);
            EXPECT_EQ(machines.status(), 0u);
            ASSERT_EQ(machines.rows(), 2);
            std::u16string first, second;
            ASSERT_TRUE(machines.text(first));
            ASSERT_TRUE(machines.text(second));
            EXPECT_EQ(first + u"," + second, u"PC-01,PC-02");
        }
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    EXPECT_EQ(testsupport::namesIn(dir.path()), files);
    sim::Database after(database);
    sim::wire::ResultSet rows;
    ASSERT_TRUE(after.query("select count(*) from sqlite_master where name = 'tStolen';", rows));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].number, 0u);
    ASSERT_TRUE(after.query("pragma journal_mode;", rows));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].text, u"delete");
}

}  // namespace
