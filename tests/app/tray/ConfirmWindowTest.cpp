// Confirming changes from the table and from the detail dialog, the buttons
// and the context menu that follow the selection, and the tree's group
// filter, against the simulator; dialogs and menus answered from a timer.
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/HardwareInfoDlg.h"
#include "views/HardwareModel.h"

#include "Answerer.h"
#include "ConsoleFixture.h"
#include "HardwareRows.h"
#include "WindowAccess.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <set>

using namespace apptest;

namespace {

// Press, release, double-click and release, as the window system delivers them.
void doubleClick(QTreeView* tree, const QModelIndex& index) {
    // The point is the centre of the node's visible rectangle, so the tree must be shown and the
    // node in view; the one caller shows the window first.
    const QPoint pos = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, pos);
}

}  // namespace

// init creates a fresh fixture for every test function and cleanup destroys it. host_ grows each
// time, so no two tests share a loopback address and its ports.
class ConfirmWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void confirmsInBatchesThenRefreshesOnce();
    void batchesHoldNoMoreNamesThanFitARequest_data();
    void batchesHoldNoMoreNamesThanFitARequest();
    void failedBatchDoesNotStopTheNext();
    void confirmAfterTheServiceRestartedGoesThrough();
    void selectionWithoutChangesSendsNothing();
    void buttonsAndMenuFollowTheSelection_data();
    void buttonsAndMenuFollowTheSelection();
    void menuEntriesRunTheirSlots();
    void detailConfirmsTheMachineItShowed();
    void failedDetailConfirmLeavesTheTable();
    void detailOpensTheSelectedRowOnly_data();
    void detailOpensTheSelectedRowOnly();
    void actionsFollowTheSelectionARefreshLeft();
    void confirmLinesBlankTheNamesControlCharacters();
    void groupNodeFiltersAndAllWorkstationsClears();
    void doubleClickTogglesOnlyChildlessNodes();

private:
    // These helpers are valid only after openWindow, and each child lookup ends the program if the
    // named widget is missing.
    brRigWatch& w() { return fixture_->window(); }
    HardwareModel& model() { return *Access::model(w()); }
    BrAbstractTableView* view() { return table(w()); }
    QPushButton* confirmButton() { return child<QPushButton>(w(), "Btn_ConfirmHardware"); }
    QPushButton* detailButton() { return child<QPushButton>(w(), "Btn_HardwareInfo"); }
    // The log's "Confirm hardware" lines without their time.
    QStringList confirmLines() const {
        QStringList lines;
        // The log is split on CRLF, and everything up to the first space (the time) is dropped.
        // For example, "12:00:00 [Info] Confirm hardware ..." becomes "[Info] Confirm hardware
        // ...".
        for (const QString& line : fixture_->env().logText().split("\r\n")) {
            if (line.contains("Confirm hardware")) {
                lines << line.mid(line.indexOf(' ') + 1);
            }
        }
        return lines;
    }
    static QString confirmLine(const std::string& first, const char* result) {
        // This is the one line a batch logs, naming only its first machine. For example,
        // ("PC0001", "succeed") gives "[Info] Confirm hardware infomation(PC0001...) succeed.".
        return QString("[Info] Confirm hardware infomation(%1...) %2.")
            .arg(QString::fromStdString(first), result);
    }
    // 6000 machines, all changed, all selected.
    void openSixThousandSelected();

    std::unique_ptr<ConsoleFixture> fixture_;
    int host_ = 1;
};

void ConfirmWindowTest::init() {
    fixture_ = std::make_unique<ConsoleFixture>(13, host_++);
    // QVERIFY in init fails the test before its body runs when the simulator cannot bind.
    QVERIFY(fixture_->start());
}

void ConfirmWindowTest::cleanup() {
    fixture_.reset();
}

void ConfirmWindowTest::openSixThousandSelected() {
    QVERIFY(fixture_->addMachines(6000, 6000));
    fixture_->openWindow();
    QCOMPARE(model().rowCount(), 6000);
    view()->selectAll();
    // The button is enabled because at least one selected row has a reported change.
    QVERIFY(confirmButton()->isEnabled());
}

