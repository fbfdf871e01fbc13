// The window's refresh cycle against the simulator: change detection and
// reporting, the alert (answered from a timer), the group tree, the table's
// restored place, the timer interval and the daily flush.
#include "app/RefreshMerge.h"
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"

#include "Answerer.h"
#include "ConsoleFixture.h"
#include "FakeClock.h"
#include "HardwareRows.h"
#include "Loopback.h"
#include "WindowAccess.h"
#include "simulator/BootServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <memory>

using namespace apptest;

// Drives the main window through its refresh cycle against the simulated service. Each slot gets a
// fresh fake clock, a started console fixture and an alert answerer from init. host_ rises by one
// at each init, so no two tests in a run give the fixture the same value.
class RefreshWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void caseDifferenceIsReportedOnce();
    void switchedChangeReportsThePreviousValuesAsOld();
    void reportFileDecidesAfterRestart();
    void clientTextForgesNoReportOrLogLine();
    void countsEveryChangedMachineAndRechecksTheSameCount();
    void staleChangeKeepsTheAcceptedRow();
    void machinesWithoutHardwareRows();
    void groupsInIdOrderWithOnlineCounts();
    void noGroupKeepsTheTreeAndRetriesSoonOnlyBeforeTheFirstGroups();
    void tickWithoutMachineListTouchesNothing_data();
    void tickWithoutMachineListTouchesNothing();
    void failedQueryTouchesNothing_data();
    void failedQueryTouchesNothing();
    void firstRefreshStopsAtTheFirstFailedQuery();
    void onlineCountsKeepTheirLastValues_data();
    void onlineCountsKeepTheirLastValues();
    void emptyMachineListIsAnEmptyTable();
    void vanishedGroupGivesAllWorkstations_data();
    void vanishedGroupGivesAllWorkstations();
    void placeFollowsTheMachines();
    void flushesAtNine();
    void intervalTwoStillRefreshes();

private:
    ConsoleEnvironment& env() { return fixture_->env(); }
    // With the change alert on unless told otherwise.
    brRigWatch& openWindow(const std::string& settings = "popover = true\r\n") {
        return fixture_->openWindow(settings);
    }
    // How often the text occurs in the log, as the fixture counts it; the tests pass whole lines
    // ending in "\r\n" or bare fragments.
    int logCount(const QString& text) const { return fixture_->logCount(text); }

    // Fake time starting at 10:30:15, which is the updatetime logged for changes seen before a
    // test moves the clock.
    std::unique_ptr<testsupport::FakeClock> clock_;
    std::unique_ptr<ConsoleFixture> fixture_;
    std::unique_ptr<AlertAnswerer> alerts_;
    int host_ = 1;
};

// The clock is set first, and the fixture must start before any slot runs; the answerer then
// replies to each alert the window raises.
void RefreshWindowTest::init() {
    clock_ = std::make_unique<testsupport::FakeClock>(
        testsupport::FakeClock::localTime(2026, 12, 16, 10, 30, 15));
    fixture_ = std::make_unique<ConsoleFixture>(12, host_++);
    QVERIFY(fixture_->start());
    alerts_ = std::make_unique<AlertAnswerer>();
}

// The fixture goes first, so what it owns is torn down while the answerer and the clock still
// exist.
void RefreshWindowTest::cleanup() {
    fixture_.reset();
    alerts_.reset();
    clock_.reset();
}

// A change that differs from the accepted CPU only in letter case raises one alert and one log
// line, and the report map, looked up here as "pc01", holds the new values; the next tick with the
// same change neither alerts nor logs again, while the row stays marked.
void RefreshWindowTest::caseDifferenceIsReportedOnce() {
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addChange("PC01", "intel i5"));
    brRigWatch& w = openWindow();
    QTRY_COMPARE(alerts_->counts, std::vector<int>{1});

    HardwareModel& model = *Access::model(w);
    // A marked cell shows the new value after a "%r|" prefix.
    QCOMPARE(model.data(model.index(0, CpuColumn)).toString(), QStringLiteral("%r|intel i5"));
    const QString line =
        "[Info] Hardware detail change(PC01)old(Intel i5,B450,16 GB,GTX)new(intel i5,B450,16 "
        "GB,GTX)updatetime(2026-12-16 10:30:15).\r\n";
    QCOMPARE(logCount(line), 1);
    QCOMPARE(logCount("[Info]  1 clients hardware information had changed.\r\n"), 1);
    const ReportDetailMap map = Access::reportDetail(w);
    QCOMPARE(map.size(), size_t(1));
    QCOMPARE(map.at("pc01"), std::string("intel i5,B450,16 GB,GTX"));

    Access::tick(w);
    settle();
    QCOMPARE(alerts_->counts, std::vector<int>{1});
    QCOMPARE(logCount("Hardware detail change("), 1);
    QCOMPARE(model.data(model.index(0, CpuColumn)).toString(), QStringLiteral("%r|intel i5"));
}

