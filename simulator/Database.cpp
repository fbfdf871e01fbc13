#include "simulator/Database.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace sim {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS tPcBaseInfo (machine TEXT);\n"
    "CREATE TABLE IF NOT EXISTS tGroup (id TEXT, name TEXT);\n"
    "CREATE TABLE IF NOT EXISTS tClientGroup (name TEXT, groupid TEXT);\n"
    "CREATE TABLE IF NOT EXISTS tClient (name TEXT, mainboard TEXT, cpu TEXT, memory TEXT,"
    " display TEXT, resolution TEXT, refresh TEXT, modifytime INTEGER, netspeed INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS tClientChange (name TEXT, mainboard TEXT, cpu TEXT,"
    " memory TEXT, display TEXT, modifytime INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS tClientTemperature (name TEXT, cpu INTEGER, cpuMax INTEGER,"
    " display INTEGER, displayMax INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS tServerIpMng (ip INTEGER, valid INTEGER);\n"
    // The joins and the confirm look rows up by name or group id, compared as
    // the columns compare (binary); the pages are ordered by name or modifytime.
    "CREATE INDEX IF NOT EXISTS tGroupId ON tGroup (id);\n"
    "CREATE INDEX IF NOT EXISTS tClientGroupName ON tClientGroup (name);\n"
    "CREATE INDEX IF NOT EXISTS tClientGroupGroupId ON tClientGroup (groupid);\n"
    "CREATE INDEX IF NOT EXISTS tClientName ON tClient (name);\n"
    "CREATE INDEX IF NOT EXISTS tClientModifyTime ON tClient (modifytime);\n"
    "CREATE INDEX IF NOT EXISTS tClientChangeName ON tClientChange (name, modifytime);\n"
    "CREATE INDEX IF NOT EXISTS tClientChangeModifyTime ON tClientChange (modifytime);\n"
    "CREATE INDEX IF NOT EXISTS tClientTemperatureName ON tClientTemperature (name);\n";

void setError(std::string* error, sqlite3* db) {
    if (error) {
        *error = db ? sqlite3_errmsg(db) : "database not open";
    }
}

bool declaredInteger(const char* declared) {
    std::string upper;
    for (const char* p = declared; *p; ++p) {
        upper.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p));
    }
    return upper.find("INT") != std::string::npos;
}

// Raw values of one column before its type is settled.
struct RawCell {
    int type = SQLITE_NULL;
    std::u16string text;
    sqlite3_int64 number = 0;
};

std::u16string columnText16(sqlite3_stmt* stmt, int column) {
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    const int bytes = sqlite3_column_bytes16(stmt, column);
    if (!units || bytes <= 0) {
        return {};
    }
    return std::u16string(units, static_cast<std::size_t>(bytes) / 2);
}

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** out() { return &stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The names as a JSON array of strings.
std::string jsonArray(const std::vector<std::string>& names) {
    std::string json = "[";
    for (const std::string& name : names) {
        if (json.size() > 1) {
            json += ',';
        }
        json += '"';
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                json += '\\';
                json += c;
            } else if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                json += escaped;
            } else {
                json += c;
            }
        }
        json += '"';
    }
    return json + "]";
}