void ConfirmWindowTest::confirmsInBatchesThenRefreshesOnce() {
    openSixThousandSelected();
    const int refreshes = fixture_->hardwareRefreshes();

    QTest::mouseClick(confirmButton(), Qt::LeftButton);

    const auto batches = fixture_->service().confirmedNames();
    // Six-byte names never reach the byte limit, so the count cap alone splits the 6000 names into
    // 2500 + 2500 + 1000.
    QCOMPARE(batches.size(), size_t(3));
    QCOMPARE(batches[0].size(), size_t(2500));
    QCOMPARE(batches[1].size(), size_t(2500));
    QCOMPARE(batches[2].size(), size_t(1000));
    // A set makes the 6000 check mean that no name was lost or sent twice across the batches.
    std::set<std::string> names;
    QStringList lines;
    for (const auto& batch : batches) {
        names.insert(batch.begin(), batch.end());
        lines << confirmLine(batch.front(), "succeed");
    }
    QCOMPARE(names.size(), size_t(6000));
    QCOMPARE(confirmLines(), lines);
    // Three batches lead to only one refresh of the table, which is why no row stays changed
    // afterwards.
    QCOMPARE(fixture_->hardwareRefreshes(), refreshes + 1);
    QCOMPARE(model().rowCount(), 6000);
    QCOMPARE(changedRows(model()), 0);
}

// 2600 changed machines whose names take 24 or 25 bytes: every name goes,
// in the order of the selection, as many to a request as fit it.
void ConfirmWindowTest::batchesHoldNoMoreNamesThanFitARequest_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QList<int>>("sizes");
    // A name of 24 bytes takes 26 of the request's 65,492, one of 25 takes 27.
    QTest::addRow("24 bytes") << "HALL-B2-WORKSTATION-" << QList<int>{2500, 100};
    QTest::addRow("25 bytes") << "HALL-B2-WORKSTATION-R" << QList<int>{2425, 175};
}

void ConfirmWindowTest::batchesHoldNoMoreNamesThanFitARequest() {
    QFETCH(QString, prefix);
    QFETCH(QList<int>, sizes);
    QVERIFY(fixture_->addMachines(2600, 2600, "1", prefix.toStdString()));
    fixture_->openWindow();
    view()->selectAll();
    std::vector<std::string> selected;
    // The names are narrowed one character at a time, which keeps these ASCII names as they are.
    for (const QModelIndex& index : view()->selectionModel()->selectedRows(0)) {
        const std::wstring& name = recordAt(model(), index.row())->name;
        selected.emplace_back(name.begin(), name.end());
    }
    QCOMPARE(selected.size(), size_t(2600));
    // The prefix has 20 characters, or 21 with the "R", plus four digits, giving 24 or 25 bytes.
    QCOMPARE(selected.front().size(), size_t(prefix.size() + 4));

    QTest::mouseClick(confirmButton(), Qt::LeftButton);

    const auto batches = fixture_->service().confirmedNames();
    QList<int> sent;
    std::vector<std::string> names;
    QStringList lines;
    for (const auto& batch : batches) {
        sent << int(batch.size());
        names.insert(names.end(), batch.begin(), batch.end());
        lines << confirmLine(batch.front(), "succeed");
    }
    QCOMPARE(sent, sizes);
    // Concatenating the batches must give the selection in its own order, so batching neither
    // reorders nor drops names.
    QCOMPARE(names, selected);
    QCOMPARE(confirmLines(), lines);
    QCOMPARE(changedRows(model()), 0);
}