void RefreshWindowTest::switchedChangeReportsThePreviousValuesAsOld() {
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addChange("PC01", "i7"));
    brRigWatch& w = openWindow();
    QTRY_COMPARE(alerts_->counts, std::vector<int>{1});

    // A second change to i9 at time 300, a minute later on the clock, is logged with the first
    // change's i7 as old and 10:31:15 as updatetime; the report map then holds i9.
    QVERIFY(fixture_->addChange("PC01", "i9", 300));
    clock_->advanceMs(60000);
    Access::tick(w);
    QTRY_COMPARE(alerts_->counts, (std::vector<int>{1, 1}));
    QCOMPARE(logCount("[Info] Hardware detail change(PC01)old(i7,B450,16 GB,GTX)new(i9,B450,16 "
                      "GB,GTX)updatetime(2026-12-16 10:31:15).\r\n"),
             1);
    QCOMPARE(Access::reportDetail(w).at("PC01"), std::string("i9,B450,16 GB,GTX"));
}

// The report file decides after a restart: values that match the file raise nothing, yet the row
// is still marked; once the file holds other values, the same change is new and is logged against
// the accepted Intel i5.
void RefreshWindowTest::reportFileDecidesAfterRestart() {
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addChange("PC01", "i7"));
    env().writeSettings("");  // makes config/
    const std::string reported = "PC01|i7,B450,16 GB,GTX\r\n";
    {
        // Written before the window opens, so its first refresh compares against it.
        std::ofstream(env().dir() + "config/reportdetail.ini", std::ios::binary) << reported;
        brRigWatch& w = openWindow();
        settle();
        QVERIFY(alerts_->counts.empty());
        QCOMPARE(logCount("Hardware detail change("), 0);
        QCOMPARE(Access::model(w)->data(Access::model(w)->index(0, CpuColumn)).toString(),
                 QStringLiteral("%r|i7"));
        fixture_->closeWindow();  // the restart
    }
    {
        // This file holds i5, not the reported i7, so the change is new to the reopened window.
        std::ofstream(env().dir() + "config/reportdetail.ini", std::ios::binary)
            << "PC01|i5,B450,16 GB,GTX\r\n";
        openWindow();
        QTRY_COMPARE(alerts_->counts, std::vector<int>{1});
        QCOMPARE(logCount("Hardware detail change(PC01)old(Intel i5,B450,16 GB,GTX)new(i7,"), 1);
    }
}

void RefreshWindowTest::clientTextForgesNoReportOrLogLine() {
    // PC01's CPU would end its line and start one for PC02; a name holds a
    // line feed.
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addMachine("PC02"));
    QVERIFY(fixture_->addMachine("PC\n03"));
    QVERIFY(fixture_->addChange("PC01", "X\r\nPC02|i9"));
    QVERIFY(fixture_->addChange("PC\n03", "i7"));
    brRigWatch& w = openWindow();
    QTRY_COMPARE(alerts_->counts, std::vector<int>{2});
    // In the log the CPU's CR LF turns into two spaces and the name's line feed into one space
    // ("PC 03"), while the '|' stays.
    QCOMPARE(logCount("[Info] Hardware detail change(PC01)old(Intel i5,B450,16 GB,GTX)new(X  "
                      "PC02|i9,B450,16 GB,GTX)updatetime(2026-12-16 10:30:15).\r\n"),
             1);
    QCOMPARE(logCount("[Info] Hardware detail change(PC 03)old(Intel i5,B450,16 GB,GTX)new(i7,"
                      "B450,16 GB,GTX)updatetime(2026-12-16 10:30:15).\r\n"),
             1);
    // Each log line must start with a time and a bracketed level, so no client text has started a
    // line of its own.
    const QRegularExpression logLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[\\w+\\] "));
    const QStringList lines = env().logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QVERIFY2(logLine.match(line).hasMatch(), qPrintable(line));
    }

    // Moving to 9:00 makes this tick write the report file; "PC 03" comes before "PC01" because a
    // space sorts before a digit, and the '|' in the value has become a space.
    clock_->set(testsupport::FakeClock::localTime(2026, 12, 17, 9, 0, 0));
    Access::tick(w);
    QCOMPARE(env().readFile("config/reportdetail.ini"),
             std::string("PC 03|i7,B450,16 GB,GTX\r\nPC01|X  PC02 i9,B450,16 GB,GTX\r\n"));

    // After a restart the file holds PC01's change as reported, and PC02's
    // change to the values the forged line named is new. The name with the
    // line feed reads back as another name: its change is new once more.
    fixture_->closeWindow();
    QVERIFY(fixture_->addChange("PC02", "i9", 300));
    openWindow();
    // Three machines count as changed, PC01 among them, but only PC02 and PC 03 are logged anew.
    QTRY_COMPARE(alerts_->counts, (std::vector<int>{2, 3}));
    QCOMPARE(logCount("Hardware detail change(PC02)old(Intel i5,B450,16 GB,GTX)new(i9,B450,16 "
                      "GB,GTX)updatetime("),
             1);
    // PC 03 is logged twice because its key in the file, "PC 03", no longer matches the name
    // "PC\n03".
    QCOMPARE(logCount("Hardware detail change(PC 03)"), 2);
    QCOMPARE(logCount("Hardware detail change("), 4);
}

