// rigwatch-sim on a database file, as every local user can reach it: each
// hostile request gets a non-zero status within the bounds, and the process
// lives on, serves the console's machine list and a confirm right after, and
// leaves the file as it was.
#include "Loopback.h"
#include "PacketBytes.h"
#include "SimulatorRun.h"
#include "TempDir.h"
#include "simulator/Database.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// How long a refused request may take: the statement bound, with room for a
// loaded machine.
constexpr int kAnsweredWithinMs = sim::kWireStatementMs + 10000;

const std::u16string kMachineList = u"select machine from tPcBaseInfo limit 50 offset 0;";

// 40 machines PC-01 to PC-40, HA-03 with a reported change, a table of
// another's and a full-text table.
const char* const kSeed =
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
    " insert into tPcBaseInfo select printf('PC-%02d', i) from n;"
    "insert into tPcBaseInfo values ('HA-03');"
    "insert into tClient (name, cpu, modifytime) values ('HA-03', 'i5-12400F', 100);"
    "insert into tClientChange (name, cpu, modifytime) values ('HA-03', 'i7-13700K', 200);"
    "create table tSecret (v TEXT); insert into tSecret values ('hidden-row');"
    "create virtual table tFts using fts4(body); insert into tFts values ('some words');";

std::string utf8(const std::u16string& units) {
    return std::string(units.begin(), units.end());  // ASCII here
}

// Every row of every table of the file, and its schema.
std::vector<std::string> contentOf(const std::string& path) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    const auto rows = [db, &out](const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                row += std::string(text ? reinterpret_cast<const char*>(text) : "NULL") + "|";
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
    };
    rows("select type, name, sql from sqlite_master order by name");
    std::vector<std::string> tables;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select name from sqlite_master where type = 'table'"
                       " and sql not like 'create virtual%' order by name",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    for (const std::string& table : tables) {
        out.push_back(table + ":");
        rows("select * from \"" + table + "\" order by rowid");
    }
    sqlite3_close(db);
    return out;
}

class HostileRequests : public ::testing::Test {
protected:
    void SetUp() override {
        {
            sim::Database seed(database_);
            ASSERT_TRUE(seed.exec(kSeed));
        }
        static int host = 0;
        sim_ = std::make_unique<simtest::SimulatorRun>(testsupport::loopbackAddress(62, ++host),
                                                       database_);
        ASSERT_TRUE(sim_->serving()) << sim_->errors();
    }

    std::string ask(std::uint16_t port, const std::u16string& sql,
                    int ms = kAnsweredWithinMs) const {
        return simtest::ask(sim_->address(), port, wire::sqlRequest(simtest::sqlCommand(port), sql),
                            ms);
    }
    // The status of the reply, or -1 without one.
    long long status(const std::string& reply) const {
        return reply.size() >= 24 ? wire::getU32(reply, 20) : -1;
    }
    std::string confirm(const std::vector<std::string>& names) const {
        return simtest::ask(sim_->address(), 13000, simtest::confirmRequest(names),
                            kAnsweredWithinMs);
    }
    // The names of the machines with change rows, as the wire answers them.
    std::vector<std::u16string> changedMachines() const {
        const std::string reply = ask(13000, u"select name from tClientChange order by name;");
        wire::ResultReader reader(reply);
        EXPECT_EQ(reader.status(), 0u);
        std::vector<std::u16string> names(static_cast<std::size_t>(std::max(reader.rows(), 0)));
        for (auto& name : names) {
            EXPECT_TRUE(reader.text(name));
        }
        return names;
    }
    // The console's machine list and a confirm that changes nothing.
    void expectConsoleServed() const {
        wire::ResultReader machines(ask(11500, kMachineList));
        EXPECT_EQ(machines.status(), 0u);
        EXPECT_EQ(machines.rows(), 41);
        const std::string confirmed = confirm({"PC-02"});
        EXPECT_EQ(status(confirmed), 0);
    }

    testsupport::TempDir dir_;
    const std::string database_ = dir_.file("service.sqlite");
    std::unique_ptr<simtest::SimulatorRun> sim_;
};

