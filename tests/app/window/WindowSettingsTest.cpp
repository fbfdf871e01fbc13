// The main window's settings: the file of each kind at construction, the
// value rules, the report-detail map pruned by the service, the check-box
// write and the saves at exit.
#include "ConsoleFixture.h"
#include "HardwareRows.h"
#include "Loopback.h"
#include "OddFiles.h"
#include "WindowAccess.h"
#include "app/Globals.h"
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"

#include "app/ReportDetail.h"
#include "app/SettingsValues.h"
#include "views/HeaderColumn.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QtTest>
#include <string>

using namespace apptest;
using testsupport::OddFile;

namespace {

// The loopback net of this folder's tests.
constexpr int kNet = 11;

// The width expected for a column when the settings give none: what headerWidth reads from the
// header table's entry for it.
int headerDefault(int column) {
    return headerWidth(g_hardwareHeaderMap.at(column));
}

}  // namespace

// Each test builds a fresh ConsoleFixture per data row with its own host on kNet. host_ counts
// them, and pollsTheServiceOfTheLogin takes one more host for its second simulator.
class WindowSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void fileKinds_data();
    void fileKinds();
    void pollsTheServiceOfTheLogin_data();
    void pollsTheServiceOfTheLogin();
    void reportDetailPruned_data();
    void reportDetailPruned();
    void checkBoxWrite_data();
    void checkBoxWrite();
    void savesAtExit();

private:
    int host_ = 0;
};

// What the window makes of the settings file it finds at construction. "@"
// in a file stands for the simulator's address; `odd` >= 0 puts that
// testsupport::OddFile at the file's path instead.
void WindowSettingsTest::fileKinds_data() {
    QTest::addColumn<bool>("configDir");
    QTest::addColumn<QByteArray>("file");  // null: no file
    QTest::addColumn<int>("odd");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<QString>("flags");  // autostart, onlychange, popover, forceshow
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("width0");  // -1: the header table's

    // In fileKinds only the first @ is replaced by the simulator's address.
    const QByteArray service = "[config]\r\nip = @\r\n";
    const QStringList none;
    // This is the only row whose folder is missing. The window keeps an empty ini path and logs
    // the warning, and the defaults hold: flags 0001 and 60 seconds.
    QTest::newRow("no config folder")
        << false << QByteArray() << -1 << false
        << QStringList{"[Warning] failed to locate to config directory."} << "0001" << 60 << -1;
    QTest::newRow("no file") << true << QByteArray() << -1 << false << none << "0001" << 60 << -1;
    // An empty but non-null array writes a zero-byte file. It still counts as loaded and leaves
    // every default in place.
    QTest::newRow("empty") << true << QByteArray("") << -1 << true << none << "0001" << 60 << -1;
    // Values are read by kind: onlychange = 1 and popover = on count as true and forceshow = no as
    // false, giving 1110. refreshseg = 30 sets the timer to 30 seconds.
    QTest::newRow("full") << true
                          << service +
                                 "auto = true\r\npwd = x\r\nrefreshseg = 30\r\nautostart = true\r\n"
                                 "onlychange = 1\r\npopover = on\r\nforceshow = no\r\n"
                                 "languageid = 2052\r\ncolwidth_0 = 90\r\ncolvisable_3 = 0\r\n"
                          << -1 << true << none << "1110" << 30 << 90;
    // Section and key names match without case, and 0x50 is read as hex, so the name column is 80
    // wide. forceshow keeps its default 1, giving 0011.
    QTest::newRow("upper case")
        << true << QByteArray("[CONFIG]\r\nIP = @\r\nPopOver = TRUE\r\nCOLWIDTH_0 = 0x50\r\n") << -1
        << true << none << "0011" << 60 << 80;
    // The leading UTF-8 signature is skipped, so [config] is still found and refreshseg = 45
    // applies.
    QTest::newRow("utf-8 signature")
        << true << "\xEF\xBB\xBF" + service + "popover = yes\r\nrefreshseg = 45\r\n"
        << -1 << true << none << "0011" << 45 << -1;
    // Bytes that are not UTF-8 and a NUL read as U+FFFD; every key around
    // them is read. (The login page, the first reader of a start, logs them.)
    QTest::newRow("not utf-8")
        << true << service + "; caf\xE9\r\ngroup = \xC4\xE3\xBA\xC3\xFF\r\npopover = yes\r\n"
        << -1 << true << none << "0011" << 60 << -1;
    // The explicit length 28 keeps the NUL inside the array: 13 bytes for the group line with its
    // NUL and 15 for the popover line. Without the length, the text would end at the NUL.
    QTest::newRow("NUL byte") << true
                              << service + QByteArray("group = a\0b\r\npopover = yes\r\n", 28) << -1
                              << true << none << "0011" << 60 << -1;
    const QString loadError = "[Error] load config file error.";
    // One of the platform reader's odd files; its tests hold them all.
    QTest::newRow("FIFO") << true << QByteArray() << int(OddFile::Fifo) << false
                          << QStringList{"does not load: it is a FIFO.", loadError} << "0001" << 60
                          << -1;
    // 16 << 20 is 16777216 spaces, which together with the service lines puts the file just over
    // 16 MiB.
    QTest::newRow("larger than 16 MiB")
        << true << service + QByteArray(16 << 20, ' ') << -1 << false
        << QStringList{"does not load: it is larger than 16 MiB.", loadError} << "0001" << 60 << -1;
}