// Five machines change and four of them are already in the report file; PC05 alone sits in group
// 2.
void RefreshWindowTest::countsEveryChangedMachineAndRechecksTheSameCount() {
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('2','Upstairs');"));
    std::string file;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "PC0" + std::to_string(i);
        QVERIFY(fixture_->addMachine(name, i == 5 ? "2" : "1"));
        QVERIFY(fixture_->addChange(name, "i7"));
        if (i < 5) {
            file += name + "|i7,B450,16 GB,GTX\r\n";
        }
    }
    env().writeSettings("");
    std::ofstream(env().dir() + "config/reportdetail.ini", std::ios::binary) << file;
    QStringList logAtAlert;
    // Records the log as it is at the moment each alert shows, so the checks can tell what was
    // written before it.
    alerts_->onShown = [&](BrMessageBox*) { logAtAlert << env().logText(); };

    brRigWatch& w = openWindow();
    auto* treeView = w.findChild<QTreeView*>("treeView");
    ClientTreeViewModel& tree = *Access::treeModel(w);
    const QModelIndex all = tree.indexOf(Access::allNode(w));
    const QModelIndex group = tree.index(1, 0, all);
    // With group 2 selected, the first alert counts all five changed machines but logs only PC05,
    // and it moves the tree to the all-workstations node.
    treeView->setCurrentIndex(group);
    QTRY_COMPARE(alerts_->counts, std::vector<int>{5});
    QCOMPARE(logCount("[Info]  5 clients hardware information had changed.\r\n"), 1);
    QCOMPARE(logCount("Hardware detail change(PC05)"), 1);
    QCOMPARE(logCount("Hardware detail change("), 1);
    QTRY_COMPARE(treeView->currentIndex(), all);

    // With the group selected again and PC03 changed anew, the count is still 5: the alert shows
    // again, the "Recheck" line is written only after it was shown, and the tree keeps the group.
    treeView->setCurrentIndex(group);
    QVERIFY(fixture_->addChange("PC03", "i9", 300));
    Access::tick(w);
    QTRY_COMPARE(alerts_->counts, (std::vector<int>{5, 5}));
    QTRY_COMPARE(logCount("[Info] Recheck 5 clients hardware information had changed.\r\n"), 1);
    QVERIFY(!logAtAlert.last().contains("Recheck"));
    QCOMPARE(treeView->currentIndex(), tree.index(1, 0, tree.indexOf(Access::allNode(w))));
}

// An accepted time of 500 and a change at 499: the change is stale, so the row keeps Intel i5
// unmarked, and nothing is alerted, logged or stored in the report map.
void RefreshWindowTest::staleChangeKeepsTheAcceptedRow() {
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->exec("UPDATE tClient SET modifytime=500;"));
    QVERIFY(fixture_->addChange("PC01", "i7", 499));
    brRigWatch& w = openWindow();
    settle();
    HardwareModel& model = *Access::model(w);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, CpuColumn)).toString(), QStringLiteral("Intel i5"));
    QVERIFY(!recordAt(model, 0)->isChanged());
    QVERIFY(alerts_->counts.empty());
    QCOMPARE(logCount("Hardware detail change("), 0);
    QVERIFY(Access::reportDetail(w).empty());

    // The next real change is logged against what the table showed.
    QVERIFY(fixture_->addChange("PC01", "i9", 600));
    Access::tick(w);
    QTRY_COMPARE(alerts_->counts, std::vector<int>{1});
    QCOMPARE(logCount("[Info] Hardware detail change(PC01)old(Intel i5,B450,16 GB,GTX)new(i9,B450,"
                      "16 GB,GTX)updatetime(2026-12-16 10:30:15).\r\n"),
             1);
}

// PC07 and PC08 have machine entries but no hardware row; PC07 takes group 7 from tClientGroup,
// empty values show as "--" in the table, and PC08's record holds an empty groupId.
void RefreshWindowTest::machinesWithoutHardwareRows() {
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('7','Hall 7');"));
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->exec("INSERT INTO tPcBaseInfo VALUES('PC07');"));
    QVERIFY(fixture_->exec("INSERT INTO tClientGroup VALUES('PC07','7');"));
    QVERIFY(fixture_->exec("INSERT INTO tPcBaseInfo VALUES('PC08');"));
    brRigWatch& w = openWindow();
    HardwareModel& model = *Access::model(w);
    QCOMPARE(model.rowCount(), 3);
    const int grouped = rowOf(model, L"PC07");
    const int loose = rowOf(model, L"PC08");
    QVERIFY(grouped >= 0 && loose >= 0);
    QCOMPARE(model.data(model.index(grouped, GroupColumn)).toString(), QStringLiteral("Hall 7"));
    QCOMPARE(recordAt(model, grouped)->groupId, std::wstring(L"7"));
    QCOMPARE(model.data(model.index(grouped, CpuColumn)).toString(), QStringLiteral("--"));
    QCOMPARE(model.data(model.index(loose, GroupColumn)).toString(), QStringLiteral("--"));
    QCOMPARE(recordAt(model, loose)->groupId, std::wstring());
}

