#include "DeafListener.h"
#include "TestServer.h"
#include "common/TextConversions.h"
#include "common/Utf.h"
#include "service/NServiceInterface.h"
#include "service/Package.h"
#include "simulator/BootServer.h"
#include "simulator/ServiceSimulator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Boot servers listen on the console's fixed port 11501, each on its own
// address in 127.x.5.0/24, which no other test uses; x comes from the process
// id, so that two runs at once (two build folders) do not meet.
namespace {

const std::string kClientGroupsSql =
    "select name,groupid from tClientGroup order by name limit 50 offset %d;";
const std::string kServersSql = "select ip from tServerIpMng where valid=1;";

std::string clientGroupPage(int offset) {
    std::string s = kClientGroupsSql;
    return s.replace(s.find("%d"), 2, std::to_string(offset));
}

std::string bootAddress(int n) {
    return "127." + std::to_string(2 + getpid() % 250) + ".5." + std::to_string(n);
}

class OnlineCount : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        agent = std::make_unique<NServiceInterface>(TestServer::loopback(), service.agentPort());
    }

    void exec(const std::string& sql) { ASSERT_TRUE(service.exec(sql)) << sql; }

    // Lists the boot server at bootAddress(n) in tServerIpMng and, when `running`,
    // starts it with `clients`.
    sim::BootServer& bootServer(int n, std::vector<sim::OnlineClient> clients, bool running = true,
                                int valid = 1, std::vector<std::uint64_t> departedIds = {}) {
        const std::uint32_t ip = qstringToIp(QString::fromStdString(bootAddress(n)));
        exec("insert into tServerIpMng values (" + std::to_string(ip) + ", " +
             std::to_string(valid) + ");");
        sim::BootServerOptions o;
        o.address = bootAddress(n);
        o.clients = std::move(clients);
        o.departedIds = std::move(departedIds);
        boots.push_back(std::make_unique<sim::BootServer>(o));
        if (running) {
            EXPECT_TRUE(boots.back()->start()) << o.address;
        }
        return *boots.back();
    }

    sim::ServiceSimulator service;
    std::unique_ptr<NServiceInterface> agent;
    std::vector<std::unique_ptr<sim::BootServer>> boots;
};

sim::OnlineClient client(std::uint64_t id, const std::string& name) {
    sim::OnlineClient c;
    c.id = id;
    c.name = name;
    return c;
}

TEST_F(OnlineCount, NoValidBootServerCountsNothing) {
    exec("insert into tClientGroup values ('PC-01', 'g1');");
    sim::BootServer& listedInvalid = bootServer(1, {client(1, "PC-01")}, true, 0);
    OnlineCountMap online{{"stale", 9}};
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, MachineSet{L"PC-01"}), 0);
    EXPECT_TRUE(online.empty());
    EXPECT_EQ(listedInvalid.requestCount(), 0);
    EXPECT_EQ(service.receivedSql(), (std::vector<std::string>{clientGroupPage(0), kServersSql}));
}

TEST_F(OnlineCount, PagesTheGroupsAndAsksForAtMost50ClientsAtATime) {
    // 120 machines, the first 70 in g1 and the rest in g2; ids above 32 bits.
    exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
        "insert into tClientGroup select printf('PC-%03d', i), iif(i <= 70, 'g1', 'g2') from n;");
    MachineSet machines;
    std::vector<sim::OnlineClient> clients;
    std::vector<std::uint64_t> ids;
    for (int i = 1; i <= 120; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "PC-%03d", i);
        machines.insert(utf::fromUtf8(name));
        ids.push_back(5000000000ull + 7 * static_cast<std::uint64_t>(i));
        clients.push_back(client(ids.back(), name));
    }
    sim::BootServer& server = bootServer(1, clients);

    OnlineCountMap online;
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, machines), 2);
    EXPECT_EQ(online, (OnlineCountMap{{"g1", 70}, {"g2", 50}}));

    EXPECT_EQ(service.receivedSql(),
              (std::vector<std::string>{clientGroupPage(0), clientGroupPage(50),
                                        clientGroupPage(100), kServersSql}));
    const auto idRequests = server.idRequests();
    ASSERT_EQ(idRequests.size(), 1u);
    EXPECT_EQ(idRequests[0].protocolVer, "01971");
    EXPECT_TRUE(std::regex_match(idRequests[0].netbarSign, std::regex("[0-9]{5}")))
        << idRequests[0].netbarSign;
    const auto batches = server.infoRequests();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], std::vector<std::uint64_t>(ids.begin(), ids.begin() + 50));
    EXPECT_EQ(batches[1], std::vector<std::uint64_t>(ids.begin() + 50, ids.begin() + 100));
    EXPECT_EQ(batches[2], std::vector<std::uint64_t>(ids.begin() + 100, ids.end()));
}