void WindowSettingsTest::fileKinds() {
    QFETCH(bool, configDir);
    QFETCH(QByteArray, file);
    QFETCH(int, odd);
    QFETCH(bool, loaded);
    QFETCH(QStringList, logLines);
    QFETCH(QString, flags);
    QFETCH(int, seconds);
    QFETCH(int, width0);

    ConsoleFixture console(kNet, ++host_);
    // A group on the service gives the window something to list, whatever the file holds.
    QVERIFY(console.env().service().exec("INSERT INTO tGroup VALUES ('1', 'Hall');"));
    QVERIFY(console.env().startService());
    const std::string configPath = console.env().dir() + "config";
    const QString iniPath = QString::fromStdString(configPath + "/rigwatch.ini");
    if (configDir) {
        QVERIFY(QDir().mkpath(QString::fromStdString(configPath)));
    }
    std::string text = file.toStdString();
    const std::size_t at = text.find('@');
    if (at != std::string::npos) {
        text.replace(at, 1, console.env().address());
    }
    // A null array writes nothing, while an empty one writes an empty file; that is what tells the
    // no-file and empty rows apart.
    if (!file.isNull()) {
        console.env().writeSettings(text);
    }
    if (odd >= 0) {
        // The odd rows have a null file, so the FIFO takes the path with nothing written there
        // first.
        testsupport::makeOddFile(iniPath.toStdString(), OddFile(odd));
    }

    brRigWatch* built = nullptr;
    // The build runs inside returnsWithoutBlocking, given the ini path, because opening a FIFO for
    // reading waits until a writer comes.
    QVERIFY(testsupport::returnsWithoutBlocking([&] { built = &console.build(); },
                                                iniPath.toStdString()));
    brRigWatch& w = *built;

    // The window works whatever it found: model, chooser, timer, clients.
    QVERIFY(Access::model(w));
    QCOMPARE(table(w)->model(), static_cast<QAbstractItemModel*>(Access::model(w)));
    QVERIFY(Access::columnSelector(w));
    QVERIFY(Access::timer(w).isActive());
    QCOMPARE(Access::configSeconds(w), seconds);
    // The interval is the read seconds in milliseconds: 30 in the full row gives 30000.
    QCOMPARE(Access::timer(w).interval(), seconds * 1000);
    // The clients reach the service of the login, whatever the file holds.
    QVERIFY(g_machineService && g_machineService->IsReachable());
    QVERIFY(g_agentService && g_agentService->IsReachable());

    // QString::number of a bool gives 0 or 1, so the three boxes and forceShow spell the
    // four-digit flags in the order of the data column.
    const QString shown = QString::number(child<QCheckBox>(w, "check_autostart")->isChecked()) +
                          QString::number(child<QCheckBox>(w, "check_change")->isChecked()) +
                          QString::number(child<QCheckBox>(w, "check_popover")->isChecked()) +
                          QString::number(Access::forceShow(w));
    QCOMPARE(shown, flags);
    QCOMPARE(Access::popover(w), flags[2] == '1');
    // -1 means the file set no width, so the header table's default is expected.
    QCOMPARE(table(w)->columnWidth(NameColumn), width0 == -1 ? headerDefault(NameColumn) : width0);
    QCOMPARE(Access::iniPath(w).isEmpty(), !configDir);
    const QString log = console.env().logText();
    // With no expected lines, the log may not mention config at all, which rules out any warning
    // or load error.
    if (logLines.isEmpty()) {
        QVERIFY2(!log.contains("config"), qPrintable(log));
    }
    for (const QString& line : logLines) {
        QVERIFY2(log.contains(line), qPrintable(log));
    }
    if (odd >= 0) {
        QVERIFY2(log.contains("[Error] settings file[" + iniPath + "] does not load: "),
                 qPrintable(log));
    }

    // Closing runs the saves at exit; everything below checks what they left on disk.
    console.closeWindow();
    // A file that did not load is never replaced, nor one made.
    const std::string bak = "config/rigwatch.ini.bak";
    // A file that did not load stays exactly as written, a FIFO stays a FIFO, a missing folder is
    // not made, and no .bak appears.
    if (!loaded) {
        // The path exists only when the row wrote a file or made an odd one.
        QCOMPARE(QFileInfo::exists(iniPath), !file.isNull() || odd >= 0);
        if (!file.isNull()) {
            QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")),
                     QByteArray::fromStdString(text));
        }
        if (odd == int(OddFile::Fifo)) {
            const QFileInfo kept(iniPath);
            QVERIFY(!kept.isFile() && !kept.isDir() && !kept.isSymLink());
        }
        QCOMPARE(QFileInfo::exists(QString::fromStdString(configPath)), configDir);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(console.env().dir() + bak)));
        return;
    }
    const std::string saved = console.env().readFile("config/rigwatch.ini");
    // A loaded file is saved back with a width for column 0, even when it held none, as in the
    // empty row.
    QVERIFY(saved.find("colwidth_0 = ") != std::string::npos);
    // What did not read cleanly is kept, byte for byte, beside the file.
    const bool damaged =
        text.find('\0') != std::string::npos || text.find('\xFF') != std::string::npos;
    QCOMPARE(QFileInfo::exists(QString::fromStdString(console.env().dir() + bak)), damaged);
    if (damaged) {
        QCOMPARE(QByteArray::fromStdString(console.env().readFile(bak)),
                 QByteArray::fromStdString(text));
        QVERIFY(saved.find("popover = yes\r\n") != std::string::npos);
        QVERIFY(saved.find('\0') == std::string::npos);
        QVERIFY2(console.env().logText().contains("its earlier bytes are kept in [" + iniPath +
                                                  ".bak]."),
                 qPrintable(console.env().logText()));
    }
}

