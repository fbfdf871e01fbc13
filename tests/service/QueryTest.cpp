/*
 * Exercises NServiceInterface's paged SQL queries against two kinds of peer. One is a
 * sim::ServiceSimulator holding real tables, reached through the Queries fixture's agent and
 * base-info clients. The other is a TestServer whose handler returns hand-built wire::ResultSet
 * packets. Simulator tests seed tables with exec or insertSeries, then check the filled maps and,
 * through receivedSql, the exact statements and offsets sent, which page and pages build from the
 * k*Sql templates. TestServer tests script broken or hostile replies to pin down how each query
 * fails, which rows it keeps and how many requests it sends; fault tests reset the simulator with
 * an empty setFaults before checking recovery.
 */
#include "PacketBytes.h"
#include "TestServer.h"
#include "service/NServiceInterface.h"
#include "service/PageGuard.h"
#include "simulator/ServiceSimulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// SQL request bytes built by hand.
std::string sqlRequest(std::uint32_t command, const std::string& ascii) {
    // Body layout: a 32-bit count of characters, then each character as two bytes (the character,
    // then a zero byte), then two zero bytes. For "ab" that is 4 + 4 + 2 = 10 bytes. Each char
    // gets exactly one zero byte, so only ASCII text maps one char to one unit.
    std::string body;
    wire::putU32(body, static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) {
        body.push_back(c);
        body.push_back('\0');
    }
    body.append(2, '\0');
    return wire::packet(body, 0, -1, command);
}

// Fills the statement's two %d slots in order: the first with the page size 50, the second with
// the offset. For kMachinesSql and offset 100 the tail becomes "limit 50 offset 100;". A statement
// without two %d makes find return npos and replace throw std::out_of_range.
std::string page(const std::string& statement, int offset) {
    std::string s = statement;
    s.replace(s.find("%d"), 2, "50");
    s.replace(s.find("%d"), 2, std::to_string(offset));
    return s;
}

// These templates are compared character for character with what the client sends, so spacing such
// as the double space before "limit" in some of them is part of the expected text.
const std::string kMachinesSql = "select machine from tPcBaseInfo limit %d offset %d;";
const std::string kNamesSql = "select name from tClientGroup order by name limit %d offset %d;";
const std::string kClientGroupsSql =
    "select A.name, A.groupid, B.name from tClientGroup A left join tGroup B on B.id=A.groupid "
    "order by A.name  limit %d offset %d;";
const std::string kHardwareSql =
    "select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,A.resolution,"
    "A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  left join "
    "tClientGroup B on A.name=B.name left join tClientTemperature D on B.name=D.name left join "
    "tGroup C on B.groupid=C.id order by modifytime limit %d offset %d;";
const std::string kChangesSql =
    "select name,mainboard,cpu,memory,display,modifytime from tClientChange order by modifytime "
    "limit %d offset %d;";
const std::string kGroupsSql =
    "select id,A.name, count(groupid) from tGroup A left join tClientGroup B on A.id=B.groupid "
    "group by id order by A.name  limit %d offset %d;";
const std::string kUnlistedSql =
    "select name,groupid from tClientGroup order by name limit %d offset %d;";

// Starts a fresh simulated service for each test and connects one client to its agent port and one
// to its base-info port. Machine lists are read through baseInfo, every other query through agent.
class Queries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        agent = std::make_unique<NServiceInterface>(TestServer::loopback(), service.agentPort());
        baseInfo =
            std::make_unique<NServiceInterface>(TestServer::loopback(), service.baseInfoPort());
    }

    // A failing seed statement fails the test fatally and prints the statement.
    void exec(const std::string& sql) { ASSERT_TRUE(service.exec(sql)) << sql; }

    // Inserts `count` rows made by `select` (an expression of i, 1-based).
    void insertSeries(const std::string& table, int count, const std::string& select) {
        // The recursive CTE yields i = 1..count, one row per i, so a count of 3 inserts three rows
        // built from i = 1, 2, 3. The base row "select 1" is always produced, so a count of 0
        // would still insert one row; callers that want an empty table skip the call.
        exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
             std::to_string(count) + ") insert into " + table + " select " + select + " from n;");
    }

    // The expected statement list for a paged query: one page text per offset, in the order the
    // requests should arrive.
    std::vector<std::string> pages(const std::string& statement, std::vector<int> offsets) {
        std::vector<std::string> out;
        for (int o : offsets) {
            out.push_back(page(statement, o));
        }
        return out;
    }

    sim::ServiceSimulator service;
    std::unique_ptr<NServiceInterface> agent;
    std::unique_ptr<NServiceInterface> baseInfo;
};

// Builds the set of known machine names that the hardware, change and group queries filter
// against.
MachineSet machines(std::initializer_list<const wchar_t*> names) {
    MachineSet set;
    for (const wchar_t* n : names) {
        set.insert(n);
    }
    return set;
}

// The reply has zero rows, so one request is the whole query. The statement has 50 ASCII
// characters, so its body is 4 + 100 + 2 = 106 bytes, and the expected 146 leaves 40 bytes of
// framing around it.
TEST(QueryRequest, FirstMachinePageGoesOutByteExact) {
    TestServer server(
        [](const std::string&, int) { return TestServer::Reply{wire::ResultSet(0, 1).packet()}; });
    NServiceInterface client(TestServer::loopback(), server.port());
    MachineSet out;
    ASSERT_TRUE(client.GetMachines(out));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], sqlRequest(CMD_BASEINFO_SQL_QUERY, page(kMachinesSql, 0)));
    EXPECT_EQ(requests[0].size(), 146u);
}

