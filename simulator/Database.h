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

    // The newest change row of each name becomes that machine's accepted
    // hardware in tClient; every change row of the name is removed. Names
    // without change rows are left alone.
    bool acceptChanges(const std::vector<std::string>& names, std::string* error = nullptr);

private:
    bool runLocked(const std::string& sql, wire::ResultSet* result, std::string* error);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string openError_;
};

// The statements that create the seven tables and their indexes.
const char* schemaSql();

// The statements the confirm runs for each name (?1); the write takes the
// newest row's five values as ?2 to ?6.
namespace acceptsql {
constexpr const char* kNewest =
    "SELECT mainboard, cpu, memory, display, modifytime FROM tClientChange"
    " WHERE name = ?1 ORDER BY modifytime DESC, rowid DESC LIMIT 1";
constexpr const char* kExists = "SELECT 1 FROM tClient WHERE name = ?1";
constexpr const char* kUpdate =
    "UPDATE tClient SET mainboard = ?2, cpu = ?3, memory = ?4, display = ?5, modifytime = ?6"
    " WHERE name = ?1";
constexpr const char* kInsert =
    "INSERT INTO tClient (name, mainboard, cpu, memory, display, modifytime)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kRemove = "DELETE FROM tClientChange WHERE name = ?1";
}  // namespace acceptsql

}  // namespace sim