TEST_F(OnlineCount, CountsOnlineClientsThatAreKnownMachinesOfAGroupByExactName) {
    exec(
        "insert into tClientGroup values ('PC-01', 'g1'), ('PC-01', 'g2'), ('PC-02', 'g1'),"
        " ('Stranger', 'g1'), ('', 'g3'), ('Caf\xC3\xA9', 'g4');");
    const MachineSet machines = {L"PC-01", L"PC-02", L"PC-03", L"", L"Caf\u00E9"};
    bootServer(1, {
                      client(1, "PC-01"),
                      client(2, "pc-02"),                // letter case differs
                      client(3, "PC-03"),                // in no group
                      client(4, "Stranger"),             // grouped, not a known machine
                      client(5, std::string(300, 'x')),  // too long for any name
                      client(6, ""),
                      client(7, "PC-02"),
                      client(8, "Caf\xC3\xA9"),
                  });
    bootServer(2, {client(1, "PC-02")});  // counted again

    // Of the two rows of PC-01, the one the service returns first counts.
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(service.query(clientGroupPage(0), rows));
    QString firstGroupOfPc01;
    for (const auto& row : rows) {
        if (row[0] == "PC-01") {
            firstGroupOfPc01 = QString::fromStdString(row[1]);
            break;
        }
    }
    OnlineCountMap expected{{"g1", 2}, {"g3", 1}, {"g4", 1}};
    ++expected[firstGroupOfPc01];

    OnlineCountMap online;
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, machines), static_cast<int>(expected.size()));
    EXPECT_EQ(online, expected);
}

// What the second of three boot servers does, and what is counted then:
// whatever it does, the third is counted.
struct SecondServerCase {
    const char* what;
    bool running;
    std::vector<sim::OnlineClient> clients;
    sim::Faults faults;
    int result;
    OnlineCountMap online;
    std::vector<std::uint64_t> departedIds = {};
};

sim::Faults onRequest(int request, sim::Faults f) {
    f.onlyRequest = request;
    return f;
}

sim::Faults status1() {
    sim::Faults f;
    f.status = 1;
    return f;
}

sim::Faults closed() {
    sim::Faults f;
    f.closeWithoutReply = true;
    return f;
}

sim::Faults malformed() {
    sim::Faults f;
    f.malformedBody = true;
    return f;
}

sim::Faults undecodable() {
    sim::Faults f;
    f.undecodableTail = true;
    return f;
}

const OnlineCountMap kAll{{"g1", 1}, {"g2", 1}, {"g3", 1}};
const OnlineCountMap kFirstAndThird{{"g1", 1}, {"g3", 1}};
const std::vector<sim::OnlineClient> kSecondClients{client(2, "PC-02")};

std::vector<std::uint64_t> fiftyDeparted() {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 100; id < 150; ++id) {
        ids.push_back(id);
    }
    return ids;
}

class SecondOfThreeServers : public OnlineCount,
                             public ::testing::WithParamInterface<SecondServerCase> {};