// Runs one statement with the text `names` as ?1.
bool runWithNames(sqlite3* db, const char* sql, const std::string& names) {
    Statement stmt;
    if (sqlite3_prepare_v2(db, sql, -1, stmt.out(), nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(stmt.get(), 1, names.data(), static_cast<int>(names.size()), SQLITE_STATIC);
    return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

}  // namespace

const char* schemaSql() {
    return kSchema;
}

Database::Database(const std::string& path) {
    const int opened = sqlite3_open_v2(
        path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (opened == SQLITE_OK) {
        sqlite3_busy_timeout(db_, 2000);
        // Nothing of ours attaches; the authorizer holds back SQL from the wire.
        sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(db_, &Database::authorize, this);
    }
    // A file that is not a database opens; the schema's statements find out.
    if (opened != SQLITE_OK || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        openError_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Database::~Database() {
    sqlite3_close(db_);
}

bool Database::exec(const std::string& sql, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return runLocked(sql, nullptr, error);
}

bool Database::query(const std::string& sql, wire::ResultSet& result, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    result = {};
    return runLocked(sql, &result, error);
}

bool Database::readOnlyQuery(const std::string& sql, wire::ResultSet& result, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    result = {};
    readOnly_ = true;
    const bool ran = runLocked(sql, &result, error);
    readOnly_ = false;
    return ran;
}

// While readOnly_: selects and the reads and functions in them, but no
// pragma's table-valued function and no extension loading. VACUUM asks
// nothing; the read-only check of each statement refuses it.
int Database::authorize(void* self, int action, const char* a, const char* b, const char*,
                        const char*) {
    if (!static_cast<const Database*>(self)->readOnly_) {
        return SQLITE_OK;
    }
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:  // a: the table
            return a && sqlite3_strnicmp(a, "pragma_", 7) == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_FUNCTION:  // b: the function
            return b && sqlite3_stricmp(b, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

bool Database::runLocked(const std::string& sql, wire::ResultSet* result, std::string* error) {
    if (!db_) {
        setError(error, db_);
        return false;
    }
    const char* next = sql.c_str();
    const char* const end = next + sql.size();
    while (next < end) {
        Statement stmt;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), stmt.out(), &tail) !=
            SQLITE_OK) {
            setError(error, db_);
            return false;
        }
        next = tail;
        if (!stmt.get()) {
            continue;  // whitespace or a comment
        }
        if (readOnly_ && !sqlite3_stmt_readonly(stmt.get())) {
            if (error) {
                *error = "not a read-only statement";
            }
            return false;
        }
        const int columns = sqlite3_column_count(stmt.get());
        std::vector<std::optional<wire::CellType>> types(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (const char* declared = sqlite3_column_decltype(stmt.get(), c)) {
                types[static_cast<std::size_t>(c)] =
                    declaredInteger(declared) ? wire::CellType::Integer : wire::CellType::Text;
            }
        }
        std::vector<std::vector<RawCell>> rows;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (!result || columns == 0) {
                continue;
            }
            std::vector<RawCell> row(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                RawCell& cell = row[static_cast<std::size_t>(c)];
                cell.type = sqlite3_column_type(stmt.get(), c);
                auto& type = types[static_cast<std::size_t>(c)];
                if (cell.type != SQLITE_NULL && !type) {
                    type = cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT
                               ? wire::CellType::Integer
                               : wire::CellType::Text;
                }
                if (cell.type == SQLITE_NULL) {
                    continue;
                }
                // Both forms are taken now: the column's type may be settled by a later row.
                cell.number = sqlite3_column_int64(stmt.get(), c);
                cell.text = columnText16(stmt.get(), c);
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            setError(error, db_);
            return false;
        }
        if (result && columns > 0) {
            result->columns.clear();
            for (const auto& type : types) {
                result->columns.push_back(type.value_or(wire::CellType::Text));
            }
            result->rows.clear();
            result->rows.reserve(rows.size());
            for (auto& raw : rows) {
                std::vector<wire::Cell> row(raw.size());
                for (std::size_t c = 0; c < raw.size(); ++c) {
                    if (raw[c].type == SQLITE_NULL) {
                        continue;
                    }
                    if (result->columns[c] == wire::CellType::Text) {
                        row[c].text = std::move(raw[c].text);
                    } else {
                        row[c].number = static_cast<std::uint32_t>(raw[c].number);
                    }
                }
                result->rows.push_back(std::move(row));
            }
        }
    }
    return true;
}

bool Database::acceptChanges(const std::vector<std::string>& names, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) {
        setError(error, db_);
        return false;
    }
    if (!runLocked("BEGIN", nullptr, error)) {
        return false;
    }
    const std::string json = jsonArray(names);
    for (const char* sql : {acceptsql::kUpdate, acceptsql::kInsert, acceptsql::kRemove}) {
        if (!runWithNames(db_, sql, json)) {
            setError(error, db_);
            runLocked("ROLLBACK", nullptr, nullptr);
            return false;
        }
    }
    return runLocked("COMMIT", nullptr, error);
}

}  // namespace sim