TEST_F(HostileRequests, EachGetsANonZeroStatusInTimeAndChangesNothing) {
    const std::u16string endless =
        u"with recursive c(x) as (select 1 union all select x + 1 from c)";
    const std::u16string numbers =
        u"with recursive c(x) as (select 1 union all select x + 1 from c where x < ";
    const struct {
        const char* what;
        std::uint16_t port;
        std::u16string sql;
    } cases[] = {
        // SQLite reads no further than a NUL.
        {"a lone NUL", 13000, u"\0"s},
        {"a lone NUL on the base-information port", 11500, u"\0"s},
        {"a NUL behind a statement", 13000, u"select 1;\0x"s},
        // Bounded in time, memory and answer size.
        {"counting an endless WITH", 13000, endless + u" select count(*) from c;"},
        {"an endless WITH", 11500, endless + u" select max(x) from c;"},
        {"an 8-way cross join", 13000,
         u"select count(*) from tPcBaseInfo a, tPcBaseInfo b, tPcBaseInfo c, tPcBaseInfo d,"
         u" tPcBaseInfo e, tPcBaseInfo f, tPcBaseInfo g, tPcBaseInfo h;"},
        {"an answer of 18 MB", 13000,
         numbers + u"450000) select x, x, x, x, x, x, x, x, x, x from c;"},
        // Without the heap limit, in memory; without memory, in a temporary file.
        {"a sort of 90 MB", 13000,
         numbers + u"18000) select count(*) from (select distinct printf('%01000d', x) from c);"},
        // SQLite's defences for untrusted SQL.
        {"the FTS3 tokenizer's address", 13000, u"select hex(fts3_tokenizer('simple'));"},
        {"an FTS3 tokenizer of the client's", 13000,
         u"select fts3_tokenizer('simple', x'4141414141414141');"},
        {"a full-text match", 13000, u"select * from tFts where tFts match 'words';"},
        {"vacuum temp into a file", 13000,
         u"vacuum temp into '" + std::u16string(dir_.path().begin(), dir_.path().end()) +
             u"copy.sqlite';"},
        {"another table of the file", 13000, u"select v from tSecret;"},
        {"its row count", 11500, u"select count(*) from tSecret;"},
        {"the schema table", 13000, u"select sql from sqlite_master;"},
        {"a pragma's function", 13000, u"select count(*) from pragma_database_list;"},
        {"json_each", 13000, u"select * from json_each('[1]');"},
        {"dbstat", 13000, u"select count(*) from dbstat;"},
        {"a function not listed", 13000, u"select json('{}');"},
    };
    const std::vector<std::string> files = testsupport::namesIn(dir_.path());
    const std::vector<std::string> content = contentOf(database_);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on port " + std::to_string(c.port) + ": " +
                     utf8(c.sql));
        const std::string reply = ask(c.port, c.sql);
        ASSERT_GE(reply.size(), 24u) << "no answer within " << kAnsweredWithinMs << " ms";
        EXPECT_NE(status(reply), 0);
        ASSERT_TRUE(sim_->running()) << sim_->errors();
        expectConsoleServed();
        EXPECT_EQ(testsupport::namesIn(dir_.path()), files);
        EXPECT_EQ(contentOf(database_), content);
    }
    // What the table leaves alone still works.
    wire::ResultReader with(ask(13000, numbers + u"3) select 'row' from c;"));
    EXPECT_EQ(with.status(), 0u);
    EXPECT_EQ(with.rows(), 3);
    EXPECT_TRUE(sim_->terminate(10000)) << sim_->errors();
}

// Another user's read on the file holds the confirm's COMMIT off: the
// confirm fails, and its machine keeps its change, on the wire and in the
// file; once the read ends, the next confirm goes through.
TEST_F(HostileRequests, AConfirmWhoseCommitFailsLeavesNothingOpen) {
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tClient;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(status(confirm({"HA-03"})), 3);
    EXPECT_EQ(changedMachines(), std::vector<std::u16string>{u"HA-03"});
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    const std::vector<std::string> content = contentOf(database_);
    EXPECT_NE(std::find(content.begin(), content.end(), "HA-03|NULL|i7-13700K|NULL|NULL|200|"),
              content.end());
    EXPECT_EQ(status(confirm({"HA-03"})), 0);
    EXPECT_TRUE(changedMachines().empty());
    wire::ResultReader cpu(ask(13000, u"select cpu from tClient where name = 'HA-03';"));
    std::u16string text;
    ASSERT_EQ(cpu.rows(), 1);
    ASSERT_TRUE(cpu.text(text));
    EXPECT_EQ(text, u"i7-13700K");
}

}  // namespace
