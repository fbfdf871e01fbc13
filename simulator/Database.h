#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "simulator/Wire.h"

struct sqlite3;

namespace sim {

// The service's database: one SQLite connection holding the seven tables the
// console's statements read. Every call is serialised by one lock.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Why the database could not be opened; empty when it is open.
    const std::string& openError() const { return openError_; }

    // Runs the statements of `sql` (UTF-8) and discards their rows.
    bool exec(const std::string& sql, std::string* error = nullptr);

    // Runs every statement of `sql`; the result is the rows of the last one that
    // has result columns. Each column is typed by its declared type (INT in it:
    // integer, otherwise text); a column without one (an expression such as
    // count()) by its first non-NULL value. NULL is the empty text or 0.
    bool query(const std::string& sql, wire::ResultSet& result, std::string* error = nullptr);
    // As query(), for SQL from the wire: only reads of the database's own
    // tables run. A statement that would attach, write, change the schema,
    // vacuum, set a pragma, load an extension or open a transaction fails
    // before it runs, and so does the rest of the text.
    bool readOnlyQuery(const std::string& sql, wire::ResultSet& result,
                       std::string* error = nullptr);

    // The newest change row of each name becomes that machine's accepted
    // hardware in tClient; every change row of the name is removed. Names
    // without change rows are left alone.
    bool acceptChanges(const std::vector<std::string>& names, std::string* error = nullptr);

private:
    static int authorize(void* self, int action, const char* a, const char* b, const char*,
                         const char*);
    bool runLocked(const std::string& sql, wire::ResultSet* result, std::string* error);

    std::mutex mutex_;
    bool readOnly_ = false;  // under mutex_: the statements being prepared come from the wire
    sqlite3* db_ = nullptr;
    std::string openError_;
};

// The statements that create the seven tables and their indexes.
const char* schemaSql();

// The confirm's statements, each run once for a batch of names given as a
// JSON array of strings (?1). The newest change row of a named machine
// (among rows of one time the one stored last) updates its tClient rows, or
// becomes its row when it has none; then its change rows go.
namespace acceptsql {
constexpr const char* kUpdate =
    "UPDATE tClient SET (mainboard, cpu, memory, display, modifytime) ="
    " (SELECT c.mainboard, c.cpu, c.memory, c.display, c.modifytime FROM tClientChange c"
    " WHERE c.name = tClient.name ORDER BY c.modifytime DESC, c.rowid DESC LIMIT 1)"
    " WHERE name IN (SELECT value FROM json_each(?1))"
    " AND EXISTS (SELECT 1 FROM tClientChange c WHERE c.name = tClient.name)";
constexpr const char* kInsert =
    "INSERT INTO tClient (name, mainboard, cpu, memory, display, modifytime)"
    " SELECT c.name, c.mainboard, c.cpu, c.memory, c.display, c.modifytime"
    " FROM (SELECT DISTINCT value AS name FROM json_each(?1)) n JOIN tClientChange c"
    " ON c.rowid = (SELECT rowid FROM tClientChange WHERE name = n.name"
    " ORDER BY modifytime DESC, rowid DESC LIMIT 1)"
    " WHERE NOT EXISTS (SELECT 1 FROM tClient WHERE name = n.name)";
constexpr const char* kRemove =
    "DELETE FROM tClientChange WHERE name IN (SELECT value FROM json_each(?1))";
}  // namespace acceptsql

}  // namespace sim
