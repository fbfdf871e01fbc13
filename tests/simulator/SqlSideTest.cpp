#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PacketBytes.h"
#include "simulator/RawConnection.h"
#include "simulator/ServiceSimulator.h"

using namespace wire;

namespace {

constexpr std::uint32_t kSql = 5;
constexpr std::uint32_t kBaseInfoSql = 258;
constexpr std::size_t kMaxReplyBytes = 16u << 20;

const std::u16string kMachines = u"select machine from tPcBaseInfo limit 50 offset 0;";
const std::u16string kClientHardware =
    u"select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,A.resolution,"
    u"A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  left join "
    u"tClientGroup B on A.name=B.name left join tClientTemperature D on B.name=D.name left join "
    u"tGroup C on B.groupid=C.id order by modifytime limit 50 offset 0;";
const std::u16string kGroups =
    u"select id,A.name, count(groupid) from tGroup A left join tClientGroup B on A.id=B.groupid "
    u"group by id order by A.name  limit 50 offset 0;";

class SqlSide : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(agent.connect(service.address(), service.agentPort()));
    }

    // One request on the agent connection, its whole reply.
    std::string ask(const std::string& request) {
        std::string reply;
        EXPECT_TRUE(agent.send(request));
        EXPECT_EQ(agent.readReply(reply), sim::RawConnection::Result::Complete);
        return reply;
    }

    sim::ServiceSimulator service;
    sim::RawConnection agent;
};

TEST_F(SqlSide, AnswersTheMachineListWithTheExpectedBytes) {
    ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('PC-01');"));
    sim::RawConnection baseInfo;
    ASSERT_TRUE(baseInfo.connect(service.address(), service.baseInfoPort()));

    const std::string request = sqlRequest(kBaseInfoSql, kMachines);
    ASSERT_EQ(request.size(), 146u);
    ASSERT_TRUE(baseInfo.send(request));
    std::string reply;
    ASSERT_EQ(baseInfo.readReply(reply), sim::RawConnection::Result::Complete);

    std::string expected = bytes({0x71, 0x7A, 0x76, 0x2E, 64,   0,    0, 0, 0x02, 0x01, 0, 0,
                                  12,   0,    0,    0,    0x01, 0x01, 0, 0, 0,    0,    0, 0});
    expected.append(16, '\0');
    expected +=
        bytes({1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 'P', 0, 'C', 0, '-', 0, '0', 0, '1', 0, 0, 0});
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(service.receivedSql(),
              std::vector<std::string>{"select machine from tPcBaseInfo limit 50 offset 0;"});
    EXPECT_EQ(service.requestCount(), 1);
}

