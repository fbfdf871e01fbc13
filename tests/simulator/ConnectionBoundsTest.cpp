// rigwatch-sim as a child process against clients that hold its
// connections: idle ones, ones that leave their work in line, ones that do
// not read, and more than it has descriptors or threads for. Each bound in
// time is checked as "answered within", with room for a loaded machine.
#include "Loopback.h"
#include "PacketBytes.h"
#include "SimulatorRun.h"
#include "TempDir.h"
#include "simulator/Database.h"
#include "simulator/RawConnection.h"
#include "simulator/TcpServer.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMarginMs = 10000;
const std::u16string kMachineList = u"select machine from tPcBaseInfo limit 50 offset 0;";
const std::u16string kEndless =
    u"with recursive c(x) as (select 1 union all select x + 1 from c) select max(x) from c;";

// Whether one of `connections` gets a reply, or its first bytes, within `ms`.
bool anyAnswered(std::vector<sim::RawConnection>& connections, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto& connection : connections) {
            if (!connection.readSome(50).empty()) {
                return true;
            }
        }
    }
    return false;
}

std::string address(int host) {
    return testsupport::loopbackAddress(63, host);
}

class ConnectionBounds : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Database seed(database_);
        ASSERT_TRUE(seed.exec("insert into tPcBaseInfo values ('PC-01'), ('PC-02');"));
    }
    // Starts the simulator on an address of its own.
    void start(const std::vector<std::string>& limits = {}) {
        static int host = 0;
        sim_ = std::make_unique<simtest::SimulatorRun>(address(++host), database_, limits);
        ASSERT_TRUE(sim_->serving()) << sim_->errors();
    }
    std::string request(std::uint16_t port, const std::u16string& sql) const {
        return wire::sqlRequest(simtest::sqlCommand(port), sql);
    }
    // Whether the machine list is answered, whole and with both machines,
    // within `ms`.
    bool machineListWithin(std::uint16_t port, int ms) const {
        wire::ResultReader reader(
            simtest::ask(sim_->address(), port, request(port, kMachineList), ms));
        return reader.status() == 0 && reader.rows() == 2;
    }
    // Opens a connection to `port` and sends `bytes`; false when it cannot.
    bool open(sim::RawConnection& connection, std::uint16_t port, const std::string& bytes = {}) {
        return connection.connect(sim_->address(), port) &&
               (bytes.empty() || connection.send(bytes));
    }

    testsupport::TempDir dir_;
    const std::string database_ = dir_.file("service.sqlite");
    std::unique_ptr<simtest::SimulatorRun> sim_;
};

// Nothing sent, or a request begun and not finished: closed, on both ports.
TEST_F(ConnectionBounds, AConnectionWithoutAWholeRequestIsClosed) {
    start();
    sim::RawConnection silent[2], partial[2];
    const std::uint16_t ports[] = {13000, 11500};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(open(silent[i], ports[i]));
        ASSERT_TRUE(open(partial[i], ports[i], request(ports[i], kMachineList).substr(0, 45)));
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_TRUE(silent[i].waitClosed(sim::TcpServer::kIdleMs + kMarginMs));
        EXPECT_TRUE(partial[i].waitClosed(sim::TcpServer::kIdleMs + kMarginMs));
    }
    EXPECT_TRUE(machineListWithin(11500, kMarginMs));
}

// A client that asks for 16.6 MB, more than the socket buffers hold, and
// reads none of it is dropped; the console is served meanwhile.
TEST_F(ConnectionBounds, AClientThatDoesNotReadIsDropped) {
    start();
    sim::RawConnection stalled;
    ASSERT_TRUE(open(stalled, 13000,
                     request(13000,
                             u"with recursive c(x) as (select 1 union all select x + 1"
                             u" from c where x < 8300) select printf('%.*c', 1000, 'x')"
                             u" from c;")));
    EXPECT_TRUE(machineListWithin(11500, kMarginMs));
    EXPECT_TRUE(stalled.waitReset(sim::TcpServer::kSendMs + kMarginMs));
    EXPECT_TRUE(machineListWithin(13000, kMarginMs));
}