// The groups come in the order 10, 2, 9, the ids' text order; each label reads
// name[online/members], with the boot server listing PC01 and PC03.
void RefreshWindowTest::groupsInIdOrderWithOnlineCounts() {
    QVERIFY(fixture_->exec("DELETE FROM tGroup;"));
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('9','Nine');"));
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('10','Ten');"));
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('2','Two');"));
    QVERIFY(fixture_->addMachine("PC01", "10"));
    QVERIFY(fixture_->addMachine("PC02", "10"));
    QVERIFY(fixture_->addMachine("PC03", "2"));

    sim::BootServerOptions options;
    options.address = testsupport::loopbackAddress(12, 200);
    options.clients = {{1, "PC01", 0, false, 0, ""}, {2, "PC03", 0, false, 0, ""}};
    sim::BootServer boot(options);
    QVERIFY(boot.start());
    // inet_addr gives the boot server's address as a 32-bit value in network byte order, stored as
    // the integer of its server row.
    QVERIFY(fixture_->exec("INSERT INTO tServerIpMng VALUES(" +
                           std::to_string(inet_addr(options.address.c_str())) + ",1);"));

    brRigWatch& w = openWindow();
    QCOMPARE(groupLabels(w), (QStringList{"Ten[1/2]", "Two[1/1]", "Nine[0/0]"}));
    // The first group node carries the group id "10" in its user data.
    const QVariant data = Access::allNode(w)->child(0)->columnData(0).userData;
    QCOMPARE(data.value<brRigWatchTypes::TreeViewData>().value.toString(), QStringLiteral("10"));
}

// A refreshseg of 30 gives 30000 ms, but while no group has been seen yet the timer retries every
// 3000 ms and each tick logs the error.
void RefreshWindowTest::noGroupKeepsTheTreeAndRetriesSoonOnlyBeforeTheFirstGroups() {
    QVERIFY(fixture_->exec("DELETE FROM tGroup;"));
    QVERIFY(fixture_->addMachine("PC01"));
    brRigWatch& w = openWindow("refreshseg = 30\r\n");
    QCOMPARE(Access::timer(w).interval(), 3000);
    QVERIFY(Access::timer(w).isActive());
    QCOMPARE(logCount("[Error] Get no group infomation.\r\n"), 1);
    Access::tick(w);
    QCOMPARE(Access::timer(w).interval(), 3000);

    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('1','Hall');"));
    Access::tick(w);
    QCOMPARE(Access::timer(w).interval(), 30000);
    QVERIFY(Access::timer(w).isActive());
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/1]"});

    // Groups were seen: ticks without them keep the configured interval.
    QVERIFY(fixture_->exec("DELETE FROM tGroup;"));
    for (int tick = 0; tick < 2; ++tick) {
        Access::tick(w);
        QCOMPARE(Access::timer(w).interval(), 30000);
    }
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/1]"});
    // Four error lines: at opening, at the first tick, and at the two ticks after the delete.
    QCOMPARE(logCount("[Error] Get no group infomation.\r\n"), 4);
}

namespace {

// The ways the service fails to answer in the data rows: stopped, a reply delayed by 2500 ms, and
// a connection closed with no reply.
enum class Outage { Stopped, Silent, Closed };

// What the window shows and keeps of a refresh: the table's cells, the
// tree, the current cells and the selection, the previous change rows and
// the report-detail map.
QStringList keptState(const brRigWatch& w) {
    QStringList state;
    const HardwareModel& model = *Access::model(w);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) {
            cells << model.data(model.index(r, c)).toString();
        }
        state << "row " + cells.join('|');
    }
    state << "groups " + groupLabels(w).join(',');
    const auto* treeView = w.findChild<QTreeView*>("treeView");
    state << QString("tree current %1").arg(treeView->currentIndex().row());
    const BrAbstractTableView* view = table(w);
    state << QString("current %1,%2")
                 .arg(view->currentIndex().row())
                 .arg(view->currentIndex().column());
    for (const QModelIndex& index : view->selectionModel()->selectedRows(NameColumn)) {
        state << QString("selected %1").arg(index.row());
    }
    // Each previous change is kept as its name and hardware text.
    for (const auto& [name, info] : Access::lastChanges(w)) {
        state << "last " + QString::fromStdWString(name + L"|" + hardwareText(info));
    }
    for (const auto& [key, value] : Access::reportDetail(w)) {
        state << "report " + QString::fromStdString(key + "|" + value);
    }
    return state;
}

}  // namespace

void RefreshWindowTest::tickWithoutMachineListTouchesNothing_data() {
    QTest::addColumn<int>("outage");
    QTest::newRow("service stopped") << int(Outage::Stopped);
    QTest::newRow("silent for two waits") << int(Outage::Silent);
    QTest::newRow("closed without reply") << int(Outage::Closed);
}