// accepted counts the connections the server took. IsReachable's connection carries both
// GetMachines calls, so the count stays at 1. A port with no listener makes IsReachable false.
TEST(QueryRequest, ReachabilityOpensOneConnectionThatTheNextQueryReuses) {
    TestServer server(
        [](const std::string&, int) { return TestServer::Reply{wire::ResultSet(0, 1).packet()}; });
    NServiceInterface client(TestServer::loopback(), server.port());
    ASSERT_TRUE(client.IsReachable());
    MachineSet out;
    ASSERT_TRUE(client.GetMachines(out));
    ASSERT_TRUE(client.GetMachines(out));
    EXPECT_EQ(server.accepted(), 1);

    NServiceInterface nobody(TestServer::loopback(), unusedPort());
    EXPECT_FALSE(nobody.IsReachable());
}

// The machine statement selects one column. A reply declaring two makes GetMachines fail and leave
// its output empty, even though the row holds a name.
TEST(QueryRequest, WrongColumnCountFailsThePage) {
    TestServer server([](const std::string&, int) {
        return TestServer::Reply{wire::ResultSet(1, 2).text(u"PC-01").text(u"x").packet()};
    });
    NServiceInterface client(TestServer::loopback(), server.port());
    MachineSet out;
    EXPECT_FALSE(client.GetMachines(out));
    EXPECT_TRUE(out.empty());
}

// Each query runs once against empty tables, so each sends only its first page. The expected order
// shows GetGroups sending the unlisted-count statement before its own. kUnlistedSql therefore
// appears twice: once for GetGroups and once for CountUnlistedPerGroup. GetGroupedClientNames
// returns the number of names, 0 here.
TEST_F(Queries, SendsEachStatementAsWritten) {
    MachineSet m;
    GroupedClientNameSet names;
    ClientGroupMap clientGroups;
    HardwareMap hardware;
    GroupMap groups;
    UnlistedCountMap unlisted;
    ASSERT_TRUE(baseInfo->GetMachines(m));
    ASSERT_EQ(agent->GetGroupedClientNames(names), 0);
    ASSERT_TRUE(agent->GetClientGroups(clientGroups));
    ASSERT_TRUE(agent->GetClientHardware(hardware, m));
    ASSERT_TRUE(agent->GetHardwareChanges(hardware, m));
    ASSERT_TRUE(agent->GetGroups(groups, m));
    ASSERT_TRUE(agent->CountUnlistedPerGroup(m, unlisted));
    EXPECT_EQ(service.receivedSql(),
              (std::vector<std::string>{page(kMachinesSql, 0), page(kNamesSql, 0),
                                        page(kClientGroupsSql, 0), page(kHardwareSql, 0),
                                        page(kChangesSql, 0), page(kUnlistedSql, 0),
                                        page(kGroupsSql, 0), page(kUnlistedSql, 0)}));
}

// rows is how many machines to seed; offsets lists the page offsets the client should request, in
// order.
struct PagingCase {
    int rows;
    std::vector<int> offsets;
};

class QueryPaging : public Queries, public ::testing::WithParamInterface<PagingCase> {};

