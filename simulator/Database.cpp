#include "simulator/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "simulator/ResultBuilder.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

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

// The tables of the schema: the only ones SQL from the wire reads.
constexpr const char* kOwnTables[] = {"tPcBaseInfo", "tGroup",        "tClientGroup",
                                      "tClient",     "tClientChange", "tClientTemperature",
                                      "tServerIpMng"};

// What SQL from the wire may call: the console's count() and the usual
// scalar, aggregate, date and time functions, none of which reaches outside
// its arguments.
constexpr const char* kWireFunctions[] = {
    "abs",      "avg",      "char",         "coalesce",     "count",
    "date",     "datetime", "format",       "glob",         "group_concat",
    "hex",      "ifnull",   "iif",          "instr",        "julianday",
    "length",   "like",     "likelihood",   "likely",       "lower",
    "ltrim",    "max",      "min",          "nullif",       "printf",
    "quote",    "replace",  "round",        "rtrim",        "sign",
    "strftime", "substr",   "substring",    "sum",          "time",
    "total",    "trim",     "typeof",       "unicode",      "unixepoch",
    "unlikely", "upper",    "current_date", "current_time", "current_timestamp",
};

// SQLite's advice on limits for untrusted SQL, where the console's
// statements and the wire leave room for it.
constexpr struct {
    int id;
    int value;
} kWireLimits[] = {
    // No value longer than an answer holds.
    {SQLITE_LIMIT_LENGTH, static_cast<int>(wire::kMaxReply)},
    // A request of 64 KiB holds at most 32,745 units: 98,235 bytes of UTF-8.
    {SQLITE_LIMIT_SQL_LENGTH, 100000},
    {SQLITE_LIMIT_COLUMN, 100},
    {SQLITE_LIMIT_EXPR_DEPTH, 10},
    {SQLITE_LIMIT_COMPOUND_SELECT, 3},
    {SQLITE_LIMIT_VDBE_OP, 25000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 10},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 10},
};

// Virtual-machine steps between two looks at the clock, and the time between
// two asks whether the statement is still wanted.
constexpr int kProgressSteps = 1000;
constexpr auto kWantedCheckEvery = std::chrono::milliseconds(20);
constexpr int kBusySleepMs = 10;

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

template <std::size_t N>
bool listed(const char* name, const char* const (&names)[N]) {
    for (const char* n : names) {
        if (sqlite3_stricmp(name, n) == 0) {
            return true;
        }
    }
    return false;
}

void setError(std::string* error, sqlite3* db) {
    if (error) {
        *error = db ? sqlite3_errmsg(db) : "database not open";
    }
}