// After a refresh with one reported change and two machines selected, a tick that gets no machine
// list must leave everything in keptState as it was, log one stop line and never reach the group
// query.
void RefreshWindowTest::tickWithoutMachineListTouchesNothing() {
    QFETCH(int, outage);
    for (const char* name : {"PC01", "PC02", "PC03"}) {
        QVERIFY(fixture_->addMachine(name));
    }
    QVERIFY(fixture_->addChange("PC01", "i7"));
    brRigWatch& w = openWindow();
    QTRY_COMPARE(alerts_->counts, std::vector<int>{1});
    selectMachines(w, {L"PC03", L"PC02"});
    const QStringList before = keptState(w);
    QVERIFY(before.contains("report PC01|i7,B450,16 GB,GTX"));
    QVERIFY(before.contains("last PC01|i7,B450,16 GB,GTX"));

    QVERIFY(fixture_->addChange("PC02", "i9"));
    // The number of statements received so far, so that only those sent during the outage are
    // compared.
    const std::size_t sent = fixture_->service().receivedSql().size();
    sim::Faults faults;
    switch (static_cast<Outage>(outage)) {
        case Outage::Stopped:
            env().stopService();
            break;
        case Outage::Silent:
            faults.delayMs = 2500;
            break;
        case Outage::Closed:
            faults.closeWithoutReply = true;
            break;
    }
    fixture_->service().setFaults(faults);
    Access::tick(w);
    settle();

    QCOMPARE(keptState(w), before);
    QCOMPARE(logCount("[Error] Refresh stopped: no answer from the service.\r\n"), 1);
    QCOMPARE(logCount("Get no group infomation."), 0);
    const std::vector<std::string> all = fixture_->service().receivedSql();
    const std::vector<std::string> duringOutage(all.begin() + sent, all.end());
    const std::string machineList = "select machine from tPcBaseInfo limit 50 offset 0;";
    // The idle connection closed without a reply: asked once more on a new one.
    const std::vector<std::vector<std::string>> asked = {
        {}, {machineList}, {machineList, machineList}};
    // Indexed by the outage's value: a stopped service receives nothing, a silent one the
    // machine-list query once, and one that closes the connection receives it twice.
    QCOMPARE(duringOutage, asked[outage]);
    QCOMPARE(alerts_->counts, std::vector<int>{1});

    // The next tick tries again, after a restart on the connections that the
    // restart closed while they were idle.
    fixture_->service().setFaults({});
    // Only the stopped service must be started again; the other rows just clear the fault.
    if (outage == int(Outage::Stopped)) {
        QVERIFY(env().startService());
    }
    Access::tick(w);
    // The recovered tick also reports PC02's i9, so the alert now counts two machines.
    QTRY_COMPARE(alerts_->counts, (std::vector<int>{1, 2}));
    QVERIFY(recordAt(*Access::model(w), rowOf(*Access::model(w), L"PC02"))->isChanged());
    // The stop line stays at one because a tick that refreshes logs none.
    QCOMPARE(logCount("Refresh stopped: no answer from the service."), 1);
}

namespace {

// The statements, or the one page of them, that a fault picks.
const char kHardwareSql[] = "from tClient A  left join";
// Pages hold 50 rows, so the pieces ending in "offset 50" pick only a query's second page.
const char kHardwarePage2Sql[] = "B.groupid=C.id order by modifytime limit 50 offset 50;";
const char kChangesPage1Sql[] = "from tClientChange order by modifytime limit 50 offset 0;";
const char kChangesPage2Sql[] = "from tClientChange order by modifytime limit 50 offset 50;";
const char kClientGroupsSql[] = "from tClientGroup A left join tGroup B";
const char kGroupsSql[] = "from tGroup A left join tClientGroup B";
const char kClientGroupIdsSql[] = "select name,groupid from tClientGroup order by name";
const char kServersSql[] = "from tServerIpMng";

// A closed connection comes with status 0; otherwise the service replies with status 1; onlySql
// confines this to the statements that contain sql.
sim::Faults failing(const char* sql, bool closed) {
    sim::Faults faults;
    faults.onlySql = sql;
    faults.closeWithoutReply = closed;
    faults.status = closed ? 0 : 1;
    return faults;
}

// The footer's line while the refresh has stopped; empty when it is hidden.
QString noAnswerLine(const brRigWatch& w) {
    const auto* label = child<QLabel>(w, "labelNoAnswer");
    return label->isHidden() ? QString() : label->text();
}

}  // namespace

// The confirmStep rows run refreshHardware, the hardware step alone, instead of a whole tick.
void RefreshWindowTest::failedQueryTouchesNothing_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("confirmStep");  // the hardware step alone, as after a confirm
    QTest::newRow("hardware query closed") << kHardwareSql << true << false;
    QTest::newRow("hardware query's page 2 status 1") << kHardwarePage2Sql << false << false;
    QTest::newRow("change query closed") << kChangesPage1Sql << true << false;
    QTest::newRow("change query's page 2 status 1") << kChangesPage2Sql << false << false;
    QTest::newRow("client-group query closed") << kClientGroupsSql << true << false;
    QTest::newRow("group query status 1") << kGroupsSql << false << false;
    QTest::newRow("unlisted count status 1") << kClientGroupIdsSql << false << false;
    QTest::newRow("unlisted count closed") << kClientGroupIdsSql << true << false;
    QTest::newRow("hardware step: hardware query closed") << kHardwareSql << true << true;
    QTest::newRow("hardware step: change query's page 2 status 1")
        << kChangesPage2Sql << false << true;
}