// A page shorter than 50 rows ends the query. 120 rows give pages of 50, 50 and 20 at offsets 0,
// 50 and 100. 100 rows give 50, 50 and an empty third page, since a full page cannot show that it
// was the last. An empty table gives one empty page.
TEST_P(QueryPaging, AsksPageAfterPageUntilOneIsShort) {
    const PagingCase& c = GetParam();
    // insertSeries would add one row even for a count of 0, so the empty case skips it.
    if (c.rows > 0) {
        insertSeries("tPcBaseInfo", c.rows, "printf('PC-%03d', i)");
    }
    // A name that is not in the table shows that the output is cleared before it is filled.
    MachineSet out{L"stale"};
    ASSERT_TRUE(baseInfo->GetMachines(out));
    EXPECT_EQ(out.size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(out.count(L"stale"), 0u);
    EXPECT_EQ(service.receivedSql(), pages(kMachinesSql, c.offsets));
}

INSTANTIATE_TEST_SUITE_P(Tables, QueryPaging,
                         ::testing::Values(PagingCase{120, {0, 50, 100}},
                                           PagingCase{100, {0, 50, 100}}, PagingCase{0, {0}}));

TEST_F(Queries, MachineNamesAreExactAndStoredOnce) {
    exec(
        "insert into tPcBaseInfo values ('PC-01'), ('pc-01'), ('PC-01'), ('\xC3\x84x'), "
        "('\xC3\xA4x');");
    MachineSet out;
    ASSERT_TRUE(baseInfo->GetMachines(out));
    EXPECT_EQ(out, machines({L"PC-01", L"pc-01", L"\u00C4x", L"\u00E4x"}));
}

TEST_F(Queries, GroupedClientNamesFoldAsciiCaseAndCountEachNameOnce) {
    exec("insert into tClientGroup values ('PC-01', '1'), ('pc-01', '2'), ('PC-02', '1');");
    GroupedClientNameSet out{"stale"};
    // 'pc-01' matches 'PC-01' when ASCII case is ignored, so only one of them is kept and the
    // count is 2. The expectation shows the 'PC-01' spelling is the one kept, and the 'stale'
    // entry is cleared.
    EXPECT_EQ(agent->GetGroupedClientNames(out), 2);
    EXPECT_EQ(out, (GroupedClientNameSet{"PC-01", "PC-02"}));
}

// The statement orders only by name, so which of the two 'PC-01' rows arrives first is not fixed,
// and either group is accepted. 'pc-01' is a key of its own. Group '9' has no tGroup row, so the
// left join gives no name. The statement selects no count, and every entry reads 0.
TEST_F(Queries, ClientGroupsKeepTheFirstRowOfEachExactName) {
    exec(
        "insert into tGroup values ('1', 'Hall'), ('2', 'VIP');"
        "insert into tClientGroup values ('PC-01', '1'), ('PC-01', '2'), ('pc-01', '2'), "
        "('PC-09', '9');");
    ClientGroupMap out;
    ASSERT_TRUE(agent->GetClientGroups(out));
    ASSERT_EQ(out.size(), 3u);
    const GroupInfo& first = out.at(L"PC-01");
    EXPECT_TRUE((first.id == "1" && first.name == "Hall") ||
                (first.id == "2" && first.name == "VIP"));
    EXPECT_EQ(out.at(L"pc-01").name, "VIP");
    EXPECT_EQ(out.at(L"PC-09").id, "9");
    EXPECT_EQ(out.at(L"PC-09").name, "");  // no such group
    for (const auto& entry : out) {
        EXPECT_EQ(entry.second.count, 0);
    }
}

// Group ids and names are the cells' whole texts, whatever their length.
TEST(ClientGroupTexts, AreTheWholeTextsOfTheirCells) {
    // Each case pairs the UTF-16 units the server sends with the wide text expected after
    // decoding. A lone surrogate is expected to come out as U+FFFD. The 79-unit and 300-unit cases
    // check that long texts are not cut.
    struct Case {
        const char* what;
        std::u16string units;
        std::wstring decoded;
    };
    const std::vector<Case> cases = {
        {"ASCII", u"Hall 7", L"Hall 7"},
        {"empty", u"", L""},
        {"outside ASCII", u"\u5927\u5385", L"\u5927\u5385"},
        {"a pair of surrogates", u"A\U0001F600", L"A\U0001F600"},
        {"a lone surrogate", u"x\xD800y", L"x\uFFFDy"},
        {"79 units", std::u16string(79, u'\u00E9'), std::wstring(79, L'\u00E9')},
        {"300 units", std::u16string(300, u'\u5385'), std::wstring(300, L'\u5385')},
    };
    // One row per case, with three columns: a client name 'PC-A', 'PC-B', ... as the key, then the
    // case's units as both the group id and the group name.
    wire::ResultSet rows(static_cast<std::int32_t>(cases.size()), 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        rows.text(u"PC-" + std::u16string(1, char16_t(u'A' + i)))
            .text(cases[i].units)
            .text(cases[i].units);
    }
    // Every request gets the same reply. It holds 7 rows, fewer than 50, so the query ends after
    // one page.
    TestServer server([&](const std::string&, int) { return TestServer::Reply{rows.packet()}; });
    NServiceInterface client(TestServer::loopback(), server.port());
    ClientGroupMap out;
    ASSERT_TRUE(client.GetClientGroups(out));
    ASSERT_EQ(out.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const GroupInfo& group = out.at(L"PC-" + std::wstring(1, wchar_t(L'A' + i)));
        // Group ids and names are QStrings, so the expected text is converted the same way.
        const QString expected = QString::fromStdWString(cases[i].decoded);
        EXPECT_EQ(group.id, expected);
        EXPECT_EQ(group.name, expected);
        // An empty text must also come back with the same null-ness that QString::fromStdWString
        // gives the expected string.
        EXPECT_EQ(group.name.isNull(), expected.isNull());
    }
}

// tClient is the left side of every join, so PC-02, which has group and temperature rows but no
// tClient row, gets no record. Only PC-01 and PC-03 remain.
TEST_F(Queries, ClientHardwareFillsEveryColumnForKnownMachinesOnly) {
    exec(
        "insert into tGroup values ('7', 'Hall');"
        "insert into tClientGroup values ('PC-01', '7'), ('PC-02', '7');"
        "insert into tClientTemperature values ('PC-01', 55, 80, -5, 90);"
        "insert into tClient values ('PC-01', 'MB-1', 'CPU-1', '16 GB', 'GPU-1', '1920x1080', "
        "'144', 3000000000, 4000000000);"
        "insert into tClient (name, cpu, modifytime) values ('PC-03', 'CPU-3', 50);"
        "insert into tClient (name, cpu, modifytime) values ('pc-02', 'CPU-2', 60);");
    HardwareMap out;
    ASSERT_TRUE(agent->GetClientHardware(out, machines({L"PC-01", L"PC-02", L"PC-03"})));
    ASSERT_EQ(out.size(), 2u);  // pc-02 differs from PC-02 in case and is dropped

    const HardwareInfo& h = out.at(L"PC-01");
    EXPECT_EQ(h.name, L"PC-01");
    EXPECT_EQ(h.groupName, L"Hall");
    EXPECT_EQ(h.groupId, L"7");
    EXPECT_EQ(h.mainboard, L"MB-1");
    EXPECT_EQ(h.cpu, L"CPU-1");
    EXPECT_EQ(h.memory, L"16 GB");
    EXPECT_EQ(h.display, L"GPU-1");
    // 3000000000 and 4000000000 exceed the signed 32-bit range, so modifytime and netspeed must be
    // read as unsigned 32-bit values.
    EXPECT_EQ(h.modifyTime, 3000000000u);
    EXPECT_EQ(h.resolution, L"1920x1080");
    EXPECT_EQ(h.refreshRate, L"144");
    EXPECT_EQ(h.netSpeed, 4000000000u);
    EXPECT_EQ(h.cpuTemperature, 55);
    EXPECT_EQ(h.cpuTemperatureMax, 80);
    // Temperatures stay signed, so -5 survives.
    EXPECT_EQ(h.gpuTemperature, -5);
    EXPECT_EQ(h.gpuTemperatureMax, 90);
    EXPECT_FALSE(h.isChanged());

    // No group and no temperatures: what the cells hold, empty and 0.
    const HardwareInfo& bare = out.at(L"PC-03");
    EXPECT_EQ(bare.cpu, L"CPU-3");
    EXPECT_EQ(bare.groupName, L"");
    EXPECT_EQ(bare.mainboard, L"");
    EXPECT_EQ(bare.cpuTemperature, 0);
    EXPECT_EQ(bare.netSpeed, 0u);
}

TEST_F(Queries, ClientHardwareKeepsTheFirstRowOfAMachine) {
    // Names differing in case are one key; two membership rows give two rows.
    exec(
        "insert into tClient (name, cpu, modifytime) values ('PC-01', 'first', 100), "
        "('pc-01', 'second', 200), ('PC-02', 'x', 300);"
        "insert into tClientGroup values ('PC-02', '1'), ('PC-02', '2');"
        "insert into tGroup values ('1', 'A'), ('2', 'B');");
    HardwareMap out;
    ASSERT_TRUE(agent->GetClientHardware(out, machines({L"PC-01", L"pc-01", L"PC-02"})));
    ASSERT_EQ(out.size(), 2u);
    // In modifytime order, the 'PC-01' row (100) comes before 'pc-01' (200) and wins, so the key
    // keeps 'PC-01' and cpu 'first'. The two membership rows of PC-02 share one modifytime, so
    // either group may come first, and both are accepted.
    EXPECT_EQ(out.begin()->first, L"PC-01");
    EXPECT_EQ(out.at(L"pc-01").cpu, L"first");
    EXPECT_TRUE(out.at(L"PC-02").groupName == L"A" || out.at(L"PC-02").groupName == L"B");
}

// A record with every field set, as a map from an earlier query may hold.
HardwareInfo dirtyRecord(const wchar_t* name) {
    // Gives every field, spare included, a non-default value, so the rebuild test can see each one
    // reset.
    HardwareInfo h;
    h.spare = 7;
    h.name = name;
    for (std::wstring* text :
         {&h.groupName, &h.groupId, &h.cpu, &h.newCpu, &h.newMainboard, &h.mainboard, &h.newMemory,
          &h.memory, &h.newDisplay, &h.display, &h.resolution, &h.refreshRate}) {
        *text = L"old";
    }
    h.modifyTime = h.changeTime = h.netSpeed = 99;
    h.cpuTemperature = h.cpuTemperatureMax = h.gpuTemperature = h.gpuTemperatureMax = 99;
    return h;
}

TEST_F(Queries, ClientHardwareRebuildsTheRecordsOfTheMapItIsGiven) {
    exec(
        "insert into tClient (name, cpu, modifytime) values ('PC-01', 'first', 100), "
        "('pc-01', 'second', 200), ('PC-02', 'two', 300), ('PC-03', 'three', 400);");
    // Fewer old records than rows, then more: none of them stays.
    for (const std::vector<const wchar_t*>& old :
         {std::vector<const wchar_t*>{L"OLD-1", L"PC-02"},
          std::vector<const wchar_t*>{L"OLD-1", L"OLD-2", L"OLD-3", L"OLD-4", L"pc-01"}}) {
        HardwareMap out;
        for (const wchar_t* name : old) {
            out.emplace(name, dirtyRecord(name));
        }
        ASSERT_TRUE(
            agent->GetClientHardware(out, machines({L"PC-01", L"pc-01", L"PC-02", L"PC-03"})));
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out.begin()->first, L"PC-01");  // the first row's spelling
        // 'pc-01' finds the 'PC-01' record through the case-blind key, and its cpu comes from the
        // first row.
        EXPECT_EQ(out.at(L"pc-01").cpu, L"first");
        EXPECT_EQ(out.at(L"PC-02").cpu, L"two");
        EXPECT_EQ(out.at(L"PC-03").cpu, L"three");
        for (const auto& entry : out) {
            const HardwareInfo& h = entry.second;
            EXPECT_EQ(h.name, entry.first);
            EXPECT_FALSE(h.isChanged()) << entry.first;
            EXPECT_EQ(h.changeTime, 0u);
            EXPECT_EQ(h.spare, 0);
            EXPECT_EQ(h.groupName, L"");
            EXPECT_EQ(h.mainboard, L"");
            EXPECT_EQ(h.resolution, L"");
            EXPECT_EQ(h.netSpeed, 0u);
            EXPECT_EQ(h.gpuTemperatureMax, 0);
        }
    }
}