// The login reached the simulator; the settings file names another service,
// or holds no address (a save of the login that failed), or is missing.
void WindowSettingsTest::pollsTheServiceOfTheLogin_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file; "@": the other service's address
    QTest::newRow("file names another service") << QByteArray("[config]\r\nip = @\r\n");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("no file") << QByteArray();
}

void WindowSettingsTest::pollsTheServiceOfTheLogin() {
    QFETCH(QByteArray, file);
    ConsoleFixture console(kNet, ++host_);
    QVERIFY(console.env().service().exec("INSERT INTO tGroup VALUES ('1', 'Hall');"));
    QVERIFY(console.env().service().exec("INSERT INTO tClientGroup VALUES ('PC01', '1');"));
    QVERIFY(console.env().service().exec("INSERT INTO tPcBaseInfo VALUES ('PC01');"));
    QVERIFY(console.env().startService());
    // The second simulator takes the next host, so the next row's fixture also gets a fresh one.
    const std::string otherAddress = testsupport::loopbackAddress(kNet, ++host_);
    sim::ServiceSimulator other(consoleServiceOptions(otherAddress, "secret"));
    QVERIFY(other.exec("INSERT INTO tGroup VALUES ('7', 'Elsewhere');"));
    QVERIFY(other.start());
    QVERIFY(QDir().mkpath(QString::fromStdString(console.env().dir() + "config")));
    if (!file.isNull()) {
        // QByteArray::replace changes every @; the empty row has none to change.
        console.env().writeSettings(file.replace("@", otherAddress.c_str()).toStdString());
    }

    brRigWatch& w = console.build();
    // One poll runs now, rather than waiting for the timer.
    Access::tick(w);

    // For each of the three files, nothing reached the other simulator. The window shows the
    // login's Hall group and its one row, with no refresh stop and no no-answer label.
    QVERIFY(other.receivedSql().empty());
    QCOMPARE(groupLabels(w), QStringList{"Hall[0/1]"});
    QCOMPARE(Access::model(w)->rowCount(), 1);
    QCOMPARE(console.logCount("Refresh stopped"), 0);
    QVERIFY(!child<QLabel>(w, "labelNoAnswer")->isVisibleTo(&w));
}