void ConfirmWindowTest::failedBatchDoesNotStopTheNext() {
    openSixThousandSelected();
    // The service reads the second confirm request and closes without a
    // reply: that batch fails and is not sent again.
    sim::Faults faults;
    faults.closeWithoutReply = true;
    faults.onlyRequest = 1;
    fixture_->service().setFaults(faults);

    QTest::mouseClick(confirmButton(), Qt::LeftButton);
    // The checks below read the results straight after the click, so all three batches have been
    // sent by the time the faults are cleared.
    fixture_->service().setFaults({});

    const auto batches = fixture_->service().confirmedNames();
    QCOMPARE(batches.size(), size_t(3));
    QCOMPARE(confirmLines(), (QStringList{confirmLine(batches[0].front(), "succeed"),
                                          confirmLine(batches[1].front(), "fail"),
                                          confirmLine(batches[2].front(), "succeed")}));
    // The table was refreshed: the machines of the failed batch alone stay changed.
    QCOMPARE(changedRows(model()), 2500);
    for (int r = 0; r < model().rowCount(); ++r) {
        const HardwareInfo* info = recordAt(model(), r);
        const std::string name(info->name.begin(), info->name.end());
        const bool inFailedBatch =
            std::find(batches[1].begin(), batches[1].end(), name) != batches[1].end();
        // Each row is checked one by one: it stays changed exactly when its name was in the failed
        // batch.
        QCOMPARE(info->isChanged(), inFailedBatch);
    }
}

// The restart closed the console's idle connection: the confirm goes on a
// new one.
void ConfirmWindowTest::confirmAfterTheServiceRestartedGoesThrough() {
    QVERIFY(fixture_->addMachines(2, 2));
    fixture_->openWindow();
    selectMachines(w(), {L"PC0001", L"PC0002"});
    fixture_->env().stopService();
    QVERIFY(fixture_->env().startService());

    QTest::mouseClick(confirmButton(), Qt::LeftButton);

    QCOMPARE(fixture_->service().confirmedNames(),
             (std::vector<std::vector<std::string>>{{"PC0001", "PC0002"}}));
    QCOMPARE(confirmLines(), QStringList{confirmLine("PC0001", "succeed")});
    QCOMPARE(changedRows(model()), 0);
    // Having no "Refresh stopped" line shows that the dropped connection did not halt the refresh
    // cycle.
    QCOMPARE(fixture_->logCount("Refresh stopped"), 0);
}

void ConfirmWindowTest::selectionWithoutChangesSendsNothing() {
    QVERIFY(fixture_->addMachines(3, 1));
    fixture_->openWindow();
    selectMachines(w(), {L"PC0002", L"PC0003"});
    QVERIFY(!confirmButton()->isEnabled());
    const int requests = fixture_->service().requestCount();

    // The slot is called directly although the button is disabled, to show that the slot itself
    // finds no changes and sends no request.
    QMetaObject::invokeMethod(&w(), "onConfirmChangeClicked");

    QCOMPARE(fixture_->service().requestCount(), requests);
    QVERIFY(fixture_->service().confirmedNames().empty());
    QCOMPARE(fixture_->logCount("Confirm hardware"), 0);
}

void ConfirmWindowTest::buttonsAndMenuFollowTheSelection_data() {
    // Detail needs exactly one selected row. Confirm needs at least one selected row with a
    // change.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("confirmEnabled");
    QTest::addColumn<bool>("detailEnabled");
    // PC0001 is changed, PC0002 and PC0003 are not.
    QTest::addRow("none") << QStringList{} << false << false;
    QTest::addRow("one unchanged") << QStringList{"PC0002"} << false << true;
    QTest::addRow("one changed") << QStringList{"PC0001"} << true << true;
    QTest::addRow("two, one changed") << QStringList{"PC0002", "PC0001"} << true << false;
    QTest::addRow("two unchanged") << QStringList{"PC0002", "PC0003"} << false << false;
}

