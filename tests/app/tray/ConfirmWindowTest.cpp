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
    const QPoint pos = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, pos);
}

}  // namespace

class ConfirmWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void confirmsInBatchesThenRefreshesOnce();
    void failedBatchDoesNotStopTheNext();
    void selectionWithoutChangesSendsNothing();
    void buttonsAndMenuFollowTheSelection_data();
    void buttonsAndMenuFollowTheSelection();
    void menuEntriesRunTheirSlots();
    void detailConfirmsTheMachineItShowed();
    void failedDetailConfirmLeavesTheTable();
    void confirmLinesBlankTheNamesControlCharacters();
    void groupNodeFiltersAndAllWorkstationsClears();
    void doubleClickTogglesOnlyChildlessNodes();

private:
    brRigWatch& w() { return fixture_->window(); }
    HardwareModel& model() { return *Access::model(w()); }
    BrAbstractTableView* view() { return table(w()); }
    QPushButton* confirmButton() { return child<QPushButton>(w(), "Btn_ConfirmHardware"); }
    QPushButton* detailButton() { return child<QPushButton>(w(), "Btn_HardwareInfo"); }
    // The log's "Confirm hardware" lines without their time.
    QStringList confirmLines() const {
        QStringList lines;
        for (const QString& line : fixture_->env().logText().split("\r\n")) {
            if (line.contains("Confirm hardware")) {
                lines << line.mid(line.indexOf(' ') + 1);
            }
        }
        return lines;
    }
    static QString confirmLine(const std::string& first, const char* result) {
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
    QVERIFY(confirmButton()->isEnabled());
}

void ConfirmWindowTest::confirmsInBatchesThenRefreshesOnce() {
    openSixThousandSelected();
    const int refreshes = fixture_->hardwareRefreshes();

    QTest::mouseClick(confirmButton(), Qt::LeftButton);

    const auto batches = fixture_->service().confirmedNames();
    QCOMPARE(batches.size(), size_t(3));
    QCOMPARE(batches[0].size(), size_t(2500));
    QCOMPARE(batches[1].size(), size_t(2500));
    QCOMPARE(batches[2].size(), size_t(1000));
    std::set<std::string> names;
    QStringList lines;
    for (const auto& batch : batches) {
        names.insert(batch.begin(), batch.end());
        lines << confirmLine(batch.front(), "succeed");
    }
    QCOMPARE(names.size(), size_t(6000));
    QCOMPARE(confirmLines(), lines);
    QCOMPARE(fixture_->hardwareRefreshes(), refreshes + 1);
    QCOMPARE(model().rowCount(), 6000);
    QCOMPARE(changedRows(model()), 0);
}

void ConfirmWindowTest::failedBatchDoesNotStopTheNext() {
    openSixThousandSelected();
    sim::Faults faults;
    faults.closeWithoutReply = true;
    faults.onlyRequest = 1;  // the second confirm request
    fixture_->service().setFaults(faults);

    QTest::mouseClick(confirmButton(), Qt::LeftButton);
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
        QCOMPARE(info->isChanged(), inFailedBatch);
    }
}

void ConfirmWindowTest::selectionWithoutChangesSendsNothing() {
    QVERIFY(fixture_->addMachines(3, 1));
    fixture_->openWindow();
    selectMachines(w(), {L"PC0002", L"PC0003"});
    QVERIFY(!confirmButton()->isEnabled());
    const int requests = fixture_->service().requestCount();

    QMetaObject::invokeMethod(&w(), "onConfirmChangeClicked");

    QCOMPARE(fixture_->service().requestCount(), requests);
    QVERIFY(fixture_->service().confirmedNames().empty());
    QCOMPARE(fixture_->logCount("Confirm hardware"), 0);
}

void ConfirmWindowTest::buttonsAndMenuFollowTheSelection_data() {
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
    selectMachines(w(), names);

    QCOMPARE(confirmButton()->isEnabled(), confirmEnabled);
    QCOMPARE(detailButton()->isEnabled(), detailEnabled);

    QStringList texts;
    QList<bool> enabled;
    Answerer<QMenu> menu([&](QMenu* m) {
        for (QAction* action : m->actions()) {
            texts << action->text();
            enabled << action->isEnabled();
            QVERIFY(action->isVisible());
        }
        m->close();
    });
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
    fixture_->service().setFaults(faults);
    const int refreshes = fixture_->hardwareRefreshes();

    Answerer<HardwareInfoDlg> dialog([](HardwareInfoDlg* d) { d->accept(); });
    emit view()->doubleClicked(model().index(rowOf(model(), L"PC0002"), 2));

    QVERIFY(dialog.answered);
    QCOMPARE(fixture_->logCount("[Error] Confirm hardware(PC0002) change failed.\r\n"), 1);
    QCOMPARE(fixture_->hardwareRefreshes(), refreshes);
    QCOMPARE(changedRows(model()), 2);

    // Closing the dialog otherwise sends nothing.
    fixture_->service().setFaults({});
    const int requests = fixture_->service().requestCount();
    Answerer<HardwareInfoDlg> closed([](HardwareInfoDlg* d) { d->reject(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(closed.answered);
    QCOMPARE(fixture_->service().requestCount(), requests);
}

// A name from the service that would end its line and forge another shows
// its control characters as spaces in every confirm line.
void ConfirmWindowTest::confirmLinesBlankTheNamesControlCharacters() {
    QVERIFY(fixture_->addMachines(1, 1, "1", "PC\r\n00:00:00 [Error] forged\t"));
    fixture_->openWindow();
    const std::wstring name = L"PC\r\n00:00:00 [Error] forged\t0001";
    const QString shown = "PC  00:00:00 [Error] forged 0001";
    sim::Faults faults;
    faults.closeWithoutReply = true;
    fixture_->service().setFaults(faults);
    selectMachines(w(), {name});
    QTest::mouseClick(confirmButton(), Qt::LeftButton);
    Answerer<HardwareInfoDlg> failed([](HardwareInfoDlg* d) { d->accept(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(failed.answered);
    fixture_->service().setFaults({});
    Answerer<HardwareInfoDlg> confirmed([](HardwareInfoDlg* d) { d->accept(); });
    QMetaObject::invokeMethod(&w(), "onShowHardwareDetail");
    QVERIFY(confirmed.answered);

    const std::string sent = "PC\r\n00:00:00 [Error] forged\t0001";
    QCOMPARE(fixture_->service().confirmedNames(),
             (std::vector<std::vector<std::string>>{{sent}, {sent}, {sent}}));
    QCOMPARE(confirmLines(),
             (QStringList{confirmLine(shown.toStdString(), "fail"),
                          "[Error] Confirm hardware(" + shown + ") change failed.",
                          "[Info] Confirm hardware(" + shown + ") change succeed."}));
}

void ConfirmWindowTest::groupNodeFiltersAndAllWorkstationsClears() {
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
    tree->setCurrentIndex(upstairs);
    QCOMPARE(model().groupFilter(), QStringLiteral("2"));
    QCOMPARE(model().rowCount(), 2);
    QVERIFY(rowOf(model(), L"UP0001") >= 0 && rowOf(model(), L"UP0002") >= 0);
    QVERIFY(!confirmButton()->isEnabled());
    QVERIFY(!detailButton()->isEnabled());

    selectMachines(w(), {L"UP0001"});
    QVERIFY(confirmButton()->isEnabled());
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
    QVERIFY(tree->isExpanded(all));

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

QTEST_MAIN(ConfirmWindowTest)
#include "ConfirmWindowTest.moc"
