// The statements the console sends and the confirm's own find their rows
// through the schema's indexes: no table read through per row, no index built
// for one statement, no page sorted.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "simulator/Database.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of the statement, each cell as text (ASCII here) or decimal.
Rows rowsOf(sim::Database& database, const std::string& sql) {
    sim::wire::ResultSet result;
    EXPECT_TRUE(database.query(sql, result)) << sql;
    Rows rows;
    for (const auto& cells : result.rows) {
        rows.emplace_back();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            rows.back().push_back(result.columns[c] == sim::wire::CellType::Integer
                                      ? std::to_string(cells[c].number)
                                      : std::string(cells[c].text.begin(), cells[c].text.end()));
        }
    }
    return rows;
}

// The detail column of the statement's query plan, one line per step.
std::vector<std::string> planOf(sim::Database& database, const std::string& sql) {
    std::vector<std::string> steps;
    for (const auto& row : rowsOf(database, "EXPLAIN QUERY PLAN " + sql)) {
        steps.push_back(row.at(3));
    }
    return steps;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(QueryPlans, EveryLookupUsesAnIndexAndNoPageIsSorted) {
    const struct {
        std::string sql;
        // What is read from end to end: the paged table, or the confirm's
        // list of names (json_each, and "n" made of it); nothing else.
        std::set<std::string> scanned;
        // The page is sorted after grouping (the groups, a few rows).
        bool sortsGroups;
    } cases[] = {
        {"select machine from tPcBaseInfo limit 50 offset 0;", {"tPcBaseInfo"}, false},
        {"select name from tClientGroup order by name limit 50 offset 0;", {"tClientGroup"}, false},
        {"select A.name, A.groupid, B.name from tClientGroup A left join tGroup B on "
         "B.id=A.groupid order by A.name  limit 50 offset 0;",
         {"A"},
         false},
        {"select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,"
         "A.resolution,A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  "
         "left join tClientGroup B on A.name=B.name left join tClientTemperature D on "
         "B.name=D.name left join tGroup C on B.groupid=C.id order by modifytime limit 50 "
         "offset 0;",
         {"A"},
         false},
        {"select name,mainboard,cpu,memory,display,modifytime from tClientChange order by "
         "modifytime limit 50 offset 0;",
         {"tClientChange"},
         false},
        {"select id,A.name, count(groupid) from tGroup A left join tClientGroup B on "
         "A.id=B.groupid group by id order by A.name  limit 50 offset 0;",
         {"A"},
         true},
        {"select name,groupid from tClientGroup order by name limit 50 offset 0;",
         {"tClientGroup"},
         false},
        {sim::acceptsql::kUpdate, {"json_each"}, false},
        {sim::acceptsql::kInsert, {"json_each", "n"}, false},
        {sim::acceptsql::kRemove, {"json_each"}, false},
    };
    sim::Database database(":memory:");
    ASSERT_TRUE(database.isOpen());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::vector<std::string> plan = planOf(database, c.sql);
        ASSERT_FALSE(plan.empty());
        for (const std::string& step : plan) {
            SCOPED_TRACE(step);
            EXPECT_EQ(step.find("AUTOMATIC"), std::string::npos);
            if (startsWith(step, "SCAN ")) {
                const std::string what = step.substr(5, step.find(' ', 5) - 5);
                EXPECT_EQ(c.scanned.count(what), 1u);
            } else if (startsWith(step, "USE TEMP B-TREE FOR ")) {
                EXPECT_TRUE(step == "USE TEMP B-TREE FOR DISTINCT" ||
                            (c.sortsGroups && step == "USE TEMP B-TREE FOR ORDER BY"));
            }
        }
    }
}

// The joins match names exactly, as the columns compare.
TEST(QueryPlans, IndexedJoinsKeepTheCaseOfNames) {
    sim::Database database(":memory:");
    ASSERT_TRUE(database.exec(
        "INSERT INTO tClient (name, modifytime) VALUES ('PC-01', 1), ('PC-02', 2);"
        "INSERT INTO tClientGroup VALUES ('pc-01', '7'), ('PC-02', '8');"
        "INSERT INTO tClientTemperature (name, cpu) VALUES ('PC-02', 50), ('pc-02', 60);"));
    EXPECT_EQ(rowsOf(database,
                     "select A.name, B.groupid, D.cpu from tClient A left join tClientGroup B"
                     " on A.name=B.name left join tClientTemperature D on B.name=D.name"
                     " order by modifytime;"),
              (Rows{{"PC-01", "", "0"}, {"PC-02", "8", "50"}}));
}

}  // namespace