// Twenty clients each leave an endless statement behind: the console waits
// for none of them.
TEST_F(ConnectionBounds, WorkOfClientsThatHaveGoneIsNotDone) {
    start();
    for (int i = 0; i < 20; ++i) {
        sim::RawConnection gone;
        ASSERT_TRUE(open(gone, 13000, request(13000, kEndless)));
    }
    EXPECT_TRUE(machineListWithin(13000, 2 * sim::kWireStatementMs + kMarginMs));
}

// With 64 descriptors, 80 idle connections fill the table; once they are
// closed, the other port serves again.
TEST_F(ConnectionBounds, AFullDescriptorTableServesAgainOnceItFrees) {
    start({"-n 64"});
    std::vector<sim::RawConnection> idle(80);
    for (auto& connection : idle) {
        ASSERT_TRUE(open(connection, 13000));
    }
    EXPECT_TRUE(machineListWithin(11500, sim::TcpServer::kIdleMs + 2 * kMarginMs));
    EXPECT_TRUE(sim_->running()) << sim_->errors();
}

// Under an address-space limit, connections past the threads it can make
// are closed at once; it lives on and serves once threads are free again.
TEST_F(ConnectionBounds, AThreadThatCannotBeMadeCostsOneConnection) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    start({"-s 8192", "-v 300000"});
    std::vector<sim::RawConnection> idle(300);
    for (auto& connection : idle) {
        ASSERT_TRUE(open(connection, 13000));
    }
    EXPECT_TRUE(idle.back().waitClosed(3000)) << "every connection got a thread";
    EXPECT_TRUE(sim_->running()) << sim_->errors();
    idle.clear();
    // The threads of the closed connections end as the simulator sees them
    // close: a request goes through once one has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMarginMs);
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < deadline) {
        served = machineListWithin(11500, kMarginMs);
    }
    EXPECT_TRUE(served);
    EXPECT_TRUE(sim_->running()) << sim_->errors();
}

// Statements running and in line, an idle client, one that does not read:
// SIGTERM ends it within 2 s.
TEST_F(ConnectionBounds, TerminationEndsItWhateverClientsDo) {
    start();
    sim::RawConnection idle, stalled;
    ASSERT_TRUE(open(idle, 11500));
    ASSERT_TRUE(open(stalled, 11500,
                     request(11500,
                             u"with recursive c(x) as (select 1 union all select x + 1"
                             u" from c where x < 7000) select printf('%.*c', 1000, 'x')"
                             u" from c;")));
    std::vector<sim::RawConnection> busy(5);
    for (auto& connection : busy) {
        ASSERT_TRUE(open(connection, 13000, request(13000, kEndless)));
    }
    // Once the first of them is answered, the next runs and three wait.
    ASSERT_TRUE(anyAnswered(busy, 5 * sim::kWireStatementMs + kMarginMs));
    EXPECT_TRUE(sim_->terminate(2000 + 4000)) << sim_->errors();
}

// Confirms in line while another user's read holds the file, each of which
// would wait 2 s for the lock: SIGTERM ends it within 2 s.
TEST_F(ConnectionBounds, TerminationDoesNotWaitForTheLocksOfConfirmsInLine) {
    {
        sim::Database seed(database_);
        ASSERT_TRUE(seed.exec("insert into tClientChange (name, cpu) values ('PC-01', 'new');"));
    }
    start();
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tClient;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    std::vector<sim::RawConnection> confirms(6);
    for (auto& connection : confirms) {
        ASSERT_TRUE(open(connection, 13000, simtest::confirmRequest({"PC-01"})));
    }
    // Once the first has failed, the next waits and four are in line.
    ASSERT_TRUE(anyAnswered(confirms, 6 * sim::kBusyMs + kMarginMs));
    EXPECT_TRUE(sim_->terminate(2000 + 4000)) << sim_->errors();
    sqlite3_close(reader);
}

}  // namespace