void ConfirmWindowTest::buttonsAndMenuFollowTheSelection() {
    QFETCH(QStringList, selected);
    QFETCH(bool, confirmEnabled);
    QFETCH(bool, detailEnabled);
    QVERIFY(fixture_->addMachines(3, 1));
    fixture_->openWindow();
    // Something else first, so that the buttons must change to the state sought.
    selectMachines(w(), selected.isEmpty() ? std::vector<std::wstring>{L"PC0001"}
                                           : std::vector<std::wstring>{});
    std::vector<std::wstring> names;
    for (const QString& name : selected) {
        names.push_back(name.toStdWString());
    }
    // An empty list only clears the selection. In the "none" case PC0001 was selected just before,
    // so both buttons must turn off.
    selectMachines(w(), names);

    QCOMPARE(confirmButton()->isEnabled(), confirmEnabled);
    QCOMPARE(detailButton()->isEnabled(), detailEnabled);

    QStringList texts;
    QList<bool> enabled;
    // The callback records each entry's text and state while the menu is up, then closes it so the
    // emit below can return.
    Answerer<QMenu> menu([&](QMenu* m) {
        for (QAction* action : m->actions()) {
            texts << action->text();
            enabled << action->isEnabled();
            QVERIFY(action->isVisible());
        }
        m->close();
    });
    // The point does not matter, because the entries follow the selection and not the row under
    // it.
    emit view()->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(menu.answered);
    QCOMPARE(texts, (QStringList{"Hardware Detail", "Confirm hardware change"}));
    QCOMPARE(enabled, (QList<bool>{detailEnabled, confirmEnabled}));
    QVERIFY(fixture_->service().confirmedNames().empty());
}

void ConfirmWindowTest::menuEntriesRunTheirSlots() {
    QVERIFY(fixture_->addMachines(2, 2));
    fixture_->openWindow();
    // The menu closes before its entry's slot runs.
    const auto choose = [](int entry) {
        return [entry](QMenu* m) {
            m->close();
            m->actions().at(entry)->trigger();
        };
    };

    selectMachines(w(), {L"PC0002"});
    // Entry 1 is "Confirm hardware change" and entry 0 is "Hardware Detail", as checked in the
    // test above.
    Answerer<QMenu> confirm(choose(1));
    emit view()->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(confirm.answered);
    QCOMPARE(fixture_->service().confirmedNames(),
             (std::vector<std::vector<std::string>>{{"PC0002"}}));

    selectMachines(w(), {L"PC0001"});
    Answerer<QMenu> detail(choose(0));
    Answerer<HardwareInfoDlg> dialog([](HardwareInfoDlg* d) { d->reject(); });
    emit view()->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(detail.answered);
    QVERIFY(dialog.answered);
    // Rejecting the detail dialog adds no request, so the single confirm from the menu is still
    // the only one.
    QCOMPARE(fixture_->service().confirmedNames().size(), size_t(1));
}

void ConfirmWindowTest::detailConfirmsTheMachineItShowed() {
    QVERIFY(fixture_->addMachines(3, 3));
    fixture_->openWindow();
    selectMachines(w(), {L"PC0001"});
    Access::tick(w());  // the model now knows PC0001's row as the current one
    QVERIFY(detailButton()->isEnabled());
    const int refreshes = fixture_->hardwareRefreshes();

    // While the dialog is open PC0001 leaves the list and a refresh rebuilds
    // the table, so that another machine takes its row.
    Answerer<HardwareInfoDlg> dialog([&](HardwareInfoDlg* d) {
        QVERIFY(fixture_->exec("DELETE FROM tPcBaseInfo WHERE machine='PC0001';"));
        Access::tick(w());
        QCOMPARE(rowOf(model(), L"PC0001"), -1);
        QVERIFY(view()->currentIndex().isValid());
        // The dialog's confirm must name PC0001, the machine it showed, and not the machine that
        // now holds its old row.
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_Confirm"), Qt::LeftButton);
    });
    QTest::mouseClick(detailButton(), Qt::LeftButton);

    QVERIFY(dialog.answered);
    QCOMPARE(fixture_->service().confirmedNames(),
             (std::vector<std::vector<std::string>>{{"PC0001"}}));
    QCOMPARE(fixture_->logCount("[Info] Confirm hardware(PC0001) change succeed.\r\n"), 1);
    QCOMPARE(fixture_->hardwareRefreshes(), refreshes + 2);  // the tick and the confirm's
}