// Only whole lists prune the map: the grouped names and the machine list.
// After a failure of either, on any page, the map stays as loaded.
void WindowSettingsTest::reportDetailPruned_data() {
    QTest::addColumn<bool>("serviceUp");
    QTest::addColumn<bool>("listed");        // pc-01 in a group
    QTest::addColumn<int>("otherNames");     // further grouped names, before pc-01 in order
    QTest::addColumn<int>("failedRequest");  // the agent request that fails; -1: none
    QTest::addColumn<bool>("machine");       // pc-02 in the machine list, in no group
    QTest::addColumn<bool>("machinesFail");  // the machine list fails
    QTest::addColumn<QStringList>("kept");
    // The map as saved; a kept list equal to it means nothing was pruned.
    const QStringList both{"PC-01", "pc-02"};
    // The group lists pc-01 in lower case, yet PC-01 stays, so names are matched without case.
    // pc-02, which is in no group and not in the machine list, goes.
    QTest::newRow("listed names stay")
        << true << true << 0 << -1 << false << false << QStringList{"PC-01"};
    QTest::newRow("no grouped names")
        << true << false << 0 << -1 << false << false << QStringList{};
    // The 60 names AA001 to AA060 come before pc-01, so the grouped list runs over two pages. The
    // second-page failure row shows that pruning needs both pages.
    QTest::newRow("two pages") << true << true << 60 << -1 << false << false
                               << QStringList{"PC-01"};
    QTest::newRow("service down") << false << true << 0 << -1 << false << false << both;
    QTest::newRow("first page fails") << true << true << 0 << 0 << false << false << both;
    QTest::newRow("second page fails") << true << true << 60 << 1 << false << false << both;
    // Being named in the machine list alone is enough for pc-02 to stay beside PC-01.
    QTest::newRow("in the machine list alone") << true << true << 0 << -1 << true << false << both;
    QTest::newRow("machine list fails") << true << false << 0 << -1 << false << true << both;
}

