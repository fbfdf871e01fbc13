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
    bool acceptOneLocked(const std::string& name, std::string* error);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string openError_;
};

// The CREATE TABLE statements of the seven tables.
const char* schemaSql();

}  // namespace sim
