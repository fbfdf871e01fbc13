#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PacketBytes.h"
#include "simulator/Demo.h"
#include "simulator/RawConnection.h"
#include "simulator/ServiceSimulator.h"
#include "simulator/TcpServer.h"
#include "source/include/ndiskless/ndiskless.pb.h"

using namespace wire;

namespace {

namespace nd = vzq_msg::ndiskless::com;

constexpr std::uint32_t kPasswordCheck = 0x04000009;
constexpr std::uint32_t kPasswordCheckArg = 0x0008000C;
constexpr std::uint32_t kConfirm = 0x03000014;
constexpr std::uint32_t kOnlineIds = 54;
constexpr std::uint32_t kOnlineInfo = 55;

// A length-delimited protobuf field of a short string.
std::string stringField(int number, const std::string& text) {
    std::string out;
    out.push_back(static_cast<char>(number << 3 | 2));
    std::size_t n = text.size();
    do {
        out.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    return out + text;
}

std::string passwordRequest(const std::string& type, const std::string& password) {
    return messageRequest(kPasswordCheck, kPasswordCheckArg,
                          stringField(1, type) + stringField(2, password));
}

std::string confirmRequest(const std::vector<std::string>& names) {
    std::string body;
    for (const auto& n : names) {
        body += stringField(1, n);
    }
    return messageRequest(kConfirm, 1, body);
}

std::string roundTrip(sim::RawConnection& c, const std::string& request) {
    std::string reply;
    EXPECT_TRUE(c.send(request));
    EXPECT_EQ(c.readReply(reply), sim::RawConnection::Result::Complete);
    return reply;
}

class Service : public ::testing::Test {
protected:
    Service() : service(options()) {}
    static sim::Options options() {
        sim::Options o;
        o.password = "s3cret";
        return o;
    }
    void SetUp() override {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(agent.connect(service.address(), service.agentPort()));
    }
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        EXPECT_TRUE(service.query(sql, out)) << sql;
        return out;
    }

    sim::ServiceSimulator service;
    sim::RawConnection agent;
};

TEST_F(Service, ChecksThePasswordAndItsType) {
    // Accepted: status 0, size 2, success = true.
    std::string accepted = header(kPasswordCheck, kPasswordCheckArg);
    putU32(accepted, 2);
    accepted += bytes({0x08, 0x01});
    fixLength(accepted);
    ASSERT_EQ(accepted.size(), 46u);
    // Refused: success = false encodes to nothing, so the reply is 44 bytes.
    std::string refused = header(kPasswordCheck, kPasswordCheckArg);
    putU32(refused, 0);
    fixLength(refused);

    struct Case {
        const char* what;
        std::string request;
        const std::string& reply;
    };
    const Case cases[] = {
        {"right password", passwordRequest("iqudgbplecielimx", "s3cret"), accepted},
        {"wrong password", passwordRequest("iqudgbplecielimx", "s3creT"), refused},
        {"wrong password type", passwordRequest("plain", "s3cret"), refused},
        {"empty request", messageRequest(kPasswordCheck, kPasswordCheckArg, ""), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(roundTrip(agent, c.request), c.reply);
    }
}

TEST_F(Service, RefusesMessagesItCannotRead) {
    std::string oversized = header(kPasswordCheck, kPasswordCheckArg);
    putU32(oversized, 10);  // claims more than follows
    oversized += "ab";
    fixLength(oversized);
    const std::string garbage = messageRequest(kConfirm, 1, bytes({0x0A, 0x7F, 'x'}));
    for (const auto& request : {oversized, garbage}) {
        const std::string reply = roundTrip(agent, request);
        EXPECT_NE(getU32(reply, 20), 0u);
    }
    // Message commands belong to the agent port only.
    sim::RawConnection baseInfo;
    ASSERT_TRUE(baseInfo.connect(service.address(), service.baseInfoPort()));
    EXPECT_NE(getU32(roundTrip(baseInfo, passwordRequest("iqudgbplecielimx", "s3cret")), 20), 0u);
    EXPECT_TRUE(service.confirmedNames().empty());
}

TEST_F(Service, ConfirmAcceptsTheNewestChangeOfEachNamedMachine) {
    ASSERT_TRUE(service.exec(
        "insert into tClient values ('PC-01', 'MB-old', 'CPU-old', '8 GB', 'GPU-old', "
        "'1920x1080', '60', 50, 1000);"
        "insert into tClientChange values ('PC-01', 'MB-a', 'CPU-a', '16 GB', 'GPU-a', 100),"
        " ('PC-01', 'MB-b', 'CPU-b', '32 GB', 'GPU-b', 150),"
        " ('PC-01', 'MB-c', 'CPU-c', '64 GB', 'GPU-c', 150),"
        " ('PC-01', 'MB-d', 'CPU-d', '2 GB', 'GPU-d', 120),"
        " ('PC-02', 'MB-2', 'CPU-2', '4 GB', 'GPU-2', 300),"
        " ('pc-04', 'MB-4', 'CPU-4', '4 GB', 'GPU-4', 300),"
        " ('O''Neil', 'MB-5', 'CPU-5', '4 GB', 'GPU-5', 400),"
        " ('Q\"6\\', 'MB-6', 'CPU-6', '4 GB', 'GPU-6', 500),"
        " ('T\t7', 'MB-7', 'CPU-7', '4 GB', 'GPU-7', 600),"
        " ('PC-03', 'MB-3', 'CPU-3', '12 GB', 'GPU-3', 200);"));

    const std::vector<std::string> names = {"PC-01",  "PC-03", "PC-04",  "O'Neil",
                                            "Q\"6\\", "T\t7",  "nobody", "PC-03"};
    const std::string reply = roundTrip(agent, confirmRequest(names));
    EXPECT_EQ(getU32(reply, 20), 0u);
    EXPECT_EQ(service.confirmedNames(), std::vector<std::vector<std::string>>{names});

    // PC-01 takes the later of its two newest rows and keeps what change rows
    // do not carry; PC-03 (named twice) and the names with a quote, a
    // backslash or a tab get one row each; PC-02 (not named) and pc-04 (named
    // in another case) keep their changes.
    EXPECT_EQ(rows("select name, mainboard, cpu, memory, display, resolution, refresh, modifytime,"
                   " netspeed from tClient order by name;"),
              (std::vector<std::vector<std::string>>{
                  {"O'Neil", "MB-5", "CPU-5", "4 GB", "GPU-5", "", "", "400", "0"},
                  {"PC-01", "MB-c", "CPU-c", "64 GB", "GPU-c", "1920x1080", "60", "150", "1000"},
                  {"PC-03", "MB-3", "CPU-3", "12 GB", "GPU-3", "", "", "200", "0"},
                  {"Q\"6\\", "MB-6", "CPU-6", "4 GB", "GPU-6", "", "", "500", "0"},
                  {"T\t7", "MB-7", "CPU-7", "4 GB", "GPU-7", "", "", "600", "0"},
              }));
    EXPECT_EQ(rows("select name from tClientChange order by name;"),
              (std::vector<std::vector<std::string>>{{"PC-02"}, {"pc-04"}}));
}

TEST_F(Service, ConfirmRecordsEveryRequestWithoutAlwaysCarryingItOut) {
    ASSERT_TRUE(service.exec(
        "insert into tClientChange values ('PC-01', 'MB', 'CPU', 'RAM', 'GPU', 100);"));
    // An empty confirmation is 44 bytes and succeeds.
    const std::string empty = confirmRequest({});
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(getU32(roundTrip(agent, empty), 20), 0u);

    // 2,500 names of 24 characters fill 65,044 bytes and arrive whole.
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) {
        std::string name = "M" + std::to_string(100000 + i);
        many.push_back(name + std::string(24 - name.size(), 'x'));
    }
    const std::string big = confirmRequest(many);
    ASSERT_EQ(big.size(), 65044u);
    EXPECT_EQ(getU32(roundTrip(agent, big), 20), 0u);

    sim::Faults close;
    close.closeWithoutReply = true;
    service.setFaults(close);
    ASSERT_TRUE(agent.send(confirmRequest({"PC-01"})));
    EXPECT_TRUE(agent.waitClosed());

    const auto confirmed = service.confirmedNames();
    ASSERT_EQ(confirmed.size(), 3u);
    EXPECT_TRUE(confirmed[0].empty());
    EXPECT_EQ(confirmed[1], many);
    EXPECT_EQ(confirmed[2], std::vector<std::string>{"PC-01"});
    EXPECT_EQ(rows("select count(*) from tClientChange;"),
              std::vector<std::vector<std::string>>{{"1"}});
}

// ---- boot server ----

std::string idRequest(const std::string& version, const std::string& sign) {
    return messageRequest(kOnlineIds, 12, stringField(1, version) + stringField(2, sign));
}

std::string infoRequest(const std::vector<std::uint64_t>& ids) {
    nd::tuvo_getonlineclientinfo_req request;
    for (auto id : ids) {
        request.add_vids(id);
    }
    return messageRequest(kOnlineInfo, 12, request.SerializeAsString());
}

template <typename Message>
Message decodeReply(const std::string& reply) {
    EXPECT_EQ(getU32(reply, 20), 0u);
    const std::uint32_t size = getU32(reply, 40);
    EXPECT_EQ(44u + size, reply.size());
    Message m;
    EXPECT_TRUE(m.ParseFromString(reply.substr(44, size)));
    return m;
}

class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        sim::BootServerOptions o;
        o.port = 0;
        for (std::uint64_t i = 0; i < 120; ++i) {
            sim::OnlineClient c;
            c.id = i == 7 ? (std::uint64_t{1} << 40) + 7 : 500 + i;
            c.name = "PC-" + std::to_string(i);
            c.ip = 0x0100007F;
            c.type = i == 3 ? 7 : 1;
            c.mac = "02-00-00-00-00-01";
            o.clients.push_back(c);
        }
        server = std::make_unique<sim::BootServer>(o);
        ASSERT_TRUE(server->start());
        ASSERT_TRUE(connection.connect(server->address(), server->port()));
    }
    std::unique_ptr<sim::BootServer> server;
    sim::RawConnection connection;
};