TEST_P(SecondOfThreeServers, SkipsItAndCountsTheNext) {
    const SecondServerCase& c = GetParam();
    exec("insert into tClientGroup values ('PC-01', 'g1'), ('PC-02', 'g2'), ('PC-03', 'g3');");
    bootServer(1, {client(1, "PC-01")});
    sim::BootServer& second = bootServer(2, c.clients, c.running, 1, c.departedIds);
    second.setFaults(c.faults);
    sim::BootServer& third = bootServer(3, {client(3, "PC-03")});

    OnlineCountMap online;
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, MachineSet{L"PC-01", L"PC-02", L"PC-03"}),
              c.result);
    EXPECT_EQ(online, c.online);
    EXPECT_GT(third.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondOfThreeServers,
    ::testing::Values(
        SecondServerCase{"answers", true, kSecondClients, {}, 3, kAll},
        SecondServerCase{"unreachable", false, kSecondClients, {}, 2, kFirstAndThird},
        SecondServerCase{"no online client", true, {}, {}, 2, kFirstAndThird},
        SecondServerCase{"id request status 1", true, kSecondClients, onRequest(0, status1()), 2,
                         kFirstAndThird},
        SecondServerCase{"every request unanswered", true, kSecondClients, closed(), 2,
                         kFirstAndThird},
        SecondServerCase{"id reply malformed", true, kSecondClients, onRequest(0, malformed()), 2,
                         kFirstAndThird},
        SecondServerCase{"info request status 1", true, kSecondClients, onRequest(1, status1()), 2,
                         kFirstAndThird},
        // The connection closed before any byte of the reply: the request
        // goes once more, on a new connection, and is answered there.
        SecondServerCase{"info request unanswered once", true, kSecondClients,
                         onRequest(1, closed()), 3, kAll},
        SecondServerCase{"info reply malformed", true, kSecondClients, onRequest(1, malformed()), 2,
                         kFirstAndThird},
        // What was decoded before the error is used.
        SecondServerCase{"id reply undecodable after its ids", true, kSecondClients,
                         onRequest(0, undecodable()), 3, kAll},
        SecondServerCase{"info reply undecodable after its clients", true, kSecondClients,
                         onRequest(1, undecodable()), 3, kAll},
        SecondServerCase{"info reply without clients", true, {}, {}, 2, kFirstAndThird, {7, 8}},
        // 51 ids, so two info requests: the clients of the first still count.
        SecondServerCase{"second info request status 1", true, kSecondClients,
                         onRequest(2, status1()), 3, kAll, fiftyDeparted()},
        SecondServerCase{
            "info reply with some clients gone", true, kSecondClients, {}, 3, kAll, {7}}),
    [](const ::testing::TestParamInfo<SecondServerCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// Eighteen boot servers that accept and never answer and two whose
// connections never open, between two live ones, one of which is listed
// twice: the dead ones cost one wait in all, not one each (40 s in turn), and
// each live server is asked once and counted once.
TEST_F(OnlineCount, AsksTheBootServersSideBySideEachAddressOnce) {
    exec("insert into tClientGroup values ('PC-01', 'g1'), ('PC-02', 'g2');");
    sim::BootServer& first = bootServer(1, {client(1, "PC-01")});
    std::vector<std::unique_ptr<testsupport::DeafListener>> dead;
    for (int n = 10; n < 30; ++n) {
        dead.push_back(std::make_unique<testsupport::DeafListener>(bootAddress(n),
                                                                   DISKLESS_SERVICE_PORT, n >= 28));
        ASSERT_TRUE(dead.back()->listening()) << bootAddress(n);
        const std::uint32_t ip = qstringToIp(QString::fromStdString(bootAddress(n)));
        exec("insert into tServerIpMng values (" + std::to_string(ip) + ", 1);");
    }
    sim::BootServer& last = bootServer(2, {client(2, "PC-02")});
    const std::uint32_t firstIp = qstringToIp(QString::fromStdString(bootAddress(1)));
    exec("insert into tServerIpMng values (" + std::to_string(firstIp) + ", 1);");

    OnlineCountMap online;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, MachineSet{L"PC-01", L"PC-02"}), 2);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_EQ(online, (OnlineCountMap{{"g1", 1}, {"g2", 1}}));
    EXPECT_LT(took.count(), 10000);
    EXPECT_EQ(first.idRequests().size(), 1u);
    EXPECT_EQ(last.idRequests().size(), 1u);
}

TEST_F(OnlineCount, AFailedServiceQueryEndsTheCountBeforeAnyBootServer) {
    exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60) "
        "insert into tClientGroup select printf('PC-%03d', i), 'g1' from n;");
    sim::BootServer& server = bootServer(1, {client(1, "PC-001")});
    // On a new connection too: once, the query would be sent again.
    sim::Faults serverQueryClosed = closed();
    serverQueryClosed.onlySql = kServersSql;
    const struct {
        const char* what;
        sim::Faults faults;
    } cases[] = {
        {"first client-group page status 1", onRequest(0, status1())},
        {"second client-group page status 1", onRequest(1, status1())},
        {"client-group page malformed", onRequest(0, malformed())},
        {"server query status 1", onRequest(2, status1())},
        {"server query unanswered", serverQueryClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service.setFaults(c.faults);
        OnlineCountMap online{{"stale", 1}};
        EXPECT_EQ(agent->GetOnlineCountPerGroup(online, MachineSet{L"PC-001"}),
                  kOnlineCountWithoutLists);
        EXPECT_TRUE(online.empty());
        EXPECT_EQ(server.requestCount(), 0);
    }
    service.setFaults({});
    OnlineCountMap online;
    EXPECT_EQ(agent->GetOnlineCountPerGroup(online, MachineSet{L"PC-001"}), 1);
    EXPECT_EQ(online, (OnlineCountMap{{"g1", 1}}));
}

}  // namespace
