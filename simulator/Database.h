#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/Wire.h"

struct sqlite3;

namespace sim {

// How long a statement from the wire may run.
constexpr int kWireStatementMs = 3000;
// SQLite's heap for the whole process: wire statements that would need more
// fail, and what they took is freed for the simulator's own statements.
constexpr long long kSqliteHeapLimit = 64ll << 20;
// How long a statement waits for a lock that another process holds.
constexpr int kBusyMs = 2000;

// The service's database: the seven tables the console's statements read.
// The simulator's own statements run on one SQLite connection; SQL from the
// wire runs on a second one of its own, read-only and under SQLite's
// defences for untrusted SQL. Every call is serialised by one lock.
class Database {
public:
    // Whether the caller still wants the statement run: false makes it stop
    // where it is (a statement from the wire, or a wait for a lock).
    using Wanted = std::function<bool()>;

    // A file that does not exist yet is made readable by its owner only; an
    // existing file keeps its mode.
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
    // As query(), for SQL from the wire: only queries that read the
    // database's own tables run. A statement that would attach, write,
    // change the schema, vacuum, set a pragma, load an extension, open a
    // transaction or call a function other than the usual ones fails before
    // it runs, and so does the rest of the text. A statement fails too when
    // it runs longer than kWireStatementMs, needs more of SQLite's heap than
    // is left under kSqliteHeapLimit (temporary tables and sorts stay in
    // memory), or answers more than a reply of wire::kMaxReply holds; and,
    // as it starts or while it runs, once `wanted` says nobody waits for it
    // any more.
    bool readOnlyQuery(const std::string& sql, wire::EncodedResultSet& result,
                       std::string* error = nullptr, const Wanted& wanted = {});
    bool readOnlyQuery(const std::string& sql, wire::ResultSet& result,
                       std::string* error = nullptr);

    // The newest change row of each name becomes that machine's accepted
    // hardware in tClient; every change row of the name is removed. Names
    // without change rows are left alone. All or nothing: on failure nothing
    // has changed and no transaction stays open. A wait for a lock ends once
    // `wanted` says so.
    bool acceptChanges(const std::vector<std::string>& names, std::string* error = nullptr,
                       const Wanted& wanted = {});

private:
    static int authorize(void* self, int action, const char* a, const char* b, const char* database,
                         const char* trigger);
    static int progress(void* self);
    static int busy(void* self, int count);
    bool openWire(const std::string& name, bool memory);
    bool loadFileTables(std::string* error);
    bool fileTable(const char* name) const;
    bool runLocked(sqlite3* db, const std::string& sql, wire::EncodedResultSet* result,
                   std::size_t maxCells, std::string* error);
    // Runs `sql` on the own connection, its rows discarded.
    bool runOwn(const std::string& sql, std::string* error);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;    // the simulator's own statements
    sqlite3* wire_ = nullptr;  // statements from the wire
    std::string openError_;

    // Under mutex_: the tables and views of the file, for the authorizer to
    // tell a WITH name from a table.
    std::vector<std::string> fileTables_;
    // Under mutex_: of the call in progress.
    const Wanted* wanted_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point nextWantedCheck_;
    std::chrono::steady_clock::time_point busySince_;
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