void setError(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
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

// SQLite makes a new database file with mode 0644 (less the umask), which
// lets every local user read it and hold a lock on it: a file that does not
// exist yet is made here first, for its owner only. Memory databases and
// URIs are SQLite's own.
void createPrivately(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) {
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

// While a call holds the lock, what its statements consult: whether the
// caller still wants them, and until when they may run.
class CallScope {
public:
    CallScope(const Database::Wanted*& slot, Clock::time_point& deadline,
              const Database::Wanted& wanted, Clock::time_point until)
        : slot_(slot), deadline_(deadline) {
        slot_ = wanted ? &wanted : nullptr;
        deadline_ = until;
    }
    ~CallScope() {
        slot_ = nullptr;
        deadline_ = Clock::time_point::max();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    const Database::Wanted*& slot_;
    Clock::time_point& deadline_;
};

}  // namespace

const char* schemaSql() {
    return kSchema;
}

Database::Database(const std::string& path) {
    // Process-wide: every connection of the process draws on this heap.
    sqlite3_hard_heap_limit64(kSqliteHeapLimit);

    // A memory database is shared by the two connections under a name of
    // this object's own.
    const bool memory = path.empty() || path == ":memory:";
    std::string name = path;
    if (memory) {
        char unique[64];
        std::snprintf(unique, sizeof unique, "file:rigwatch-sim-%p?mode=memory&cache=shared",
                      static_cast<void*>(this));
        name = unique;
    } else {
        createPrivately(path);
    }
    const int opened = sqlite3_open_v2(name.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                           SQLITE_OPEN_FULLMUTEX | (memory ? SQLITE_OPEN_URI : 0),
                                       nullptr);
    if (opened == SQLITE_OK) {
        sqlite3_busy_handler(db_, &Database::busy, this);
        // Nothing of ours attaches.
        sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    }
    // A file that is not a database opens; the schema's statements find out.
    if (opened != SQLITE_OK || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        openError_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    } else if (!openWire(name, memory)) {
        openError_ = wire_ ? sqlite3_errmsg(wire_) : "out of memory";
    }
    if (!openError_.empty()) {
        sqlite3_close(wire_);
        wire_ = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Database::~Database() {
    sqlite3_close(wire_);
    sqlite3_close(db_);
}

// SQLite's guidance for untrusted SQL: defensive, no trusted schema, no
// two-argument fts3_tokenizer, no extension loading, small limits, a
// progress handler and the authorizer; on top, no writes at all (a file
// opened read-only, query_only) and temporary storage in memory, which the
// heap limit bounds.
bool Database::openWire(const std::string& name, bool memory) {
    const int flags = SQLITE_OPEN_FULLMUTEX |
                      (memory ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI : SQLITE_OPEN_READONLY);
    if (sqlite3_open_v2(name.c_str(), &wire_, flags, nullptr) != SQLITE_OK) {
        return false;
    }
    const struct {
        int op;
        int value;
    } configs[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto& config : configs) {
        int now = -1;
        if (sqlite3_db_config(wire_, config.op, config.value, &now) != SQLITE_OK ||
            now != config.value) {
            return false;
        }
    }
    for (const auto& limit : kWireLimits) {
        sqlite3_limit(wire_, limit.id, limit.value);
    }
    if (sqlite3_exec(wire_, "PRAGMA query_only = ON; PRAGMA temp_store = MEMORY;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_handler(wire_, &Database::busy, this);
    sqlite3_progress_handler(wire_, kProgressSteps, &Database::progress, this);
    return sqlite3_set_authorizer(wire_, &Database::authorize, this) == SQLITE_OK;
}

bool Database::exec(const std::string& sql, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return runLocked(db_, sql, nullptr, kUnbounded, error);
}

bool Database::query(const std::string& sql, wire::ResultSet& result, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    result = {};
    wire::EncodedResultSet rows;
    if (!runLocked(db_, sql, &rows, kUnbounded, error)) {
        return false;
    }
    return wire::decodeResultSet(rows, result);
}

bool Database::readOnlyQuery(const std::string& sql, wire::EncodedResultSet& result,
                             std::string* error, const Wanted& wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    result = {};
    if (!loadFileTables(error)) {
        return false;
    }
    const auto now = Clock::now();
    CallScope scope(wanted_, deadline_, wanted, now + std::chrono::milliseconds(kWireStatementMs));
    // Asked at the first look: work for a client that has gone is not done
    // while the others wait in line.
    nextWantedCheck_ = now;
    const bool ran = runLocked(
        wire_, sql, &result, wire::kMaxReply - wire::kHeaderSize - wire::kResultSetHeadSize, error);
    if (!ran) {
        result = {};
    }
    return ran;
}

bool Database::readOnlyQuery(const std::string& sql, wire::ResultSet& result, std::string* error) {
    wire::EncodedResultSet rows;
    result = {};
    return readOnlyQuery(sql, rows, error) && wire::decodeResultSet(rows, result);
}

bool Database::loadFileTables(std::string* error) {
    fileTables_.clear();
    Statement stmt;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')",
                           -1, stmt.out(), nullptr) != SQLITE_OK) {
        setError(error, db_);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        fileTables_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    }
    if (rc != SQLITE_DONE) {
        setError(error, db_);
        return false;
    }
    return true;
}

bool Database::fileTable(const char* name) const {
    for (const std::string& table : fileTables_) {
        if (sqlite3_stricmp(name, table.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The wire's connection allows selects and the reads and calls in them:
// reads of the seven tables, reads of a WITH name, and the functions listed.
// A read of a table without any of its columns (count(*)) names the table
// and a column "", and no database unless the statement names one; that is
// all a WITH name read so gets, so such a read is let through for a name
// that no table or view of the file and none of SQLite's own has. A virtual
// table (a pragma's, json_each, dbstat, a full-text table) is refused as it
// is made for the statement, which asks to update the schema table, and
// again by its reads. VACUUM asks nothing; runLocked() refuses it.
int Database::authorize(void* self, int action, const char* a, const char* b, const char* database,
                        const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ: {  // a: the table, b: the column
            if (!a) {
                return SQLITE_DENY;
            }
            if (listed(a, kOwnTables)) {
                return !database || sqlite3_stricmp(database, "main") == 0 ? SQLITE_OK
                                                                           : SQLITE_DENY;
            }
            const bool withName = b && !*b && !database && sqlite3_strnicmp(a, "sqlite_", 7) != 0 &&
                                  !static_cast<const Database*>(self)->fileTable(a);
            return withName ? SQLITE_OK : SQLITE_DENY;
        }
        case SQLITE_FUNCTION:  // b: the function
            return b && listed(b, kWireFunctions) ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

// Stops a statement from the wire at its deadline, or once its caller no
// longer wants it (the client has gone, the server stops).
int Database::progress(void* self) {
    auto& d = *static_cast<Database*>(self);
    const auto now = Clock::now();
    if (now >= d.deadline_) {
        return 1;
    }
    if (d.wanted_ && now >= d.nextWantedCheck_) {
        d.nextWantedCheck_ = now + kWantedCheckEvery;
        return (*d.wanted_)() ? 0 : 1;
    }
    return 0;
}

// Waits up to kBusyMs for a lock another process holds, less once the
// statement's deadline comes or its caller no longer wants it.
int Database::busy(void* self, int count) {
    auto& d = *static_cast<Database*>(self);
    const auto now = Clock::now();
    if (count == 0) {
        d.busySince_ = now;
    }
    if (now - d.busySince_ >= std::chrono::milliseconds(kBusyMs) || now >= d.deadline_ ||
        (d.wanted_ && !(*d.wanted_)())) {
        return 0;
    }
    sqlite3_sleep(kBusySleepMs);
    return 1;
}

bool Database::runLocked(sqlite3* db, const std::string& sql, wire::EncodedResultSet* result,
                         std::size_t maxCells, std::string* error) {
    if (!db) {
        setError(error, db);
        return false;
    }
    const char* next = sql.c_str();
    const char* const end = next + sql.size();
    while (next < end) {
        Statement stmt;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), stmt.out(), &tail) !=
            SQLITE_OK) {
            setError(error, db);
            return false;
        }
        if (!stmt.get()) {
            // Whitespace or a comment; SQLite does not read past a NUL.
            if (tail <= next) {
                setError(error, "not SQL");
                return false;
            }
            next = tail;
            continue;
        }
        next = tail;
        const int columns = sqlite3_column_count(stmt.get());
        // VACUUM asks the authorizer nothing (and of the temp schema compiles
        // to no step at all): from the wire, only statements that answer rows.
        if (db == wire_ && columns == 0) {
            setError(error, "not a query");
            return false;
        }
        const bool keep = result && columns > 0;
        ResultBuilder rows(stmt.get(), maxCells);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (!keep) {
                continue;
            }
            const ResultBuilder::Outcome added = rows.addRow();
            if (added == ResultBuilder::Outcome::TooLong) {
                setError(error, "the answer is longer than a reply holds");
                return false;
            }
            if (added == ResultBuilder::Outcome::OutOfMemory) {
                setError(error, db);
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            setError(error, db);
            return false;
        }
        if (keep && rows.finish(*result) != ResultBuilder::Outcome::Ok) {
            setError(error, "the answer is longer than a reply holds");
            return false;
        }
    }
    return true;
}

bool Database::runOwn(const std::string& sql, std::string* error) {
    return runLocked(db_, sql, nullptr, kUnbounded, error);
}

bool Database::acceptChanges(const std::vector<std::string>& names, std::string* error,
                             const Wanted& wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) {
        setError(error, db_);
        return false;
    }
    CallScope scope(wanted_, deadline_, wanted, Clock::time_point::max());
    if (!runOwn("BEGIN", error)) {
        return false;
    }
    const std::string json = jsonArray(names);
    for (const char* sql : {acceptsql::kUpdate, acceptsql::kInsert, acceptsql::kRemove}) {
        if (!runWithNames(db_, sql, json)) {
            setError(error, db_);
            runOwn("ROLLBACK", nullptr);
            return false;
        }
    }
    // A COMMIT that fails (another process holds a read on the file) leaves
    // the transaction open: it goes, or the file stays locked and every
    // later confirm fails.
    if (!runOwn("COMMIT", error)) {
        runOwn("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

}  // namespace sim