void WindowSettingsTest::reportDetailPruned() {
    QFETCH(bool, serviceUp);
    QFETCH(bool, listed);
    QFETCH(int, otherNames);
    QFETCH(int, failedRequest);
    QFETCH(bool, machine);
    QFETCH(bool, machinesFail);
    QFETCH(QStringList, kept);

    ConsoleFixture console(kNet, ++host_);
    console.env().writeServiceSettings();
    ReportDetailMap stored{{"PC-01", "cpu,mb,mem,gpu"}, {"pc-02", "a,b,c,d"}};
    // The map is on disk before the build, and it is checked right after the build with no tick,
    // so loading and pruning both happen at construction.
    saveReportDetail(console.env().dir() + "config/reportdetail.ini", stored);
    QVERIFY(console.env().service().exec("INSERT INTO tGroup VALUES ('1', 'Hall');"));
    if (listed) {
        QVERIFY(console.env().service().exec("INSERT INTO tClientGroup VALUES ('pc-01', '1');"));
    }
    if (otherNames > 0) {
        // A recursive query counts i from 1 to otherNames and groups AA001, AA002 and so on in
        // group 1; for 60 that is AA001 to AA060.
        QVERIFY(console.env().service().exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(otherNames) +
            ") INSERT INTO tClientGroup SELECT printf('AA%03d', i), '1' FROM n;"));
    }
    // In the service-down row the simulator is never started, and the map stays whole.
    if (serviceUp) {
        QVERIFY(console.env().startService());
    }
    if (machine) {
        // The machine row goes in after the start; the simulator takes SQL while it runs.
        QVERIFY(console.env().service().exec("INSERT INTO tPcBaseInfo VALUES ('PC-02');"));
    }
    if (failedRequest >= 0 || machinesFail) {
        sim::Faults faults;
        // onlyRequest takes failedRequest, which picks the agent request that fails (-1 for none).
        // The machine-list row instead sets onlySql to a text of the tPcBaseInfo query.
        faults.status = 2;
        faults.onlyRequest = failedRequest;
        if (machinesFail) {
            faults.onlySql = "from tPcBaseInfo";
        }
        console.env().service().setFaults(faults);
    }

    brRigWatch& w = console.build();

    QStringList names;
    // Names come out in the map's own iteration order, which the kept lists follow.
    for (const auto& entry : Access::reportDetail(w)) {
        names << QString::fromStdString(entry.first);
    }
    QCOMPARE(names, kept);
}

// The write of one check-box key while the window runs.
void WindowSettingsTest::checkBoxWrite_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file at construction
    QTest::addColumn<int>("odd");          // >= 0: that OddFile at the path after construction
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<QByteArray>("after");  // null: the file as it was
    QTest::addColumn<bool>("logged");

    // The key's line is replaced in place; every other line and their order stay.
    QTest::newRow("existing key replaced")
        << QByteArray("[config]\r\nip = 1.2.3.4\r\npopover = false\r\nforceshow = no\r\n") << -1
        << false << QByteArray("[config]\r\nip = 1.2.3.4\r\npopover = true\r\nforceshow = no\r\n")
        << false;
    // A missing key goes after the last line of the file.
    QTest::newRow("missing key added")
        << QByteArray("[config]\r\nip = 1.2.3.4\r\n") << -1 << false
        << QByteArray("[config]\r\nip = 1.2.3.4\r\npopover = true\r\n") << false;
    // With no file, the write makes one holding the section and the key.
    QTest::newRow("missing file made")
        << QByteArray() << -1 << false << QByteArray("[config]\r\npopover = true\r\n") << false;
    // Each unreadable byte becomes U+FFFD, written back as the three bytes EF BF BD, so the two
    // bytes become six.
    QTest::newRow("bytes not UTF-8 read as U+FFFD")
        << QByteArray("[config]\r\nip = \xFF\xFE\r\n") << -1 << false
        << QByteArray("[config]\r\nip = \xEF\xBF\xBD\xEF\xBF\xBD\r\npopover = true\r\n") << false;
    // In this row and the no-folder row nothing is written, and the load error is logged.
    QTest::newRow("FIFO kept") << QByteArray() << int(OddFile::Fifo) << false << QByteArray()
                               << true;
    QTest::newRow("no folder") << QByteArray() << -1 << true << QByteArray() << true;
}