TEST_F(Boot, AnswersIdsThenInfoForTheRequestedIds) {
    const auto ids = decodeReply<nd::tuvo_getonlineclientids_ack>(
        roundTrip(connection, idRequest("01971", "10240")));
    ASSERT_EQ(ids.vids_size(), 120);
    EXPECT_EQ(ids.vids(0), 500u);
    EXPECT_EQ(ids.vids(7), (std::uint64_t{1} << 40) + 7);
    EXPECT_EQ(ids.protocol_ver(), "01971");

    const std::vector<std::uint64_t> asked = {ids.vids(7), 999999, ids.vids(3), ids.vids(0)};
    const auto info =
        decodeReply<nd::tuvo_getonlineclientinfo_ack>(roundTrip(connection, infoRequest(asked)));
    ASSERT_EQ(info.vinfos_size(), 3);  // the unknown id has no row
    EXPECT_EQ(info.vinfos(0).name(), "PC-7");
    EXPECT_EQ(info.vinfos(0).id(), (std::uint64_t{1} << 40) + 7);
    EXPECT_EQ(info.vinfos(1).name(), "PC-3");
    EXPECT_EQ(static_cast<int>(info.vinfos(1).type()), 7);
    EXPECT_EQ(info.vinfos(2).name(), "PC-0");
    EXPECT_EQ(info.vinfos(2).ip(), 0x0100007Fu);
    EXPECT_EQ(info.vinfos(2).mac(), "02-00-00-00-00-01");

    EXPECT_EQ(decodeReply<nd::tuvo_getonlineclientinfo_ack>(
                  roundTrip(connection, infoRequest({123456789})))
                  .vinfos_size(),
              0);
    ASSERT_EQ(server->idRequests().size(), 1u);
    EXPECT_EQ(server->idRequests()[0].protocolVer, "01971");
    EXPECT_EQ(server->idRequests()[0].netbarSign, "10240");
    EXPECT_EQ(server->infoRequests(),
              (std::vector<std::vector<std::uint64_t>>{asked, {123456789}}));
    EXPECT_EQ(server->requestCount(), 3);

    server->setClients({});
    EXPECT_EQ(decodeReply<nd::tuvo_getonlineclientids_ack>(
                  roundTrip(connection, idRequest("01971", "10240")))
                  .vids_size(),
              0);
}