// 60 machines, so that the hardware query has two pages; 55 reported
// changes, PC0005's the oldest. Its newer row comes on page 2 of the change
// query, whose failure must not make the older row of page 1 its newest.
void RefreshWindowTest::failedQueryTouchesNothing() {
    QFETCH(QString, sql);
    QFETCH(bool, closed);
    QFETCH(bool, confirmStep);
    QVERIFY(fixture_->addMachines(60));
    // PC0005's change at 150 is the oldest; the others run from 201 to 255, with PC0005 skipped.
    QVERIFY(fixture_->addChange("PC0005", "i7", 150));
    for (int i = 1; i <= 55; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "PC%04d", i);
        if (i != 5) {
            QVERIFY(fixture_->addChange(name, "i7", 200 + i));
        }
    }
    brRigWatch& w = openWindow();
    QTRY_COMPARE(alerts_->counts, std::vector<int>{55});
    selectMachines(w, {L"PC0058", L"PC0057"});
    const QStringList before = keptState(w);
    QVERIFY(before.contains("report PC0005|i7,B450,16 GB,GTX"));
    QCOMPARE(noAnswerLine(w), QString());

    // At time 1000 this is the newest of 56 change rows, so ordered by modifytime it falls on page
    // 2.
    QVERIFY(fixture_->addChange("PC0005", "i9", 1000));
    fixture_->service().setFaults(failing(qPrintable(sql), closed));
    const auto step = [&] {
        if (confirmStep) {
            Access::refreshHardware(w);
        } else {
            Access::tick(w);
        }
        settle();
    };
    // The footer's line takes this time as the start of the outage.
    clock_->set(testsupport::FakeClock::localTime(2026, 12, 16, 10, 31, 15));
    step();
    QCOMPARE(keptState(w), before);
    // A closed connection is no answer; a status of 1 is an answer of no use.
    const QString stopped =
        closed ? QStringLiteral("Refresh stopped: no answer from the service.")
               : QStringLiteral("Refresh stopped: the service's answer could not be used.");
    // One error line per stopped refresh, worded after whether the connection closed or the reply
    // had status 1.
    QCOMPARE(logCount(QStringLiteral("[Error] %1\r\n").arg(stopped)), 1);
    QCOMPARE(logCount("Refresh stopped"), 1);
    const QString line =
        QStringLiteral("%1 from the service since 10:31:15. The table shows its last answer.")
            .arg(closed ? "No answer" : "No usable answer");
    QCOMPARE(noAnswerLine(w), line);

    // The line keeps the time of the first refresh that stopped.
    clock_->set(testsupport::FakeClock::localTime(2026, 12, 16, 10, 32, 15));
    step();
    QCOMPARE(keptState(w), before);
    QCOMPARE(logCount(stopped), 2);
    QCOMPARE(noAnswerLine(w), line);
    // Still the first refresh's 55 lines: nothing new is logged while refreshes stop.
    QCOMPARE(logCount("Hardware detail change("), 55);
    QCOMPARE(alerts_->counts, std::vector<int>{55});

    // The service answers again: PC0005's change is reported against the
    // values the table showed, and the line goes with the next whole tick.
    fixture_->service().setFaults({});
    // Only a whole tick clears the footer, in the confirmStep rows too.
    Access::tick(w);
    QTRY_COMPARE(alerts_->counts, (std::vector<int>{55, 55}));
    QCOMPARE(noAnswerLine(w), QString());
    // The old values are the earlier change's i7, and the updatetime is the clock's 10:32:15.
    QCOMPARE(logCount("[Info] Hardware detail change(PC0005)old(i7,B450,16 GB,GTX)new(i9,B450,16 "
                      "GB,GTX)updatetime(2026-12-16 10:32:15).\r\n"),
             1);
    QCOMPARE(logCount("Hardware detail change("), 56);
    QCOMPARE(Access::reportDetail(w).at("PC0005"), std::string("i9,B450,16 GB,GTX"));
}

// Against a service that stops answering at the hardware query, the window
// is built after that one query: nothing after it is asked.
void RefreshWindowTest::firstRefreshStopsAtTheFirstFailedQuery() {
    // The hardware query gets a closed connection; the later queries for changes and client groups
    // must then not be sent.
    QVERIFY(fixture_->addMachines(2, 1));
    fixture_->service().setFaults(failing(kHardwareSql, true));
    brRigWatch& w = openWindow();
    settle();
    const std::vector<std::string> sent = fixture_->service().receivedSql();
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const std::string& text) {
        return text.find(kHardwareSql) != std::string::npos;
    }));
    for (const char* later : {"from tClientChange", kClientGroupsSql}) {
        QVERIFY2(std::none_of(sent.begin(), sent.end(),
                              [later](const std::string& text) {
                                  return text.find(later) != std::string::npos;
                              }),
                 later);
    }
    // No row and no group, as the window holds no earlier answer to show.
    QCOMPARE(Access::model(w)->rowCount(), 0);
    QCOMPARE(groupLabels(w), QStringList());
    QCOMPARE(logCount("[Error] Refresh stopped: no answer from the service.\r\n"), 1);
    QCOMPARE(noAnswerLine(w),
             QStringLiteral(
                 "No answer from the service since 10:30:15. The table shows its last answer."));
    // The timer runs at 60000 ms, not at the 3000 ms seen when the group query answers with no
    // groups.
    QCOMPARE(Access::timer(w).interval(), 60000);

    fixture_->service().setFaults({});
    // Once the service answers, one tick fills the table and the tree, raises the alert and hides
    // the footer line.
    Access::tick(w);
    QTRY_COMPARE(alerts_->counts, std::vector<int>{1});
    QCOMPARE(Access::model(w)->rowCount(), 2);
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/2]"});
    QCOMPARE(noAnswerLine(w), QString());
}

void RefreshWindowTest::onlineCountsKeepTheirLastValues_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("request");  // among those of the statement in a tick
    QTest::newRow("server list status 1") << kServersSql << 0;
    // The group query's own count of the members comes first.
    QTest::newRow("client-group list status 1") << kClientGroupIdsSql << 1;
}