void WindowSettingsTest::checkBoxWrite() {
    QFETCH(QByteArray, file);
    QFETCH(int, odd);
    QFETCH(bool, removeFolder);
    QFETCH(QByteArray, after);
    QFETCH(bool, logged);

    ConsoleFixture console(kNet, ++host_);
    const QString configDir = QString::fromStdString(console.env().dir() + "config");
    QVERIFY(QDir().mkpath(configDir));
    if (!file.isNull()) {
        console.env().writeSettings(file.toStdString());
    }
    brRigWatch& w = console.build();
    // The folder goes after construction, so only the write meets its absence.
    if (removeFolder) {
        QVERIFY(QDir(configDir).removeRecursively());
    }
    const QString path = configDir + "/rigwatch.ini";
    // The odd file is also made after construction, so construction read a normal path and only
    // the write meets the FIFO.
    if (odd >= 0) {
        testsupport::makeOddFile(path.toStdString(), OddFile(odd));
    }

    // Wrapped like the build, because the FIFO row puts a FIFO at the path this write opens.
    QVERIFY(testsupport::returnsWithoutBlocking([&] { Access::writeCheckBox(w, u"popover", true); },
                                                path.toStdString()));

    if (odd >= 0) {
        // The odd file is left as it was: still neither a regular file nor a folder.
        QVERIFY(!QFileInfo(path).isFile() && !QFileInfo(path).isDir());
    } else if (after.isNull()) {
        // Only the no-folder row gets here, and it gave no file, so the path must not exist.
        QCOMPARE(QFileInfo::exists(path), !file.isNull());
        if (!file.isNull()) {
            QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")),
                     file);
        }
    } else {
        QCOMPARE(QByteArray::fromStdString(console.env().readFile("config/rigwatch.ini")), after);
    }
    QCOMPARE(console.env().logText().contains("[Error] Load config file error."), logged);
    // After a write the window's own document keeps the choice for the saves
    // at exit; a write that failed leaves it alone.
    const char16_t* kept = settings::text(*Access::settings(w), u"popover");
    QCOMPARE(kept && QString::fromUtf16(kept) == "true", !after.isNull());
}

// Both saves at exit write the whole document loaded at construction, with
// the widths of the shown columns, and without the signature.
void WindowSettingsTest::savesAtExit() {
    ConsoleFixture console(kNet, ++host_);
    // The file has a signature, a hidden column with a stored width, and a width in hex; each must
    // come back correctly in the save.
    console.env().writeSettings(
        "\xEF\xBB\xBF[config]\r\nip = 10.1.2.3\r\nauto = true\r\npwd = stored-form\r\n"
        "colwidth_5 = 123\r\ncolvisable_5 = 0\r\ncolwidth_2 = 0x40\r\n");
    brRigWatch& w = console.build();
    // The hidden column shows 0 wide, and 0x40 reads as 64.
    QCOMPARE(table(w)->columnWidth(MemoryColumn), 0);
    QCOMPARE(table(w)->columnWidth(MainboardColumn), 64);
    // Both a width changed while running, like this 222, and the check-box write reach the save at
    // exit.
    table(w)->setColumnWidth(MainboardColumn, 222);
    Access::writeCheckBox(w, u"popover", true);

    console.closeWindow();

    const std::string text = console.env().readFile("config/rigwatch.ini");
    // rfind from 0 tests that the file starts with [config], with no signature before it.
    QVERIFY(text.rfind("[config]\r\n", 0) == 0);
    // colvisable_4 = 1 was not in the file, yet the save writes it.
    for (const char* line : {"ip = 10.1.2.3\r\n", "auto = true\r\n", "pwd = stored-form\r\n",
                             "popover = true\r\n", "colwidth_5 = 123\r\n", "colwidth_2 = 222\r\n",
                             "colvisable_5 = 0\r\n", "colvisable_4 = 1\r\n"}) {
        QVERIFY2(text.find(line) != std::string::npos, line);
    }
    // Column 0 had no width in the file, so its header default is saved.
    const std::string width0 = "colwidth_0 = " + std::to_string(headerDefault(NameColumn)) + "\r\n";
    QVERIFY2(text.find(width0) != std::string::npos, text.c_str());
    // The hex form is gone, replaced by 222.
    QCOMPARE(text.find("colwidth_2 = 0x40"), std::string::npos);
}

QTEST_MAIN(WindowSettingsTest)
#include "WindowSettingsTest.moc"