TEST_F(Boot, InjectsFaultsAndRefusesOtherCommands) {
    sim::Faults f;
    f.status = 1;
    f.onlyRequest = 1;
    server->setFaults(f);
    EXPECT_EQ(getU32(roundTrip(connection, infoRequest({500})), 20), 0u);
    EXPECT_EQ(getU32(roundTrip(connection, infoRequest({500})), 20), 1u);

    sim::Faults malformed;
    malformed.malformedBody = true;
    server->setFaults(malformed);
    const std::string reply = roundTrip(connection, infoRequest({500}));
    EXPECT_EQ(reply.size(), getU32(reply, 4));
    EXPECT_GT(44u + getU32(reply, 40), reply.size());

    // A stray byte after the fields: framed well, the decoder fails at its end.
    sim::Faults tail;
    tail.undecodableTail = true;
    server->setFaults(tail);
    const std::string cut = roundTrip(connection, infoRequest({500, 501}));
    ASSERT_EQ(cut.size(), getU32(cut, 4));
    ASSERT_EQ(44u + getU32(cut, 40), cut.size());
    EXPECT_EQ(cut.back(), '\xFF');
    nd::tuvo_getonlineclientinfo_ack partial;
    EXPECT_FALSE(partial.ParseFromString(cut.substr(44)));
    nd::tuvo_getonlineclientinfo_ack whole;
    EXPECT_TRUE(whole.ParseFromString(cut.substr(44, cut.size() - 45)));
    EXPECT_EQ(whole.vinfos_size(), 2);

    server->setFaults({});
    EXPECT_NE(getU32(roundTrip(connection, sqlRequest(5, u"select 1;")), 20), 0u);
    EXPECT_NE(getU32(roundTrip(connection, messageRequest(kOnlineIds, 12, bytes({0x0A}))), 20), 0u);
}