// One online machine of two gives Hall[1/2]; when the server list or the client-group count fails
// in the next tick, the online count stays at 1 while the member count rises to 3, and the refresh
// does not stop.
void RefreshWindowTest::onlineCountsKeepTheirLastValues() {
    QFETCH(QString, sql);
    QFETCH(int, request);
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addMachine("PC02"));
    sim::BootServerOptions options;
    options.address = testsupport::loopbackAddress(12, 201);
    options.clients = {{1, "PC01", 0, false, 0, ""}};
    sim::BootServer boot(options);
    QVERIFY(boot.start());
    QVERIFY(fixture_->exec("INSERT INTO tServerIpMng VALUES(" +
                           std::to_string(inet_addr(options.address.c_str())) + ",1);"));
    brRigWatch& w = openWindow();
    QCOMPARE(groupLabels(w), QStringList{"Hall[1/2]"});

    QVERIFY(fixture_->addMachine("PC03"));
    sim::Faults faults = failing(qPrintable(sql), false);
    // onlyRequest picks which matching request fails: 0 for the server list, 1 for the
    // client-group list.
    faults.onlyRequest = request;
    fixture_->service().setFaults(faults);
    Access::tick(w);
    QCOMPARE(groupLabels(w), QStringList{"Hall[1/3]"});
    QCOMPARE(Access::model(w)->rowCount(), 3);
    QCOMPARE(logCount("Refresh stopped"), 0);
    QCOMPARE(noAnswerLine(w), QString());

    // A count that ran, with nobody online, is 0.
    fixture_->service().setFaults({});
    // With the boot server stopped, the count runs and finds nobody online.
    boot.stop();
    Access::tick(w);
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/3]"});
}

// An empty machine list is an answer: the table empties, Hall shows 0/0 and the refresh does not
// stop.
void RefreshWindowTest::emptyMachineListIsAnEmptyTable() {
    QVERIFY(fixture_->addMachine("PC01"));
    brRigWatch& w = openWindow();
    QCOMPARE(Access::model(w)->rowCount(), 1);
    QVERIFY(fixture_->exec("DELETE FROM tPcBaseInfo;"));
    Access::tick(w);
    QCOMPARE(Access::model(w)->rowCount(), 0);
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/0]"});
    QCOMPARE(logCount("Refresh stopped"), 0);
}

// The selected group node goes away at a refresh; one that stays keeps its place.
void RefreshWindowTest::vanishedGroupGivesAllWorkstations_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("kept");
    // Changing the id or deleting the group removes node "2"; renaming keeps it.
    QTest::addRow("id changed") << "UPDATE tGroup SET id='3' WHERE id='2';"
                                   "UPDATE tClientGroup SET groupid='3' WHERE groupid='2';"
                                << false;
    QTest::addRow("deleted") << "DELETE FROM tGroup WHERE id='2';" << false;
    QTest::addRow("renamed") << "UPDATE tGroup SET name='Attic' WHERE id='2';" << true;
}

void RefreshWindowTest::vanishedGroupGivesAllWorkstations() {
    QFETCH(QString, sql);
    QFETCH(bool, kept);
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('2','Upstairs');"));
    QVERIFY(fixture_->addMachines(3, 3, "1", "HA"));
    QVERIFY(fixture_->addMachines(2, 2, "2", "UP"));
    brRigWatch& w = openWindow("");  // no alert, which would pick "All Workstations"
    HardwareModel& model = *Access::model(w);
    auto* tree = child<QTreeView>(w, "treeView");
    ClientTreeViewModel& treeModel = *Access::treeModel(w);
    // Selects the second group, the UP machines, which leaves 2 rows in the table.
    tree->setCurrentIndex(treeModel.index(1, 0, treeModel.indexOf(Access::allNode(w))));
    QCOMPARE(model.rowCount(), 2);
    selectMachines(w, {L"UP0001"});

    QVERIFY(fixture_->exec(sql.toStdString()));
    Access::tick(w);

    const QModelIndex all = treeModel.indexOf(Access::allNode(w));
    // Only the renamed group keeps the tree on its node; the others fall back to the
    // all-workstations node.
    QCOMPARE(tree->currentIndex(), kept ? treeModel.index(1, 0, all) : all);
    // The group filter follows the key: empty after the fallback, showing all 5 machines, or "2",
    // keeping the 2 UP rows.
    QCOMPARE(Access::groupKey(w), kept ? QStringLiteral("2") : QString());
    QCOMPARE(model.groupFilter(), Access::groupKey(w));
    QCOMPARE(model.rowCount(), kept ? 2 : 5);
    // The selected machine stays selected, wherever its row went.
    const QModelIndexList selected = table(w)->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.front().row(), rowOf(model, L"UP0001"));

    // A click on a group node after the fallback filters again.
    tree->setCurrentIndex(treeModel.index(0, 0, all));
    QCOMPARE(model.rowCount(), 3);
}

