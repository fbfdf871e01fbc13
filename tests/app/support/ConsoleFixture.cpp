/*
 * Builds each test's console around a ConsoleEnvironment. The constructor points autostart at a
 * temporary folder and creates the logger. start() brings up the simulator and seeds group 1, and
 * the add* helpers insert rows into the simulator's tables through exec. build() and openWindow()
 * create the main window against the simulator's address. The destructor tears down in reverse:
 * the window first, so its exit work runs while the logger and the two global service clients
 * still exist, then the logger, the clients and the autostart override.
 */
#include "ConsoleFixture.h"

#include "app/AutoStart.h"
#include "app/Globals.h"
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"

#include <QtGlobal>

namespace apptest {

ConsoleFixture::ConsoleFixture(int net, int host, const std::string& password)
    : env_(net, host, password) {
    // Never the system's autostart folder.
    setAutoStartFolderForTesting(autostartDir_.path() + "autostart");
    createLogger();
}

ConsoleFixture::~ConsoleFixture() {
    // The window goes first, since destroying it runs its saves at exit and those may still reach
    // the logger and g_agentService or g_machineService.
    window_.reset();
    destroyLogger();
    g_agentService.reset();
    g_machineService.reset();
    setAutoStartFolderForTesting({});
}

bool ConsoleFixture::start() {
    // The && stops early, so the group row is inserted only once the simulator has bound its
    // ports; either failure gives false.
    return env_.startService() && exec("INSERT INTO tGroup VALUES('1','Hall');");
}

bool ConsoleFixture::exec(const std::string& sql) {
    if (env_.service().exec(sql)) {
        return true;
    }
    qWarning("SQL failed: %s", sql.c_str());
    return false;
}

bool ConsoleFixture::addMachine(const std::string& name, const std::string& group,
                                const std::string& cpu) {
    // Each statement runs only if the one before succeeded. For example, addMachine("PC1") inserts
    // 'PC1' into tPcBaseInfo, ('PC1','1') into tClientGroup, and a tClient row with the accepted
    // time 100.
    return exec("INSERT INTO tPcBaseInfo VALUES('" + name + "');") &&
           exec("INSERT INTO tClientGroup VALUES('" + name + "','" + group + "');") &&
           exec("INSERT INTO tClient VALUES('" + name + "','B450','" + cpu +
                "','16 GB','GTX','1920*1080','60',100,1000);");
}

bool ConsoleFixture::addChange(const std::string& name, const std::string& cpu, int time,
                               const std::string& memory) {
    // The time is spliced in as a bare number, not a quoted string, so the column compares
    // numerically.
    return exec("INSERT INTO tClientChange VALUES('" + name + "','B450','" + cpu + "','" + memory +
                "','GTX'," + std::to_string(time) + ");");
}

bool ConsoleFixture::addMachines(int count, int changed, const std::string& group,
                                 const std::string& prefix) {
    // numbers(3) yields a recursive CTE whose rows are i = 1, 2, 3; each INSERT below is prefixed
    // with it so one statement inserts all rows.
    const auto numbers = [](int last) {
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(last) + ") ";
    };
    // printf('PC%04d', i) gives "PC0001" for i = 1. Past 9999 the name simply takes a fifth digit.
    const std::string name = "printf('" + prefix + "%04d', i)";
    // The change rows reuse the same name expression counted from 1, so exactly the first
    // `changed` machines get one. A zero skips that statement, since an empty CTE range is never
    // run.
    return exec(numbers(count) + "INSERT INTO tPcBaseInfo SELECT " + name + " FROM n;") &&
           exec(numbers(count) + "INSERT INTO tClientGroup SELECT " + name + ", '" + group +
                "' FROM n;") &&
           exec(numbers(count) + "INSERT INTO tClient SELECT " + name +
                ", 'B450', 'Intel i5', '16 GB', 'GTX', '1920*1080', '60', 100, 1000 FROM n;") &&
           (changed == 0 || exec(numbers(changed) + "INSERT INTO tClientChange SELECT " + name +
                                 ", 'B450', 'i7', '16 GB', 'GTX', 200 FROM n;"));
}

brRigWatch& ConsoleFixture::build() {
    window_.reset();
    // The old window is destroyed before the new one logs in, so two windows never hold
    // connections to the simulator at once.
    window_ = std::make_unique<brRigWatch>(QString::fromStdString(env_.address()));
    return *window_;
}

brRigWatch& ConsoleFixture::openWindow(const std::string& settings) {
    env_.writeServiceSettings(settings);
    return build();
}

void ConsoleFixture::closeWindow() {
    window_.reset();
}

// Only statements containing both "from tClientChange" and "offset 0;" count. A refresh that reads
// three pages, say offsets 0, 2500 and 5000, therefore adds one.
int ConsoleFixture::hardwareRefreshes() const {
    int count = 0;
    for (const std::string& sql : env_.service().receivedSql()) {
        if (sql.find("from tClientChange") != std::string::npos &&
            sql.find("offset 0;") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

BrAbstractTableView* table(const QWidget& window) {
    // A missing "ContentView" ends the test program through child's qFatal rather than returning
    // null.
    return child<BrAbstractTableView>(window, "ContentView");
}

}  // namespace apptest