// One row of the hardware statement for `name`, every other cell empty or 0.
wire::ResultSet& hardwareRow(wire::ResultSet& set, const std::u16string& name) {
    // Builds the 15 cells in kHardwareSql's order. First the name and six texts (group name, group
    // id, mainboard, cpu, memory, display). Then modifytime, resolution and refresh. Last,
    // netspeed and the four temperatures as integers.
    set.text(name);
    for (int i = 0; i < 6; ++i) {
        set.text(u"");
    }
    set.integer(0).text(u"").text(u"");
    for (int i = 0; i < 5; ++i) {
        set.integer(0);
    }
    return set;
}

TEST(QueryHostileReply, RowCountTheBytesCannotHoldFailsTheQuery) {
    // The first page holds 50 valid rows, so the client asks for a second. That reply claims
    // 0x7FFFFFFF rows in a few bytes. The query fails, the first page's 50 records stay, and no
    // third request follows.
    std::atomic<int> served{0};
    TestServer server([&](const std::string&, int) {
        // Only the first request gets the full page.
        if (served++ == 0) {
            wire::ResultSet full(50, 15);
            for (int i = 0; i < 50; ++i) {
                // Names are 'PC-' plus two letters, from i % 26 and i / 26. For example, i = 27
                // gives 'PC-BB'. All 50 names differ.
                hardwareRow(full, u"PC-" + std::u16string(1, u'A' + i % 26) +
                                      std::u16string(1, u'A' + i / 26));
            }
            return TestServer::Reply{full.packet()};
        }
        // 56 bytes that claim the largest row count and hold one name.
        return TestServer::Reply{wire::ResultSet(0x7FFFFFFF, 15).text(u"A").packet()};
    });
    MachineSet known;
    for (int i = 0; i < 50; ++i) {
        known.insert(L"PC-" + std::wstring(1, L'A' + i % 26) + std::wstring(1, L'A' + i / 26));
    }
    NServiceInterface client(TestServer::loopback(), server.port());
    HardwareMap out;
    EXPECT_FALSE(client.GetClientHardware(out, known));
    EXPECT_EQ(out.size(), 50u);
    EXPECT_EQ(server.requests().size(), 2u);
}

// A full first page whose last row is cut short: the rows before it are
// applied, the query fails, and no second page is asked for.
struct CutPageCase {
    const char* name;
    std::uint32_t columns;
    // Appends row `i` for the machine `name`.
    std::function<void(wire::ResultSet&, const std::u16string& name, int i)> row;
    // Runs the query; the size of its output.
    std::function<std::pair<bool, std::size_t>(NServiceInterface&, const MachineSet&)> query;
};