// Its connections share the process's descriptors with the service's: one
// that sends no whole request, from its start or after a reply, is closed.
TEST_F(Boot, ClosesAConnectionThatSendsNoWholeRequest) {
    sim::RawConnection silent;
    ASSERT_TRUE(silent.connect(server->address(), server->port()));
    EXPECT_EQ(getU32(roundTrip(connection, infoRequest({500})), 20), 0u);
    EXPECT_TRUE(silent.waitClosed(sim::TcpServer::kIdleMs + 10000));
    EXPECT_TRUE(connection.waitClosed(sim::TcpServer::kIdleMs + 10000));
}

TEST(BootServerAddress, ListensOnTheDiskslessPortByDefault) {
    sim::BootServerOptions o;
    // The second octet from the process id: two runs at once use two addresses.
    o.address = "127." + std::to_string(2 + getpid() % 250) + ".0.211";
    sim::BootServer a(o);
    ASSERT_TRUE(a.start());
    EXPECT_EQ(a.port(), 11501);
    sim::BootServer taken(o);
    EXPECT_FALSE(taken.start());
}

// ---- demo ----

TEST(Demo, FillsADatabaseTheConsoleCanShow) {
    sim::ServiceSimulator service;
    ASSERT_TRUE(service.exec(sim::demoSql(1700000000)));
    auto rows = [&](const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        EXPECT_TRUE(service.query(sql, out)) << sql;
        return out;
    };
    EXPECT_EQ(rows("select count(*) from tPcBaseInfo;")[0][0], "41");
    EXPECT_EQ(rows("select count(*) from tGroup;")[0][0], "5");
    // Machines with a pending change that differs from the accepted hardware.
    EXPECT_EQ(rows("select count(distinct C.name) from tClientChange C join tClient A on"
                   " A.name = C.name where A.cpu <> C.cpu or A.mainboard <> C.mainboard or"
                   " A.memory <> C.memory or A.display <> C.display;")[0][0],
              "5");
    EXPECT_EQ(rows("select count(*) from tPcBaseInfo where machine not in"
                   " (select name from tClient);")[0][0],
              "3");
    // Every text fits the console's 79-unit cells.
    EXPECT_EQ(rows("select count(*) from tClient where max(length(name), length(mainboard),"
                   " length(cpu), length(memory), length(display)) > 79;")[0][0],
              "0");
    // The boot servers: 127.0.0.2 and 127.0.0.3 valid, one more not.
    EXPECT_EQ(rows("select ip from tServerIpMng where valid=1;"),
              (std::vector<std::vector<std::string>>{{"33554559"}, {"50331775"}}));

    const auto servers = sim::demoBootServers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].address, "127.0.0.2");
    EXPECT_EQ(servers[1].address, "127.0.0.3");
    int known = 0;
    for (const auto& s : servers) {
        EXPECT_EQ(s.port, 11501);
        for (const auto& c : s.clients) {
            known += rows("select count(*) from tPcBaseInfo where machine = '" + c.name +
                          "';")[0][0] == "1";
        }
    }
    EXPECT_EQ(known, 29);
}

}  // namespace