void ConfirmWindowTest::failedDetailConfirmLeavesTheTable() {
    QVERIFY(fixture_->addMachines(2, 2));
    fixture_->openWindow();
    selectMachines(w(), {L"PC0002"});
    sim::Faults faults;
    faults.closeWithoutReply = true;
    // From here every request closes without a reply, so the detail confirm fails.
    fixture_->service().setFaults(faults);
    const int refreshes = fixture_->hardwareRefreshes();

    Answerer<HardwareInfoDlg> dialog([](HardwareInfoDlg* d) { d->accept(); });
    // A double-click on any cell of the row, here column 2, opens the same detail dialog as the
    // button.
    emit view()->doubleClicked(model().index(rowOf(model(), L"PC0002"), 2));

    QVERIFY(dialog.answered);
    QCOMPARE(fixture_->logCount("[Error] Confirm hardware(PC0002) change failed.\r\n"), 1);
    // A failed confirm triggers no refresh, so both rows stay changed.
    QCOMPARE(fixture_->hardwareRefreshes(), refreshes);
    QCOMPARE(changedRows(model()), 2);

    // Closing the dialog otherwise sends nothing.
    fixture_->service().setFaults({});
    const int requests = fixture_->service().requestCount();
    Answerer<HardwareInfoDlg> closed([](HardwareInfoDlg* d) { d->reject(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(closed.answered);
    // Rejecting the dialog, unlike accepting it, sends nothing.
    QCOMPARE(fixture_->service().requestCount(), requests);
}

// Clicks on the rows of the named machines, "+" in front for Ctrl+click.
void ConfirmWindowTest::detailOpensTheSelectedRowOnly_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("confirmed");  // empty: no dialog
    // Ctrl+clicking PC0002 twice selects and then deselects it, leaving PC0001 as the only
    // selected row while PC0002 is current. The dialog follows the selection, so it shows PC0001.
    QTest::addRow("Ctrl+click twice on another row")
        << QStringList{"PC0001", "+PC0002", "+PC0002"} << "PC0001";
    QTest::addRow("current row deselected") << QStringList{"PC0001", "+PC0001"} << "";
    QTest::addRow("two selected") << QStringList{"PC0001", "+PC0002"} << "";
}

void ConfirmWindowTest::detailOpensTheSelectedRowOnly() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, confirmed);
    QVERIFY(fixture_->addMachines(3, 3));
    fixture_->openWindow();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    for (QString click : clicks) {
        const Qt::KeyboardModifiers modifiers =
            click.startsWith('+') ? Qt::ControlModifier : Qt::NoModifier;
        click.remove('+');
        const int row = rowOf(model(), click.toStdWString());
        QVERIFY(row >= 0);
        // The click lands on the CPU cell's centre, so it goes through the view's normal click
        // handling.
        const QRect cell = view()->visualRect(model().index(row, CpuColumn));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    QCOMPARE(detailButton()->isEnabled(), !confirmed.isEmpty());

    int dialogs = 0;
    // In every case the final double-click hits a row that is not the single selected one, so at
    // most the slot call opens a dialog.
    Answerer<HardwareInfoDlg> dialog(
        [&](HardwareInfoDlg* d) {
            ++dialogs;
            QTest::mouseClick(d->findChild<QPushButton*>("Btn_Confirm"), Qt::LeftButton);
            if (d->isVisible()) {
                d->reject();  // nothing to confirm
            }
        },
        true);
    // As the button and the menu entry reach it, then a double-click on the
    // row clicked last.
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    const int row = rowOf(model(), clicks.last().remove('+').toStdWString());
    emit view()->doubleClicked(model().index(row, CpuColumn));

    QCOMPARE(dialogs, confirmed.isEmpty() ? 0 : 1);
    const auto expected = confirmed.isEmpty()
                              ? std::vector<std::vector<std::string>>{}
                              : std::vector<std::vector<std::string>>{{confirmed.toStdString()}};
    QCOMPARE(fixture_->service().confirmedNames(), expected);
}

// With "Show Change Only", the selected machine's change is accepted
// elsewhere: the next refresh takes its row away, and the row that is then
// current is not selected.
void ConfirmWindowTest::actionsFollowTheSelectionARefreshLeft() {
    QVERIFY(fixture_->addMachines(3, 3));
    // This settings line shows only changed machines, so a change accepted elsewhere removes its
    // row at the next tick.
    fixture_->openWindow("onlychange = true\r\n");
    const auto acceptElsewhere = [&](const char* name) {
        // Deleting a machine's tClientChange row is how the simulator models a change accepted by
        // someone else.
        QVERIFY(
            fixture_->exec(std::string("DELETE FROM tClientChange WHERE name='") + name + "';"));
    };
    // This answerer is still unanswered at the end, which shows that no slot in this test opened a
    // detail dialog.
    Answerer<HardwareInfoDlg> dialog([](HardwareInfoDlg* d) { d->accept(); }, true);

    selectMachines(w(), {L"PC0001"});
    Access::tick(w());  // the model now knows PC0001's row as the current one
    QVERIFY(detailButton()->isEnabled() && confirmButton()->isEnabled());
    acceptElsewhere("PC0001");
    Access::tick(w());
    QCOMPARE(rowOf(model(), L"PC0001"), -1);
    QVERIFY(view()->currentIndex().isValid());
    // After the refresh a row is current but none is selected, and both buttons go off with the
    // selection.
    QVERIFY(view()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!detailButton()->isEnabled());
    QVERIFY(!confirmButton()->isEnabled());
    // The slots are called directly so the test can show that they do nothing without a selected
    // row.
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QMetaObject::invokeMethod(&w(), "onConfirmChangeClicked");

    // The menu, opened on PC0002 while a tick takes its row away.
    selectMachines(w(), {L"PC0002"});
    Access::tick(w());
    Answerer<QMenu> menu([&](QMenu* m) {
        acceptElsewhere("PC0002");
        // The row goes away while the menu is open, so triggering "Hardware Detail" afterwards
        // must open nothing.
        Access::tick(w());
        m->close();
        m->actions().at(0)->trigger();
    });
    emit view()->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(menu.answered);

    QVERIFY(!dialog.answered);
    QVERIFY(fixture_->service().confirmedNames().empty());
    QCOMPARE(fixture_->logCount("Confirm hardware"), 0);
}

// A name from the service that would end its line and forge another shows
// its control characters as spaces in every confirm line.
void ConfirmWindowTest::confirmLinesBlankTheNamesControlCharacters() {
    // addMachines appends four digits, so the name is this prefix followed by "0001".
    QVERIFY(fixture_->addMachines(1, 1, "1", "PC\r\n00:00:00 [Error] forged\t"));
    fixture_->openWindow();
    const std::wstring name = L"PC\r\n00:00:00 [Error] forged\t0001";
    // CR, LF and TAB each become one space: "PC" followed by two spaces, then one space before
    // "0001".
    const QString shown = "PC  00:00:00 [Error] forged 0001";
    sim::Faults faults;
    faults.closeWithoutReply = true;
    fixture_->service().setFaults(faults);
    selectMachines(w(), {name});
    // With the fault set, the button's batch fails and logs the "fail" line. The first detail
    // accept then logs the "change failed" line, and after the faults are cleared the second logs
    // "change succeed".
    QTest::mouseClick(confirmButton(), Qt::LeftButton);
    Answerer<HardwareInfoDlg> failed([](HardwareInfoDlg* d) { d->accept(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(failed.answered);
    fixture_->service().setFaults({});
    Answerer<HardwareInfoDlg> confirmed([](HardwareInfoDlg* d) { d->accept(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(confirmed.answered);

    // The service gets the name as it sent it, in every request (a failed one
    // goes once more on a new connection).
    const std::string sent = "PC\r\n00:00:00 [Error] forged\t0001";
    const auto requests = fixture_->service().confirmedNames();
    QVERIFY(requests.size() >= 3);
    for (const auto& names : requests) {
        // Each request carries the raw name, control characters included; only the log lines blank
        // them.
        QCOMPARE(names, std::vector<std::string>{sent});
    }
    QCOMPARE(confirmLines(),
             (QStringList{confirmLine(shown.toStdString(), "fail"),
                          "[Error] Confirm hardware(" + shown + ") change failed.",
                          "[Info] Confirm hardware(" + shown + ") change succeed."}));
}

void ConfirmWindowTest::groupNodeFiltersAndAllWorkstationsClears() {
    // Group 2 comes after group 1, so Upstairs is the second child of "All Workstations".
    QVERIFY(fixture_->exec("INSERT INTO tGroup VALUES('2','Upstairs');"));
    QVERIFY(fixture_->addMachines(3, 3, "1", "HA"));
    QVERIFY(fixture_->addMachines(2, 2, "2", "UP"));
    fixture_->openWindow();
    auto* tree = child<QTreeView>(w(), "treeView");
    ClientTreeViewModel& treeModel = *Access::treeModel(w());
    const QModelIndex all = treeModel.indexOf(Access::allNode(w()));
    const QModelIndex upstairs = treeModel.index(1, 0, all);
    QCOMPARE(treeModel.data(upstairs).toString(), QStringLiteral("Upstairs[0/2]"));
    QCOMPARE(model().rowCount(), 5);

    selectMachines(w(), {L"HA0001"});
    QVERIFY(confirmButton()->isEnabled());
    // Choosing Upstairs filters by group "2". This drops HA0001's row, and with it the selection,
    // so both buttons turn off.
    tree->setCurrentIndex(upstairs);
    QCOMPARE(model().groupFilter(), QStringLiteral("2"));
    QCOMPARE(model().rowCount(), 2);
    QVERIFY(rowOf(model(), L"UP0001") >= 0 && rowOf(model(), L"UP0002") >= 0);
    QVERIFY(!confirmButton()->isEnabled());
    QVERIFY(!detailButton()->isEnabled());

    selectMachines(w(), {L"UP0001"});
    QVERIFY(confirmButton()->isEnabled());
    // "All Workstations" sets an empty filter, and all five rows come back.
    tree->setCurrentIndex(all);
    QCOMPARE(model().groupFilter(), QString());
    QCOMPARE(model().rowCount(), 5);
    // The buttons keep their state until the selection changes.
    QVERIFY(confirmButton()->isEnabled());
    QVERIFY(detailButton()->isEnabled());
}

void ConfirmWindowTest::doubleClickTogglesOnlyChildlessNodes() {
    QVERIFY(fixture_->addMachines(1));
    fixture_->openWindow();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    auto* tree = child<QTreeView>(w(), "treeView");
    ClientTreeViewModel& treeModel = *Access::treeModel(w());
    const QModelIndex all = treeModel.indexOf(Access::allNode(w()));
    const QModelIndex group = treeModel.index(0, 0, all);
    // The "All Workstations" node starts expanded when the window is built.
    QVERIFY(tree->isExpanded(all));

    // Here the group node has no child nodes in the tree, yet each double-click flips its expanded
    // state.
    doubleClick(tree, group);
    QVERIFY(tree->isExpanded(group));
    doubleClick(tree, group);
    QVERIFY(!tree->isExpanded(group));

    doubleClick(tree, all);
    QVERIFY(!tree->isExpanded(all));
    doubleClick(tree, all);
    QVERIFY(tree->isExpanded(all));
    QCOMPARE(model().rowCount(), 1);
}

// QTEST_MAIN makes the application object and runs each private slot as a test, with init before
// it and cleanup after it.
QTEST_MAIN(ConfirmWindowTest)
#include "ConfirmWindowTest.moc"