class QueryCutPage : public ::testing::TestWithParam<CutPageCase> {};

TEST_P(QueryCutPage, AppliesTheRowsBeforeTheCutAndAsksForNoFurtherPage) {
    // Builds a 50-row first page, cuts its last two bytes and corrects the frame length. Each
    // query must keep the 49 complete rows and report failure. Although the page declared 50 rows,
    // it must send no second request.
    const CutPageCase& c = GetParam();
    MachineSet known;
    wire::ResultSet full(50, c.columns);
    for (int i = 0; i < 50; ++i) {
        const std::u16string name =
            u"PC-" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'A' + i / 26);
        known.insert(std::wstring(name.begin(), name.end()));
        c.row(full, name, i);
    }
    std::string reply = full.packet();
    reply.resize(reply.size() - 2);  // the last cell loses its last bytes
    std::string length;
    wire::putU32(length, static_cast<std::uint32_t>(reply.size()));
    // The packet's length word lies at bytes 4 to 7. Rewriting it with the shortened size keeps
    // the frame consistent, so only the last cell is short.
    reply.replace(4, 4, length);
    TestServer server([&](const std::string&, int) { return TestServer::Reply{reply}; });
    NServiceInterface client(TestServer::loopback(), server.port());
    // ok is the query's result; size is its output's entry count.
    const auto [ok, size] = c.query(client, known);
    EXPECT_FALSE(ok);
    EXPECT_EQ(size, 49u);
    EXPECT_EQ(server.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, QueryCutPage,
    ::testing::Values(
        CutPageCase{"machines", 1,
                    [](wire::ResultSet& s, const std::u16string& n, int) { s.text(n); },
                    [](NServiceInterface& c, const MachineSet&) {
                        MachineSet out;
                        const bool ok = c.GetMachines(out);
                        return std::make_pair(ok, out.size());
                    }},
        CutPageCase{"clientGroups", 3,
                    [](wire::ResultSet& s, const std::u16string& n, int) {
                        s.text(n).text(u"1").text(u"Hall");
                    },
                    [](NServiceInterface& c, const MachineSet&) {
                        ClientGroupMap out;
                        const bool ok = c.GetClientGroups(out);
                        return std::make_pair(ok, out.size());
                    }},
        CutPageCase{"hardware", 15,
                    [](wire::ResultSet& s, const std::u16string& n, int) { hardwareRow(s, n); },
                    [](NServiceInterface& c, const MachineSet& known) {
                        HardwareMap out;
                        const bool ok = c.GetClientHardware(out, known);
                        return std::make_pair(ok, out.size());
                    }},
        CutPageCase{"changes", 6,
                    [](wire::ResultSet& s, const std::u16string& n, int i) {
                        // Each row's modifytime is i, so no two rows tie.
                        s.text(n).text(u"mb").text(u"cpu").text(u"mem").text(u"gpu").integer(
                            static_cast<std::uint32_t>(i));
                    },
                    [](NServiceInterface& c, const MachineSet& known) {
                        HardwareMap out;
                        const bool ok = c.GetHardwareChanges(out, known);
                        return std::make_pair(ok, out.size());
                    }},
        CutPageCase{"unlisted", 2,
                    [](wire::ResultSet& s, const std::u16string& n, int i) {
                        // Appending '-x' makes every name unknown. Each row also names its own
                        // group, so each complete row adds one entry: 49 in all.
                        s.text(n + u"-x").text(u"g" + std::u16string(1, u'A' + i % 26) +
                                               std::u16string(1, u'A' + i / 26));
                    },
                    [](NServiceInterface& c, const MachineSet& known) {
                        UnlistedCountMap out;
                        const bool ok = c.CountUnlistedPerGroup(known, out);
                        return std::make_pair(ok, out.size());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A service that ignores the offset and sends the same full page again: the
// repeated page ends each paged query with failure, and the first page's rows
// stay. (The server would end with an empty page later.)
TEST(QueryHostileReply, APageThatRepeatsThePreviousEndsTheQuery) {
    // Three paged queries share the same script: 50-row pages of names, of hardware rows, and of
    // name/group pairs, all for the same 50 known machines.
    MachineSet known;
    wire::ResultSet names(50, 1);
    wire::ResultSet hardware(50, 15);
    wire::ResultSet groups(50, 2);
    for (int i = 0; i < 50; ++i) {
        const std::u16string name =
            u"PC-" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'A' + i / 26);
        known.insert(std::wstring(name.begin(), name.end()));
        names.text(name);
        hardwareRow(hardware, name);
        groups.text(name).text(u"1");
    }
    // page is the reply to repeat, and columns sizes the empty page sent after the repeats. run
    // performs the query, and kept is the output size expected after it fails.
    const struct {
        const char* name;
        const wire::ResultSet& page;
        std::uint32_t columns;
        std::function<std::pair<bool, std::size_t>(NServiceInterface&)> run;
        std::size_t kept;
    } cases[] = {
        {"machines", names, 1,
         [](NServiceInterface& c) {
             MachineSet out;
             const bool ok = c.GetMachines(out);
             return std::make_pair(ok, out.size());
         },
         50},
        {"client hardware", hardware, 15,
         [&known](NServiceInterface& c) {
             HardwareMap out;
             const bool ok = c.GetClientHardware(out, known);
             return std::make_pair(ok, out.size());
         },
         50},
        {"online count's groups", groups, 2,
         [&known](NServiceInterface& c) {
             OnlineCountMap out;
             const int n = c.GetOnlineCountPerGroup(out, known);
             // GetOnlineCountPerGroup returns a count rather than a bool, and a positive count is
             // taken as success. Its output is expected to be empty after the failure, while the
             // other two queries keep their first page.
             return std::make_pair(n > 0, out.size());
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = c.page.packet();
        const std::string last = wire::ResultSet(0, c.columns).packet();
        std::atomic<int> served{0};
        TestServer server([&](const std::string&, int) {
            // Ten identical pages, then an empty one. Exactly two requests shows that the repeated
            // second page ends the query long before the server's empty page is reached.
            return TestServer::Reply{served++ < 10 ? reply : last};
        });
        NServiceInterface client(TestServer::loopback(), server.port());
        EXPECT_EQ(c.run(client), std::make_pair(false, c.kept));
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// A service that sends a new full page for every offset, each of 10,000
// rows: the query stops at the page that would take it past the bound, with
// the rows before it kept. (The server would end with an empty page later.)
TEST(QueryHostileReply, RowsPastTheBoundEndTheQuery) {
    constexpr int kRows = 10000;
    // Each page holds 10,000 rows, so QUERY_MAX_ROWS / kRows whole pages fit under the bound,
    // rounded down by the integer division.
    constexpr std::size_t kAdmitted = QUERY_MAX_ROWS / kRows;
    wire::ResultSet full(kRows, 1);
    // Only the first name has text. The other 9,999 are empty, so each page adds at most one new
    // name besides the shared empty one.
    full.text(u"0000");
    for (int i = 1; i < kRows; ++i) {
        full.text(u"");
    }
    const std::string page = full.packet();
    // Byte offset of the first name's first unit in the packet. Patching the digits in place makes
    // each page's first name differ without rebuilding 10,000 rows.
    const std::size_t digits = 40 + 8 + 4;  // the first name's units
    std::atomic<std::size_t> served{0};
    TestServer server([&](const std::string&, int) {
        const std::size_t n = served++;
        // The server turns to an empty page only well past the bound, so the stop after kAdmitted
        // + 1 requests comes from the client.
        if (n > kAdmitted + 100) {
            return TestServer::Reply{wire::ResultSet(0, 1).packet()};
        }
        std::string reply = page;
        // Page n gets the name 1000 + n: '1000' for the first page, '1001' for the second. Each
        // digit overwrites the character byte of its two-byte unit, so the digits go two bytes
        // apart.
        const std::string number = std::to_string(1000 + n);
        for (std::size_t d = 0; d < 4; ++d) {
            reply[digits + 2 * d] = number[d];
        }
        return TestServer::Reply{reply};
    });
    NServiceInterface client(TestServer::loopback(), server.port());
    MachineSet out;
    EXPECT_FALSE(client.GetMachines(out));
    // The page that would cross the bound is requested but not applied, so its name is missing
    // from the output.
    EXPECT_EQ(server.requests().size(), kAdmitted + 1);
    EXPECT_EQ(out.size(), kAdmitted + 1);  // one name of each page and the empty one
}

TEST_F(Queries, HardwareChangesKeepTheNewestRowOfEachMachine) {
    // Rows arrive in modifytime order, and a machine's later row replaces its earlier one, so of
    // the two rows at 150 the second wins. PC-02's row stored as -1294967296 arrives first, yet it
    // beats 500 as the larger unsigned time. 'PC-03' and 'pc-03' share a key, and the newer row's
    // spelling is stored. 'PC-04' is not a known machine and is dropped. The statement selects no
    // group, so groupName stays empty.
    exec(
        "insert into tClientChange values "
        "('PC-01', 'mb', 'at 100', 'm', 'd', 100),"
        "('PC-01', 'mb', 'first at 150', 'm', 'd', 150),"
        "('PC-01', 'mb', 'second at 150', 'm', 'd', 150),"
        // -1294967296 is 3000000000 as an unsigned 32-bit time: it sorts first
        // here but is the newest.
        "('PC-02', 'mb', 'newest', 'm', 'd', -1294967296),"
        "('PC-02', 'mb', 'older', 'm', 'd', 500),"
        "('PC-03', 'mb', 'upper', 'm', 'd', 10),"
        "('pc-03', 'mb', 'lower', 'm', 'd', 20),"
        "('PC-04', 'mb', 'unknown machine', 'm', 'd', 1);");
    HardwareMap out;
    ASSERT_TRUE(agent->GetHardwareChanges(out, machines({L"PC-01", L"PC-02", L"PC-03", L"pc-03"})));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at(L"PC-01").cpu, L"second at 150");
    EXPECT_EQ(out.at(L"PC-01").modifyTime, 150u);
    EXPECT_EQ(out.at(L"PC-01").mainboard, L"mb");
    EXPECT_EQ(out.at(L"PC-01").groupName, L"");
    EXPECT_EQ(out.at(L"PC-02").cpu, L"newest");
    EXPECT_EQ(out.at(L"PC-02").modifyTime, 3000000000u);
    const auto third = out.find(L"PC-03");
    ASSERT_NE(third, out.end());
    EXPECT_EQ(third->first, L"pc-03");  // the newer row brings its own name
    EXPECT_EQ(third->second.cpu, L"lower");
}

TEST_F(Queries, GroupsCountOnlyMembersThatAreKnownMachines) {
    // count(groupid) counts all member rows, and the client subtracts the members that are not
    // known machines. Group '1' has five members, two of them (X1, X2) not known, so it reports 5
    // - 2 = 3. Groups '2' and '3' have no members and report 0. '3' shares its name with '1' but
    // is a separate key.
    exec(
        "insert into tGroup values ('1', 'Hall'), ('2', 'Empty'), ('3', 'Hall');"
        "insert into tClientGroup values ('A1', '1'), ('A2', '1'), ('A3', '1'), ('X1', '1'), "
        "('X2', '1'), ('X3', '9');");
    const MachineSet known = machines({L"A1", L"A2", L"A3"});
    GroupMap out;
    ASSERT_TRUE(agent->GetGroups(out, known));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at("1").name, "Hall");
    EXPECT_EQ(out.at("1").count, 3);
    EXPECT_EQ(out.at("2").count, 0);
    EXPECT_EQ(out.at("3").count, 0);

    // The unlisted count maps each group id to its members that are not known machines: X1 and X2
    // in '1', and X3 in '9', which has no tGroup row. The 'stale' entry is cleared first.
    UnlistedCountMap unlisted{{L"stale", 4}};
    ASSERT_TRUE(agent->CountUnlistedPerGroup(known, unlisted));
    EXPECT_EQ(unlisted, (UnlistedCountMap{{L"1", 2}, {L"9", 1}}));
}

TEST_F(Queries, GroupsRunOneUnlistedCountForAllTheirPages) {
    // 60 groups and 55 members each need two pages (50 + 10 and 50 + 5). The expected statements
    // show the unlisted count paged through once, before the group pages, not once per group page.
    insertSeries("tGroup", 60, "printf('%02d', i), printf('G%02d', i)");
    insertSeries("tClientGroup", 55, "printf('M%02d', i), '01'");
    GroupMap out;
    ASSERT_TRUE(agent->GetGroups(out, MachineSet{}));
    EXPECT_EQ(out.size(), 60u);
    EXPECT_EQ(out.at("01").count, 0);  // 55 members, none known
    EXPECT_EQ(out.at("60").count, 0);
    EXPECT_EQ(service.receivedSql(),
              (std::vector<std::string>{page(kUnlistedSql, 0), page(kUnlistedSql, 50),
                                        page(kGroupsSql, 0), page(kGroupsSql, 50)}));
}

// A count of the members that are not known machines that fails, on any of
// its pages: the groups fail too, and the next call counts right.
TEST_F(Queries, GroupsFailWhenTheUnlistedCountFails) {
    // Group '1' gets 57 members: X01..X55, which are not known, plus A1 and A2, which are. The
    // unlisted count therefore spans two pages, and a correct run reports 57 - 55 = 2.
    exec("insert into tGroup values ('1', 'Hall');");
    insertSeries("tClientGroup", 55, "printf('X%02d', i), '1'");
    exec("insert into tClientGroup values ('A1', '1'), ('A2', '1');");
    const MachineSet known = machines({L"A1", L"A2"});
    // One fault for each page of the unlisted count: an error status on the first page, a closed
    // connection on the second.
    sim::Faults firstPage;
    firstPage.onlySql = page(kUnlistedSql, 0);
    firstPage.status = 1;
    sim::Faults secondPageClosed;
    secondPageClosed.onlySql = page(kUnlistedSql, 50);
    secondPageClosed.closeWithoutReply = true;
    for (const sim::Faults& faults : {firstPage, secondPageClosed}) {
        SCOPED_TRACE(faults.onlySql);
        service.setFaults(faults);
        GroupMap out{{"stale", {}}};
        EXPECT_FALSE(agent->GetGroups(out, known));
        // The group is absent, so no count built from a partial unlisted total is reported.
        EXPECT_EQ(out.count("1"), 0u);
    }
    // An empty Faults clears the injected failures. The next GetGroups then counts correctly, so
    // the failed runs left nothing behind.
    service.setFaults({});
    GroupMap out;
    ASSERT_TRUE(agent->GetGroups(out, known));
    EXPECT_EQ(out.at("1").count, 2);
}

// Every query against a service that does not answer: false (0) and an
// emptied output.
TEST(QueryFailure, ServiceDownLeavesEveryOutputEmpty) {
    NServiceInterface client(TestServer::loopback(), unusedPort());
    const MachineSet known = machines({L"PC-01"});
    // Each output starts non-empty, so the test can see that failure clears it rather than leaving
    // it untouched.
    MachineSet m{L"x"};
    EXPECT_FALSE(client.GetMachines(m));
    EXPECT_TRUE(m.empty());
    GroupedClientNameSet names{"x"};
    EXPECT_EQ(client.GetGroupedClientNames(names), 0);
    EXPECT_TRUE(names.empty());
    // ReadGroupedClientNames reports the failure as a bool. GetGroupedClientNames' count of 0
    // cannot tell a failure apart from an empty table.
    EXPECT_FALSE(client.ReadGroupedClientNames(names));
    ClientGroupMap clientGroups{{L"x", {}}};
    EXPECT_FALSE(client.GetClientGroups(clientGroups));
    EXPECT_TRUE(clientGroups.empty());
    HardwareMap hardware{{L"x", {}}};
    EXPECT_FALSE(client.GetClientHardware(hardware, known));
    EXPECT_TRUE(hardware.empty());
    // The failed call emptied the map, so an entry is put back to check that GetHardwareChanges
    // clears it too.
    hardware.emplace(L"x", HardwareInfo());
    EXPECT_FALSE(client.GetHardwareChanges(hardware, known));
    EXPECT_TRUE(hardware.empty());
    GroupMap groups{{"x", {}}};
    EXPECT_FALSE(client.GetGroups(groups, known));
    EXPECT_TRUE(groups.empty());
    UnlistedCountMap unlisted{{L"x", 1}};
    EXPECT_FALSE(client.CountUnlistedPerGroup(known, unlisted));
    EXPECT_TRUE(unlisted.empty());
}

// A fault on the second page: the query fails and keeps the first page.
struct SecondPageCase {
    // name labels the instance; faults is what the simulator injects.
    const char* name;
    sim::Faults faults;
    std::size_t kept = 50;  // rows of the failing page before its fault stay too
};

// set fills the fault fields first, and onlyRequest is assigned after it, so a caller cannot
// change which request is hit.
sim::Faults onSecondRequest(std::function<void(sim::Faults&)> set) {
    sim::Faults f;
    set(f);
    f.onlyRequest = 1;
    return f;
}

// Picks the second page by its offset text rather than by request number. As the case below notes,
// a closed page is asked for again on a new connection.
sim::Faults closedSecondPage() {
    sim::Faults f;
    f.onlySql = "offset 50;";
    f.closeWithoutReply = true;
    return f;
}

TEST_F(Queries, GroupedClientNamesTellAFailureFromNoNames) {
    GroupedClientNameSet out{"stale"};
    // On an empty table the call succeeds and clears the set. This is what tells no names apart
    // from a failure.
    EXPECT_TRUE(agent->ReadGroupedClientNames(out));
    EXPECT_TRUE(out.empty());

    insertSeries("tClientGroup", 60, "printf('PC-%02d', i), '1'");
    // 60 names need two pages. The second request gets error status 2, so the call fails with the
    // first page's 50 names in the set.
    service.setFaults(onSecondRequest([](sim::Faults& f) { f.status = 2; }));
    EXPECT_FALSE(agent->ReadGroupedClientNames(out));
    EXPECT_EQ(out.size(), 50u);
    service.setFaults({});
    EXPECT_TRUE(agent->ReadGroupedClientNames(out));
    EXPECT_EQ(out.size(), 60u);
}

class QuerySecondPageFault : public Queries,
                             public ::testing::WithParamInterface<SecondPageCase> {};

TEST_P(QuerySecondPageFault, FailsAndKeepsTheFirstPagesRows) {
    // Ordered by modifytime = i, the first page is PC-001..PC-050 and the second PC-051..PC-070. A
    // fault on the second page therefore leaves exactly the first. The columns follow tClient's
    // order: name, mainboard, cpu, memory, display, resolution, refresh, modifytime, netspeed.
    insertSeries("tClient", 70,
                 "printf('PC-%03d', i), 'mb', 'cpu', 'mem', 'gpu', '1920x1080', '60', i, 1000");
    MachineSet known;
    for (int i = 1; i <= 70; ++i) {
        wchar_t name[16];
        // "%03d" gives 'PC-001' for i = 1, matching the seeded names.
        std::swprintf(name, 16, L"PC-%03d", i);
        known.insert(name);
    }
    service.setFaults(GetParam().faults);
    HardwareMap out;
    EXPECT_FALSE(agent->GetClientHardware(out, known));
    EXPECT_EQ(out.size(), GetParam().kept);
    EXPECT_EQ(out.count(L"PC-050"), 1u);
    EXPECT_EQ(out.count(L"PC-070"), 0u);

    // The connection that failed is gone; the next query works.
    service.setFaults({});
    EXPECT_TRUE(agent->GetClientHardware(out, known));
    EXPECT_EQ(out.size(), 70u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, QuerySecondPageFault,
    ::testing::Values(
        // Closed once, the page would be asked for again on a new connection.
        SecondPageCase{"closedWithoutReply", closedSecondPage()},
        SecondPageCase{"status", onSecondRequest([](sim::Faults& f) { f.status = 2; })},
        // The last cell of the page is cut short: its row fails.
        SecondPageCase{"malformedBody",
                       onSecondRequest([](sim::Faults& f) { f.malformedBody = true; }), 69},
        SecondPageCase{"silentForTwoWaits",
                       onSecondRequest([](sim::Faults& f) { f.delayMs = 2500; })}),
    [](const auto& info) { return std::string(info.param.name); });

// Long texts, a page far longer than 64 KiB, and a reply whose length word
// counts padding behind its rows: each page the service sends whole is read.
TEST_F(Queries, LongTextsAndLongPagesAreReadWhole) {
    // Fifty short names with modifytime 1..50 come first in modifytime order and fill page one.
    insertSeries("tClient", 50,
                 "printf('PC-%03d', i), 'mb', 'cpu', 'mem', 'gpu', '1920x1080', '60', i, 1000");
    // An SQL expression that yields 300 '0' characters, used for every text cell of the long rows.
    const std::string pad = "substr(printf('%0300d', 0), 1, 300)";
    // One group whose id is 300 'g' and whose name is 300 'h', in the column order the other
    // tGroup inserts use.
    insertSeries("tGroup", 1, "'" + std::string(300, 'g') + "', '" + std::string(300, 'h') + "'");
    // Fifty 300-character names, 'L' plus i zero-padded to 299 digits, with modifytime 1001..1050.
    // They fill page two, and offset 100 returns an empty page.
    insertSeries("tClient", 50,
                 "printf('L%0299d', i), " + pad + ", " + pad + ", " + pad + ", " + pad + ", " +
                     pad + ", " + pad + ", 1000 + i, 1000");
    // Links each long name to the long group, so the joins carry 300-character group texts into
    // the hardware rows.
    insertSeries("tClientGroup", 50, "printf('L%0299d', i), '" + std::string(300, 'g') + "'");
    MachineSet known;
    for (int i = 1; i <= 50; ++i) {
        wchar_t name[320];
        std::swprintf(name, 320, L"PC-%03d", i);
        known.insert(name);
        std::swprintf(name, 320, L"L%0299d", i);
        known.insert(name);
    }
    for (const bool padded : {false, true}) {
        SCOPED_TRACE(padded);
        sim::Faults faults;
        faults.oversizeLength = padded;
        service.setFaults(faults);
        // Counts the statements received before this round, so only this round's statements are
        // compared below.
        const std::size_t asked = service.receivedSql().size();
        HardwareMap out;
        ASSERT_TRUE(agent->GetClientHardware(out, known));
        // The call must leave no failure recorded, whether or not the reply is padded.
        EXPECT_EQ(agent->LastFailure(), ServiceFailure::None);
        ASSERT_EQ(out.size(), 100u);
        // 'L' followed by 7 padded to 299 digits, which is 298 zeros and then '7'.
        const HardwareInfo& h = out.at(L"L" + std::wstring(298, L'0') + L"7");
        EXPECT_EQ(h.cpu, std::wstring(300, L'0'));
        EXPECT_EQ(h.groupName, std::wstring(300, L'h'));
        EXPECT_EQ(h.groupId, std::wstring(300, L'g'));
        const std::vector<std::string> sql = service.receivedSql();
        EXPECT_EQ(std::vector<std::string>(sql.begin() + asked, sql.end()),
                  pages(kHardwareSql, {0, 50, 100}));
    }
}

}  // namespace