TEST_F(SqlSide, TypesCellsThroughTheJoinsAndSendsNullAsEmptyOrZero) {
    ASSERT_TRUE(service.exec(
        "insert into tGroup values ('7', 'Hall');"
        "insert into tClientGroup values ('PC-01', '7');"
        "insert into tClientTemperature values ('PC-01', 55, 80, -5, 90);"
        "insert into tClient values ('PC-01', 'MB-1', 'CPU-1', '16 GB', 'GPU-1', '1920x1080', "
        "'144', 3000000000, 1000);"
        "insert into tClient (name, cpu, modifytime) values ('PC-02', 'CPU-2', 100);"));

    ResultReader reader(ask(sqlRequest(kSql, kClientHardware)));
    ASSERT_EQ(reader.status(), 0u);
    ASSERT_EQ(reader.rows(), 2);
    ASSERT_EQ(reader.columns(), 15u);
    const std::string types = "tttttttittiiiii";
    ResultReader::Row first, second;
    ASSERT_TRUE(reader.row(types, first));
    ASSERT_TRUE(reader.row(types, second));
    EXPECT_TRUE(reader.atEnd());

    // Ordered by modifytime: PC-02 (100) first; it has no group, temperature,
    // mainboard, resolution or speed: empty texts and zeros.
    EXPECT_EQ(first.texts,
              (std::vector<std::u16string>{u"PC-02", u"", u"", u"", u"CPU-2", u"", u"", u"", u""}));
    EXPECT_EQ(first.integers, (std::vector<std::uint32_t>{100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(second.texts,
              (std::vector<std::u16string>{u"PC-01", u"Hall", u"7", u"MB-1", u"CPU-1", u"16 GB",
                                           u"GPU-1", u"1920x1080", u"144"}));
    EXPECT_EQ(second.integers,
              (std::vector<std::uint32_t>{3000000000u, 1000, 55, 80, 0xFFFFFFFBu, 90}));
}

TEST_F(SqlSide, SendsCountAsAnIntegerColumn) {
    ASSERT_TRUE(
        service.exec("insert into tGroup values ('1', 'B-room'), ('2', 'A-room');"
                     "insert into tClientGroup values ('PC-01', '1'), ('PC-02', '1');"));

    ResultReader reader(ask(sqlRequest(kSql, kGroups)));
    ASSERT_EQ(reader.rows(), 2);
    ASSERT_EQ(reader.columns(), 3u);
    ResultReader::Row a, b;
    ASSERT_TRUE(reader.row("tti", a));
    ASSERT_TRUE(reader.row("tti", b));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(a.texts, (std::vector<std::u16string>{u"2", u"A-room"}));
    EXPECT_EQ(a.integers, std::vector<std::uint32_t>{0});
    EXPECT_EQ(b.texts, (std::vector<std::u16string>{u"1", u"B-room"}));
    EXPECT_EQ(b.integers, std::vector<std::uint32_t>{2});
}

// A column without a declared type takes the type of its first non-NULL
// value; its NULL cells before and after are the empty text or 0, whatever
// the columns around them wait for.
TEST_F(SqlSide, TypesAColumnWithoutADeclaredTypeByItsFirstValue) {
    ResultReader reader(
        ask(sqlRequest(kSql,
                       u"with n(i) as (values (1), (2), (3)) select case when i > 1 then i"
                       u" end, null, case when i = 3 then 'x' end, i, null from n;")));
    ASSERT_EQ(reader.status(), 0u);
    ASSERT_EQ(reader.rows(), 3);
    ASSERT_EQ(reader.columns(), 5u);
    const std::vector<std::uint32_t> first[] = {{0, 1}, {2, 2}, {3, 3}};
    const std::u16string third[] = {u"", u"", u"x"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        ResultReader::Row row;
        ASSERT_TRUE(reader.row("ittit", row));
        EXPECT_EQ(row.integers, first[r]);
        EXPECT_EQ(row.texts, (std::vector<std::u16string>{u"", third[r], u""}));
    }
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(SqlSide, SendsTextAsStoredInUtf16) {
    // 100 units stay 100 (the client must refuse them); a character outside
    // the BMP takes a surrogate pair, in the SQL text and in the cell.
    ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('" + std::string(100, 'L') + "');"));
    ResultReader longReader(ask(sqlRequest(kSql, kMachines)));
    std::u16string text;
    ASSERT_TRUE(longReader.text(text));
    EXPECT_EQ(text, std::u16string(100, u'L'));

    ResultReader wide(ask(sqlRequest(kSql, u"select 'r\U0001F600m';")));
    ASSERT_EQ(wide.rows(), 1);
    ASSERT_TRUE(wide.text(text));
    EXPECT_EQ(text, u"r\U0001F600m");
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(service.receivedSql().back(), "select 'r\xF0\x9F\x98\x80m';");
}

TEST_F(SqlSide, ReadsTheBootServerTableAsIntegers) {
    ASSERT_TRUE(service.exec("insert into tServerIpMng values (33554559, 1), (50331775, 0);"));
    ResultReader reader(ask(sqlRequest(kSql, u"select ip from tServerIpMng where valid=1;")));
    ASSERT_EQ(reader.rows(), 1);
    ASSERT_EQ(reader.columns(), 1u);
    std::uint32_t ip = 0;
    ASSERT_TRUE(reader.integer(ip));
    EXPECT_EQ(ip, 33554559u);  // 127.0.0.2 as inet_addr gives it
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(SqlSide, AnswersFailuresWithANonZeroStatus) {
    struct Case {
        const char* what;
        std::string request;
    };
    std::string brokenCount = header(kSql, 12);
    putU32(brokenCount, 500);  // claims more units than the packet holds
    brokenCount += bytes({'x', 0, 0, 0});
    fixLength(brokenCount);
    const Case cases[] = {
        {"an SQL error", sqlRequest(kSql, u"select nothing from nowhere;")},
        {"the base-information command on the agent port", sqlRequest(kBaseInfoSql, kMachines)},
        {"an unknown command", messageRequest(77, 12, "")},
        {"a counted string past the packet", brokenCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = ask(c.request);
        ASSERT_GE(reply.size(), 40u);
        EXPECT_NE(getU32(reply, 20), 0u);
    }
    // The connection still serves.
    EXPECT_EQ(ResultReader(ask(sqlRequest(kSql, kMachines))).status(), 0u);
}

// The reply is one packet, however far past 65,536 bytes, and a cell keeps
// every unit past 79.
TEST_F(SqlSide, SendsLongResultSetsAndCellsWhole) {
    ASSERT_TRUE(service.exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400)"
        " insert into tPcBaseInfo select printf('%03d', i) || replace(hex(zeroblob(99)), '00',"
        " 'LL') || 'L' from n;"));
    const std::string reply = ask(sqlRequest(kSql, u"select machine from tPcBaseInfo;"));
    EXPECT_GT(reply.size(), 65536u * 2);
    EXPECT_EQ(reply.size(), getU32(reply, 4));
    ResultReader reader(reply);
    ASSERT_EQ(reader.status(), 0u);
    ASSERT_EQ(reader.rows(), 400);
    std::u16string text;
    for (int i = 1; i <= 400; ++i) {
        ASSERT_TRUE(reader.text(text));
        const std::string number = std::to_string(1000 + i).substr(1);
        EXPECT_EQ(text, std::u16string(number.begin(), number.end()) + std::u16string(199, u'L'));
    }
    EXPECT_TRUE(reader.atEnd());
}

// The console reads replies of up to 16 MiB: an answer of that size goes
// whole, one unit more is refused.
TEST_F(SqlSide, AnswersUpToTheLongestReplyTheConsoleReads) {
    // Header 40, counts 8, the cell's count 4 and zero unit 2.
    const std::size_t units = (kMaxReplyBytes - 54) / 2;
    for (const std::size_t n : {units, units + 1}) {
        SCOPED_TRACE(n);
        const std::string sql = "select printf('%.*c', " + std::to_string(n) + ", 'x');";
        const std::string reply = ask(sqlRequest(kSql, std::u16string(sql.begin(), sql.end())));
        ResultReader reader(reply);
        if (n == units) {
            EXPECT_EQ(reply.size(), kMaxReplyBytes);
            EXPECT_EQ(reader.status(), 0u);
            std::u16string text;
            ASSERT_TRUE(reader.text(text));
            EXPECT_EQ(text.size(), n);
        } else {
            EXPECT_NE(reader.status(), 0u);
        }
    }
}

// SQL from the wire only reads the simulator's own tables: each of these is
// answered with a non-zero status before it changes anything, on its own or
// behind a statement that reads.
TEST_F(SqlSide, RefusesEverythingButReadingItsOwnTables) {
    ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('PC-01'), ('PC-02');"));
    // The rows, the schema of both databases and the journal mode.
    const auto state = [this] {
        std::vector<std::vector<std::string>> all, rows;
        for (const char* sql :
             {"select machine from tPcBaseInfo order by machine;",
              "select type, name, sql from sqlite_master order by name;",
              "select type, name from sqlite_temp_master;", "pragma journal_mode;"}) {
            EXPECT_TRUE(service.query(sql, rows));
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    };
    const auto before = state();
    const char* const refused[] = {
        "attach database ':memory:' as p;",
        "detach database temp;",
        "insert into tPcBaseInfo values ('intruder');",
        "insert into tPcBaseInfo values ('intruder') returning machine;",
        "replace into tPcBaseInfo values ('intruder');",
        "update tPcBaseInfo set machine = 'intruder';",
        "delete from tPcBaseInfo;",
        "with n as (select 1) delete from tPcBaseInfo;",
        "create table tStolen (x TEXT);",
        "create temp table tStolen (x TEXT);",
        "create temp view vStolen as select 1;",
        "create index tStolenIndex on tClient (cpu);",
        "create temp trigger tStolen after insert on tClient begin select 1; end;",
        "drop table tPcBaseInfo;",
        "drop index tClientName;",
        "alter table tClient add column stolen TEXT;",
        "vacuum;",
        "analyze;",
        "reindex;",
        "pragma journal_mode = off;",
        "pragma table_info(tClient);",
        "pragma writable_schema = 1;",
        "select * from pragma_table_info('tClient');",
        "select * from pragma_optimize;",
        "select load_extension('/nonexistent/extension');",
        "begin;",
        "savepoint stolen;",
        "select 1; delete from tPcBaseInfo;",
        "select machine from tPcBaseInfo; pragma journal_mode = off;",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const std::string text(sql);
        const std::string reply = ask(sqlRequest(kSql, std::u16string(text.begin(), text.end())));
        ASSERT_GE(reply.size(), 40u);
        EXPECT_NE(getU32(reply, 20), 0u);
        EXPECT_EQ(state(), before);
    }
    // No transaction was left open, and the simulator's own code still writes.
    EXPECT_TRUE(service.exec("begin; insert into tPcBaseInfo values ('PC-03'); commit;"));
    ResultReader reader(ask(sqlRequest(kSql, kMachines)));
    EXPECT_EQ(reader.status(), 0u);
    EXPECT_EQ(reader.rows(), 3);
}

TEST_F(SqlSide, ServesRequestsOneAfterAnotherOnOneConnection) {
    ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('A'), ('B');"));
    const std::string request = sqlRequest(kSql, kMachines);
    const std::string first = ask(request);
    EXPECT_EQ(ask(request), first);
    // Two requests in one write, and one request in two writes.
    ASSERT_TRUE(agent.send(request + request));
    std::string a, b;
    ASSERT_EQ(agent.readReply(a), sim::RawConnection::Result::Complete);
    ASSERT_EQ(agent.readReply(b), sim::RawConnection::Result::Complete);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
    ASSERT_TRUE(agent.send(request.substr(0, 3)));
    EXPECT_EQ(agent.readSome(100), "");
    EXPECT_EQ(ask(request.substr(3)), first);
    EXPECT_EQ(service.requestCount(), 5);
}

TEST(SqlSideAddress, BindsCallerChosenLoopbackAddresses) {
    sim::Options first;
    first.address = "127.0.0.2";
    sim::ServiceSimulator a(first);
    ASSERT_TRUE(a.start());

    sim::Options second = first;
    second.address = "127.0.0.3";
    second.agentPort = a.agentPort();
    second.baseInfoPort = a.baseInfoPort();
    sim::ServiceSimulator b(second);
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(a.exec("insert into tPcBaseInfo values ('on-a');"));

    for (auto* s : {&a, &b}) {
        sim::RawConnection c;
        ASSERT_TRUE(c.connect(s->address(), s->agentPort()));
        ASSERT_TRUE(c.send(sqlRequest(kSql, kMachines)));
        std::string reply;
        ASSERT_EQ(c.readReply(reply), sim::RawConnection::Result::Complete);
        EXPECT_EQ(ResultReader(reply).rows(), s == &a ? 1 : 0);
    }

    sim::ServiceSimulator taken(second);
    EXPECT_FALSE(taken.start());
    sim::Options bad;
    bad.address = "not-an-address";
    sim::ServiceSimulator invalid(bad);
    EXPECT_FALSE(invalid.start());
    EXPECT_FALSE(a.exec("insert into nowhere values (1);"));
}

// ---- faults ----

class Faults : public SqlSide {
protected:
    void SetUp() override {
        SqlSide::SetUp();
        ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('PC-01'), ('PC-02');"));
        request = sqlRequest(kSql, kMachines);
        plain = ask(request);
    }
    // Under `f`, checks the reply to a listing with rows and to one without:
    // each a whole packet of at least one row.
    template <typename Check>
    void forEachListingReply(const sim::Faults& f, Check check) {
        service.setFaults(f);
        for (const auto& sql :
             {kMachines, std::u16string(u"select machine from tPcBaseInfo where 0;")}) {
            const std::string reply = ask(sqlRequest(kSql, sql));
            ASSERT_EQ(reply.size(), getU32(reply, 4));
            ResultReader reader(reply);
            ASSERT_GE(reader.rows(), 1);
            check(reader);
        }
    }
    std::string request;
    std::string plain;  // the reply without faults
};

TEST_F(Faults, StatusKeepsTheBodyWellFormed) {
    sim::Faults f;
    f.status = 7;
    service.setFaults(f);
    const std::string reply = ask(request);
    EXPECT_EQ(getU32(reply, 20), 7u);
    EXPECT_EQ(reply.substr(24), plain.substr(24));
}

TEST_F(Faults, CloseWithoutReplyStillRecordsTheRequest) {
    sim::Faults f;
    f.closeWithoutReply = true;
    service.setFaults(f);
    ASSERT_TRUE(agent.send(sqlRequest(kSql, u"select 1;")));
    EXPECT_TRUE(agent.waitClosed());
    EXPECT_EQ(service.receivedSql().back(), "select 1;");
}

TEST_F(Faults, OversizeLengthSendsThatManyBytes) {
    sim::Faults f;
    f.oversizeLength = true;
    service.setFaults(f);
    const std::string reply = ask(request);
    EXPECT_GT(getU32(reply, 4), 65536u);
    EXPECT_EQ(reply.size(), getU32(reply, 4));
    EXPECT_EQ(reply.substr(8, plain.size() - 8), plain.substr(8));
}

TEST_F(Faults, MalformedBodyContradictsItsCounts) {
    sim::Faults f;
    f.malformedBody = true;
    forEachListingReply(f, [](ResultReader& reader) {
        ResultReader::Row row;
        bool all = true;
        for (int r = 0; r < reader.rows() && all; ++r) {
            all = reader.row("t", row);
        }
        EXPECT_FALSE(all);
    });
}

TEST_F(Faults, LongTextCellHasACountOfEighty) {
    sim::Faults f;
    f.longTextCell = true;
    forEachListingReply(f, [](ResultReader& reader) {
        std::u16string text;
        ASSERT_TRUE(reader.text(text));
        EXPECT_EQ(text.size(), 80u);
    });
}

TEST_F(Faults, DelayHoldsTheReply) {
    sim::Faults f;
    f.delayMs = 300;
    service.setFaults(f);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(request), plain);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(Faults, PiecesArriveApartAndAddUpToTheReply) {
    sim::Faults f;
    f.pieceSize = 24;
    f.pieceGapMs = 150;
    service.setFaults(f);
    ASSERT_TRUE(agent.send(request));
    EXPECT_EQ(agent.readSome(), plain.substr(0, 24));
    std::string rest;
    while (rest.size() < plain.size() - 24) {
        const std::string piece = agent.readSome();
        ASSERT_FALSE(piece.empty());
        EXPECT_LE(piece.size(), 24u);
        rest += piece;
    }
    EXPECT_EQ(rest, plain.substr(24));
}

// A reply trickled for longer than a connection may stay idle or take to
// send is not cut, and the connection serves on.
TEST_F(Faults, PiecesOverMoreThanTheTimeOutsArriveWhole) {
    sim::Faults f;
    f.pieceSize = 1;
    f.pieceGapMs = 300;
    service.setFaults(f);
    const std::string unknown = messageRequest(77, 12, "");
    std::string reply;
    ASSERT_TRUE(agent.send(unknown));
    ASSERT_EQ(agent.readReply(reply, 60000), sim::RawConnection::Result::Complete);
    EXPECT_EQ(reply.size(), 40u);  // 39 gaps: 11.7 s
    service.setFaults({});
    EXPECT_EQ(ask(request), plain);
}

TEST_F(Faults, OnlyRequestCountsEachPortFromSetFaults) {
    sim::Faults f;
    f.status = 5;
    f.onlyRequest = 1;
    service.setFaults(f);
    sim::RawConnection baseInfo;
    ASSERT_TRUE(baseInfo.connect(service.address(), service.baseInfoPort()));
    auto baseInfoStatus = [&] {
        std::string reply;
        EXPECT_TRUE(baseInfo.send(sqlRequest(kBaseInfoSql, kMachines)));
        EXPECT_EQ(baseInfo.readReply(reply), sim::RawConnection::Result::Complete);
        return getU32(reply, 20);
    };
    EXPECT_EQ(getU32(ask(request), 20), 0u);
    EXPECT_EQ(getU32(ask(request), 20), 5u);
    EXPECT_EQ(getU32(ask(request), 20), 0u);
    EXPECT_EQ(baseInfoStatus(), 0u);
    EXPECT_EQ(baseInfoStatus(), 5u);
    service.setFaults(f);
    EXPECT_EQ(getU32(ask(request), 20), 0u);
    EXPECT_EQ(getU32(ask(request), 20), 5u);
    service.setFaults({});
    EXPECT_EQ(ask(request), plain);
}

TEST_F(Faults, OnlySqlPicksTheStatementsThatHoldItAndCountsAmongThem) {
    sim::Faults f;
    f.status = 5;
    f.onlySql = "tPcBaseInfo limit 50 offset 50;";
    f.onlyRequest = 1;
    service.setFaults(f);
    const std::string page2 =
        sqlRequest(kSql, u"select machine from tPcBaseInfo limit 50 offset 50;");
    const auto status = [&](const std::string& sent) { return getU32(ask(sent), 20); };
    EXPECT_EQ(status(page2), 0u);
    EXPECT_EQ(status(request), 0u);
    EXPECT_EQ(status(request), 0u);
    EXPECT_EQ(status(page2), 5u);
    EXPECT_EQ(status(page2), 0u);
    // The text is looked for in the statement, not in the rows of the reply.
    f.onlySql = "PC-01";
    f.onlyRequest = -1;
    service.setFaults(f);
    EXPECT_EQ(status(request), 0u);
    EXPECT_EQ(status(sqlRequest(kSql, u"select machine from tPcBaseInfo where machine='PC-01';")),
              5u);
}

TEST_F(Faults, StopDoesNotWaitForADelayedReply) {
    sim::Faults f;
    f.delayMs = 60000;
    service.setFaults(f);
    ASSERT_TRUE(agent.send(request));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (service.requestCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    service.stop();
    EXPECT_TRUE(agent.waitClosed());
}

}  // namespace
