// The statements the console sends and the confirm's own find their rows
// through the schema's indexes: no per-statement index, no sort of a page.
#include <gtest/gtest.h>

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
        // The one table read from end to end ("" for a look-up by name).
        std::string scanned;
        // The page is sorted after grouping (the groups, a few rows).
        bool sortsGroups;
    } cases[] = {
        {"select machine from tPcBaseInfo limit 50 offset 0;", "tPcBaseInfo", false},
        {"select name from tClientGroup order by name limit 50 offset 0;", "tClientGroup", false},
        {"select A.name, A.groupid, B.name from tClientGroup A left join tGroup B on "
         "B.id=A.groupid order by A.name  limit 50 offset 0;",
         "A", false},
        {"select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,"
         "A.resolution,A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  "
         "left join tClientGroup B on A.name=B.name left join tClientTemperature D on "
         "B.name=D.name left join tGroup C on B.groupid=C.id order by modifytime limit 50 "
         "offset 0;",
         "A", false},
        {"select name,mainboard,cpu,memory,display,modifytime from tClientChange order by "
         "modifytime limit 50 offset 0;",
         "tClientChange", false},
        {"select id,A.name, count(groupid) from tGroup A left join tClientGroup B on "
         "A.id=B.groupid group by id order by A.name  limit 50 offset 0;",
         "A", true},
        {"select name,groupid from tClientGroup order by name limit 50 offset 0;", "tClientGroup",
         false},
        {sim::acceptsql::kNewest, "", false},
        {sim::acceptsql::kExists, "", false},
        {sim::acceptsql::kUpdate, "", false},
        {sim::acceptsql::kRemove, "", false},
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
                EXPECT_FALSE(c.scanned.empty());
                EXPECT_TRUE(startsWith(step, "SCAN " + c.scanned));
            } else if (startsWith(step, "USE TEMP B-TREE")) {
                EXPECT_TRUE(c.sortsGroups && step == "USE TEMP B-TREE FOR ORDER BY");
            } else {
                EXPECT_TRUE(startsWith(step, "SEARCH ") &&
                            step.find(" USING ") != std::string::npos &&
                            step.find("INDEX ") != std::string::npos);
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