// Sixty machines and 150-pixel columns let both scroll bars move; after two changed machines go to
// the top, the selection, the current cell and the scroll positions must follow the same machines.
void RefreshWindowTest::placeFollowsTheMachines() {
    for (int i = 0; i < 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "PC%02d", i);
        QVERIFY(fixture_->addMachine(name));
    }
    brRigWatch& w = openWindow("");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* view = w.findChild<BrAbstractTableView*>("ContentView");
    HardwareModel& model = *Access::model(w);
    QCOMPARE(model.rowCount(), 60);
    for (int c = 0; c < model.columnCount(); ++c) {
        view->setColumnWidth(c, 150);
    }

    // PC20 and PC21 selected, PC40 current; scrolled down and right.
    QItemSelectionModel* selection = view->selectionModel();
    for (const wchar_t* name : {L"PC20", L"PC21"}) {
        const int row = rowOf(model, name);
        selection->select(model.index(row, NameColumn),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const int currentBefore = rowOf(model, L"PC40");
    selection->setCurrentIndex(model.index(currentBefore, NameColumn),
                               QItemSelectionModel::NoUpdate);
    // The model is told the current machine by its name as well.
    model.setCurrentName("PC40");
    QApplication::processEvents();
    view->verticalScrollBar()->setValue(10);
    view->horizontalScrollBar()->setValue(450);
    // The column at x 0 after scrolling right by 450 pixels; with 150-pixel columns it lies past
    // the first.
    const int leftColumn = view->columnAt(0);
    QVERIFY(leftColumn > 0);
    const int vertical = view->verticalScrollBar()->value();
    const int horizontal = view->horizontalScrollBar()->value();

    // Two machines change and move to the top.
    QVERIFY(fixture_->addChange("PC50", "i7"));
    QVERIFY(fixture_->addChange("PC55", "i7"));
    Access::tick(w);

    QCOMPARE(rowOf(model, L"PC50"), 0);
    QCOMPARE(view->currentIndex(), model.index(rowOf(model, L"PC40"), leftColumn));
    // PC50 and PC55 moved above PC40, so its row is two lower.
    QCOMPARE(rowOf(model, L"PC40"), currentBefore + 2);
    QList<int> selected;
    for (const QModelIndex& index : selection->selectedRows(NameColumn)) {
        selected << index.row();
    }
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<int>{rowOf(model, L"PC20"), rowOf(model, L"PC21")}));
    // Whole rows stay selected: two rows times every column.
    QCOMPARE(selection->selectedIndexes().size(), 2 * model.columnCount());
    // The scroll positions do not move to follow the current row.
    QCOMPARE(view->verticalScrollBar()->value(), vertical);
    QCOMPARE(view->horizontalScrollBar()->value(), horizontal);
}

// The report file is written at the first tick at or after 9:00 of a day: not at 8:59:59, but at
// 9:00:40, and not again at 9:01 that day even though PC01 changed to i9.
void RefreshWindowTest::flushesAtNine() {
    QVERIFY(fixture_->addMachine("PC01"));
    QVERIFY(fixture_->addChange("PC01", "i7"));
    brRigWatch& w = openWindow("");
    const std::string path = env().dir() + "config/reportdetail.ini";

    clock_->set(testsupport::FakeClock::localTime(2026, 12, 17, 8, 59, 59));
    Access::tick(w);
    QVERIFY(!QFile::exists(QString::fromStdString(path)));

    clock_->set(testsupport::FakeClock::localTime(2026, 12, 17, 9, 0, 40));
    Access::tick(w);
    QCOMPARE(env().readFile("config/reportdetail.ini"), std::string("PC01|i7,B450,16 GB,GTX\r\n"));
    QCOMPARE(logCount("[Info]  Flush report detail.\r\n"), 1);

    clock_->set(testsupport::FakeClock::localTime(2026, 12, 17, 9, 1, 0));
    QVERIFY(fixture_->addChange("PC01", "i9", 300));
    Access::tick(w);
    QCOMPARE(env().readFile("config/reportdetail.ini"), std::string("PC01|i7,B450,16 GB,GTX\r\n"));

    // A tick at nine that gets no machine list still writes the map it keeps.
    QVERIFY(QFile::remove(QString::fromStdString(path)));
    env().stopService();
    clock_->set(testsupport::FakeClock::localTime(2026, 12, 18, 9, 0, 5));
    // The next day at 9:00:05, with the service stopped, the file gets the i9 that the map took at
    // 9:01, and a second flush line is logged.
    Access::tick(w);
    QCOMPARE(logCount("Refresh stopped: no answer from the service."), 1);
    QCOMPARE(env().readFile("config/reportdetail.ini"), std::string("PC01|i9,B450,16 GB,GTX\r\n"));
    QCOMPARE(logCount("[Info]  Flush report detail.\r\n"), 2);
}

// A refreshseg of 2 gives a 2000 ms timer, and a tick at that interval still adds PC02's row.
void RefreshWindowTest::intervalTwoStillRefreshes() {
    QVERIFY(fixture_->addMachine("PC01"));
    brRigWatch& w = openWindow("refreshseg = 2\r\n");
    QCOMPARE(Access::timer(w).interval(), 2000);
    QCOMPARE(Access::model(w)->rowCount(), 1);
    QVERIFY(fixture_->addMachine("PC02"));
    Access::tick(w);
    QCOMPARE(Access::model(w)->rowCount(), 2);
}

// QTEST_MAIN supplies main and the application; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(RefreshWindowTest)
#include "RefreshWindowTest.moc"
