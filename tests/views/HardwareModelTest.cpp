#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QtTest>
#include <algorithm>
#include <ctime>
#include <functional>
#include <iterator>
#include <random>

using Setters = std::vector<std::function<void(HardwareInfo&)>>;
Q_DECLARE_METATYPE(HardwareColumn)
Q_DECLARE_METATYPE(HardwareInfo)
Q_DECLARE_METATYPE(Setters)

namespace {

using Record = HardwareModel::Record;
using Records = std::vector<Record>;

Record record(const wchar_t* name, const wchar_t* groupId = L"g1", bool changed = false) {
    auto info = std::make_shared<HardwareInfo>();
    info->name = name;
    info->groupId = groupId;
    info->groupName = L"Group " + info->groupId;
    if (changed) {
        info->newCpu = L"new cpu";
    }
    return info;
}

QStringList shownNames(const HardwareModel& model) {
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) {
        names << QString::fromStdWString(
            static_cast<const HardwareInfo*>(model.index(r, NameColumn).internalPointer())->name);
    }
    return names;
}

const HardwareInfo* recordAt(const HardwareModel& model, int row) {
    return static_cast<const HardwareInfo*>(model.index(row, NameColumn).internalPointer());
}

// The order a column sorts by, written independently of the model: text
// columns by lower-cased UTF-16, the numbers by value.
std::function<bool(const HardwareInfo&, const HardwareInfo&)> keyLess(int column) {
    auto text = [](const std::wstring HardwareInfo::*field) {
        return [field](const HardwareInfo& a, const HardwareInfo& b) {
            return QString::fromStdWString(a.*field).toLower() <
                   QString::fromStdWString(b.*field).toLower();
        };
    };
    switch (column) {
        case NameColumn:
            return text(&HardwareInfo::name);
        case GroupColumn:
            return text(&HardwareInfo::groupName);
        case MainboardColumn:
            return text(&HardwareInfo::mainboard);
        case CpuColumn:
            return text(&HardwareInfo::cpu);
        case DisplayColumn:
            return text(&HardwareInfo::display);
        case MemoryColumn:
            return text(&HardwareInfo::memory);
        case ResolutionColumn:
            return text(&HardwareInfo::resolution);
        case RefreshRateColumn:
            return text(&HardwareInfo::refreshRate);
        case NetSpeedColumn:
            return [](const HardwareInfo& a, const HardwareInfo& b) {
                return a.netSpeed < b.netSpeed;
            };
        case CpuTemperatureColumn:
            return [](const HardwareInfo& a, const HardwareInfo& b) {
                return a.cpuTemperature < b.cpuTemperature;
            };
        case GpuTemperatureColumn:
            return [](const HardwareInfo& a, const HardwareInfo& b) {
                return a.gpuTemperature < b.gpuTemperature;
            };
        case TimeChangedColumn:
        default:
            return [](const HardwareInfo& a, const HardwareInfo& b) {
                return a.modifyTime < b.modifyTime;
            };
    }
}

// What the rows must be after sorting `rows` (changed block, then the rest)
// stably by `column` in `order`.
std::vector<const HardwareInfo*> expectedOrder(std::vector<const HardwareInfo*> rows, int column,
                                               Qt::SortOrder order) {
    const auto less = keyLess(column);
    const auto before = [&](const HardwareInfo* a, const HardwareInfo* b) {
        return order == Qt::AscendingOrder ? less(*a, *b) : less(*b, *a);
    };
    const auto split = std::stable_partition(rows.begin(), rows.end(),
                                             [](const HardwareInfo* r) { return r->isChanged(); });
    std::stable_sort(rows.begin(), split, before);
    std::stable_sort(split, rows.end(), before);
    return rows;
}

std::vector<const HardwareInfo*> rowsOf(const HardwareModel& model) {
    std::vector<const HardwareInfo*> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        rows.push_back(recordAt(model, r));
    }
    return rows;
}

// Records with few distinct values per field, so that ties are common, and
// mixed letter case, also beyond ASCII and beyond 16 bits (U+10400 lower-cases
// to U+10428, whose UTF-16 units sort below U+FF21's); every fourth one
// changed.
Records mixedRecords(int count) {
    std::mt19937 random(7);
    const wchar_t* words[] = {L"alpha",      L"Alpha",      L"BETA",  L"beta",
                              L"Zed",        L"zed",        L"",      L"\u00c4rger",
                              L"\u00e4rger", L"\U00010400", L"\uff21"};
    const int wordCount = int(std::size(words));
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    Records records;
    for (int i = 0; i < count; ++i) {
        auto info = std::make_shared<HardwareInfo>();
        info->name = std::wstring(words[pick(wordCount)]) + std::to_wstring(pick(4));
        info->groupId = (i % 2) ? L"G1" : L"g2";
        info->groupName = words[pick(wordCount)];
        info->mainboard = words[pick(wordCount)];
        info->cpu = words[pick(wordCount)];
        info->display = words[pick(wordCount)];
        info->memory = words[pick(wordCount)];
        info->resolution = words[pick(wordCount)];
        info->refreshRate = std::to_wstring(pick(3) * 30);
        info->netSpeed = pick(3) == 0 ? 4294967295u : unsigned(pick(3)) * 1000;
        info->cpuTemperature = pick(5) - 2;
        info->gpuTemperature = pick(5) - 2;
        info->modifyTime = pick(3) == 0 ? 4294967295u : unsigned(pick(4));
        info->changeTime = unsigned(pick(4));
        if (i % 4 == 0) {
            info->newMainboard = words[pick(6)] + std::wstring(L"!");
        }
        records.push_back(info);
    }
    return records;
}

}  // namespace

class HardwareModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passesModelTester();
    void cellText_data();
    void cellText();
    void indexesAndRoles();
    void changedFirstAndSorted_data();
    void changedFirstAndSorted();
    void sortKeys_data();
    void sortKeys();
    void sortWithoutRowsOnlyStoresTheOrder();
    void sortIgnoresColumnWithoutKey();
    void groupFilter_data();
    void groupFilter();
    void onlyChanged();
    void currentAndSelectedNames();
    void currentRowKeptWhenMachineLeaves();
    void selectionAndCurrentFollowSort();
    void setItemsKeepsShownRecordsUntilRefilter();

private:
    QByteArray m_tz = qgetenv("TZ");
};

void HardwareModelTest::initTestCase() {
    qputenv("TZ", "UTC0");
    tzset();
}

void HardwareModelTest::cleanupTestCase() {
    if (m_tz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", m_tz);
    }
    tzset();
}

void HardwareModelTest::passesModelTester() {
    HardwareModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setItems(mixedRecords(30));
    model.refilter();
    model.sort(NameColumn, Qt::DescendingOrder);
    model.setGroupFilter(QStringLiteral("g1"));
    model.refilter();
    model.sort(NetSpeedColumn, Qt::AscendingOrder);
    model.setOnlyChanged(true);
    model.refilter();
    model.setItems({});
    model.refilter();
    QCOMPARE(model.rowCount(), 0);
}

void HardwareModelTest::cellText_data() {
    QTest::addColumn<HardwareInfo>("info");
    QTest::addColumn<HardwareColumn>("column");
    QTest::addColumn<QString>("text");

    auto make = [](const std::function<void(HardwareInfo&)>& set) {
        HardwareInfo info;
        set(info);
        return info;
    };
    QTest::newRow("name") << make([](HardwareInfo& i) { i.name = L"PC-01"; }) << NameColumn
                          << "PC-01";
    QTest::newRow("empty name") << HardwareInfo() << NameColumn << "--";
    QTest::newRow("group name") << make([](HardwareInfo& i) { i.groupName = L"Hall"; })
                                << GroupColumn << "Hall";
    QTest::newRow("recorded mainboard")
        << make([](HardwareInfo& i) { i.mainboard = L"B450"; }) << MainboardColumn << "B450";
    QTest::newRow("new mainboard") << make([](HardwareInfo& i) {
        i.mainboard = L"B450";
        i.newMainboard = L"X570";
    }) << MainboardColumn << "%r|X570";
    QTest::newRow("new cpu") << make([](HardwareInfo& i) {
        i.cpu = L"i5";
        i.newCpu = L"i7";
    }) << CpuColumn << "%r|i7";
    QTest::newRow("new display") << make([](HardwareInfo& i) { i.newDisplay = L"RTX"; })
                                 << DisplayColumn << "%r|RTX";
    QTest::newRow("new memory") << make([](HardwareInfo& i) { i.newMemory = L"32 GB"; })
                                << MemoryColumn << "%r|32 GB";
    QTest::newRow("new value elsewhere leaves memory plain") << make([](HardwareInfo& i) {
        i.memory = L"16 GB";
        i.newCpu = L"i7";
    }) << MemoryColumn << "16 GB";
    QTest::newRow("empty recorded value") << HardwareInfo() << CpuColumn << "--";
    QTest::newRow("recorded text that looks like markup")
        << make([](HardwareInfo& i) { i.cpu = L"%r|"; }) << CpuColumn << "%r|";
    QTest::newRow("resolution") << make([](HardwareInfo& i) { i.resolution = L"1920*1080"; })
                                << ResolutionColumn << "1920*1080";
    QTest::newRow("refresh rate") << make([](HardwareInfo& i) { i.refreshRate = L"60"; })
                                  << RefreshRateColumn << "60Hz";
    QTest::newRow("no refresh rate") << HardwareInfo() << RefreshRateColumn << "--";
    QTest::newRow("net 1000") << make([](HardwareInfo& i) { i.netSpeed = 1000; }) << NetSpeedColumn
                              << "1.0Gbps";
    QTest::newRow("net 2500") << make([](HardwareInfo& i) { i.netSpeed = 2500; }) << NetSpeedColumn
                              << "2.5Gbps";
    QTest::newRow("net 100") << make([](HardwareInfo& i) { i.netSpeed = 100; }) << NetSpeedColumn
                             << "0.1Gbps";
    QTest::newRow("net 10") << make([](HardwareInfo& i) { i.netSpeed = 10; }) << NetSpeedColumn
                            << "0.0Gbps";
    // Exact ties round to even, as printf does.
    QTest::newRow("net 250") << make([](HardwareInfo& i) { i.netSpeed = 250; }) << NetSpeedColumn
                             << "0.2Gbps";
    QTest::newRow("net 1250") << make([](HardwareInfo& i) { i.netSpeed = 1250; }) << NetSpeedColumn
                              << "1.2Gbps";
    QTest::newRow("net 750") << make([](HardwareInfo& i) { i.netSpeed = 750; }) << NetSpeedColumn
                             << "0.8Gbps";
    QTest::newRow("net unsigned") << make([](HardwareInfo& i) { i.netSpeed = 4294967295u; })
                                  << NetSpeedColumn << "4294967.3Gbps";
    QTest::newRow("net 0") << HardwareInfo() << NetSpeedColumn << "--";
    QTest::newRow("cpu temperature") << make([](HardwareInfo& i) {
        i.cpuTemperature = 45;
        i.cpuTemperatureMax = 90;
    }) << CpuTemperatureColumn << "45/90";
    QTest::newRow("negative temperature") << make([](HardwareInfo& i) {
        i.cpuTemperature = -5;
        i.cpuTemperatureMax = 80;
    }) << CpuTemperatureColumn << "-5/80";
    QTest::newRow("no maximum") << make([](HardwareInfo& i) { i.cpuTemperature = 45; })
                                << CpuTemperatureColumn << "--/--";
    QTest::newRow("no temperature") << make([](HardwareInfo& i) { i.cpuTemperatureMax = 90; })
                                    << CpuTemperatureColumn << "--/--";
    QTest::newRow("gpu temperature") << make([](HardwareInfo& i) {
        i.gpuTemperature = 60;
        i.gpuTemperatureMax = 95;
        i.cpuTemperature = 1;
    }) << GpuTemperatureColumn << "60/95";
    QTest::newRow("gpu ignores cpu") << make([](HardwareInfo& i) {
        i.cpuTemperature = 45;
        i.cpuTemperatureMax = 90;
    }) << GpuTemperatureColumn << "--/--";
    QTest::newRow("no times") << HardwareInfo() << TimeChangedColumn << "--";
    QTest::newRow("modify time") << make([](HardwareInfo& i) { i.modifyTime = 1; })
                                 << TimeChangedColumn << "1970-01-01 00:00:01";
    QTest::newRow("later change time") << make([](HardwareInfo& i) {
        i.modifyTime = 1;
        i.changeTime = 86400;
    }) << TimeChangedColumn << "1970-01-02 00:00:00";
    QTest::newRow("times compared unsigned") << make([](HardwareInfo& i) {
        i.modifyTime = 4294967295u;
        i.changeTime = 86400;
    }) << TimeChangedColumn << "2106-02-07 06:28:15";
    // A number far beyond the table's columns.
    QTest::newRow("column without entry")
        << make([](HardwareInfo& i) { i.name = L"PC"; }) << HardwareColumn(50) << "--";
}

void HardwareModelTest::cellText() {
    QFETCH(HardwareInfo, info);
    QFETCH(HardwareColumn, column);
    QFETCH(QString, text);

    HardwareModel model;
    model.setItems({std::make_shared<HardwareInfo>(info)});
    model.refilter();
    QCOMPARE(model.data(model.index(0, column)).toString(), text);
}

void HardwareModelTest::indexesAndRoles() {
    HardwareModel model;
    const Record a = record(L"a");
    model.setItems({a});
    model.refilter();

    QCOMPARE(model.columnCount(), int(HardwareColumnCount));
    QCOMPARE(model.index(0, CpuColumn).internalPointer(), static_cast<void*>(a.get()));
    QVERIFY(!model.index(1, NameColumn).isValid());
    QVERIFY(!model.index(-1, NameColumn).isValid());
    QVERIFY(!model.index(0, NameColumn, model.index(0, NameColumn)).isValid());
    QCOMPARE(model.rowCount(model.index(0, NameColumn)), 0);

    // Any column has an index; one without a header entry has a text but no
    // alignment.
    const QModelIndex wide = model.index(0, 50);
    QVERIFY(wide.isValid());
    QCOMPARE(model.data(wide).toString(), QStringLiteral("--"));
    QVERIFY(!model.data(wide, Qt::TextAlignmentRole).isValid());

    QCOMPARE(model.data(model.index(0, DisplayColumn), Qt::TextAlignmentRole).toInt(), 0x81);
    QVERIFY(!model.data(model.index(0, NameColumn), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(model.index(0, NameColumn), Qt::ForegroundRole).isValid());

    QCOMPARE(model.headerData(NameColumn, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(TimeChangedColumn, Qt::Horizontal).toString(),
             QStringLiteral("Time Changed"));
    QCOMPARE(model.headerData(DisplayColumn, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 0x81);
    QVERIFY(!model.headerData(HardwareColumnCount, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

void HardwareModelTest::changedFirstAndSorted_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    for (int column = NameColumn; column < HardwareColumnCount; ++column) {
        QTest::addRow("column %d ascending", column) << column << Qt::AscendingOrder;
        QTest::addRow("column %d descending", column) << column << Qt::DescendingOrder;
    }
}

// After a refilter under a sort, and after a sort of shown rows, the changed
// rows lead and each block is in stable key order. A refilter sorts again
// from the order of the records, not from the rows shown before.
void HardwareModelTest::changedFirstAndSorted() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);

    const Records records = mixedRecords(200);
    std::vector<const HardwareInfo*> all;
    for (const Record& r : records) {
        all.push_back(r.get());
    }

    HardwareModel model;
    model.sort(column, order);
    model.setItems(records);
    model.refilter();
    QVERIFY(rowsOf(model) == expectedOrder(all, column, order));

    // Sorting the shown rows by another column starts from their order.
    const int other = (column + 5) % HardwareColumnCount;
    const Qt::SortOrder otherOrder =
        order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    const auto before = rowsOf(model);
    model.sort(other, otherOrder);
    QVERIFY(rowsOf(model) == expectedOrder(before, other, otherOrder));
    QVERIFY(recordAt(model, 0)->isChanged());
    QVERIFY(!recordAt(model, model.rowCount() - 1)->isChanged());

    model.refilter();
    QVERIFY(rowsOf(model) == expectedOrder(all, other, otherOrder));
}

void HardwareModelTest::sortKeys_data() {
    QTest::addColumn<HardwareColumn>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<Setters>("setters");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("recorded mainboard, not the new one") << MainboardColumn << Qt::AscendingOrder
                                                         << Setters{[](HardwareInfo& i) {
                                                                        i.mainboard = L"b";
                                                                        i.newMainboard = L"a";
                                                                    },
                                                                    [](HardwareInfo& i) {
                                                                        i.mainboard = L"a";
                                                                        i.newMainboard = L"z";
                                                                    }}
                                                         << QStringList{"1", "0"};
    QTest::newRow("modify time, not the later change time")
        << TimeChangedColumn << Qt::AscendingOrder
        << Setters{[](HardwareInfo& i) {
                       i.modifyTime = 20;
                       i.changeTime = 5;
                   },
                   [](HardwareInfo& i) {
                       i.modifyTime = 10;
                       i.changeTime = 100;
                   }}
        << QStringList{"1", "0"};
    QTest::newRow("letter case is ignored, ties stable")
        << CpuColumn << Qt::AscendingOrder
        << Setters{[](HardwareInfo& i) { i.cpu = L"ABC"; }, [](HardwareInfo& i) { i.cpu = L"abc"; },
                   [](HardwareInfo& i) { i.cpu = L"Abc"; }}
        << QStringList{"0", "1", "2"};
    QTest::newRow("ties stable when descending")
        << CpuColumn << Qt::DescendingOrder
        << Setters{[](HardwareInfo& i) { i.cpu = L"b"; }, [](HardwareInfo& i) { i.cpu = L"a"; },
                   [](HardwareInfo& i) { i.cpu = L"B"; }}
        << QStringList{"0", "2", "1"};
    QTest::newRow("a before Z") << DisplayColumn << Qt::AscendingOrder
                                << Setters{[](HardwareInfo& i) { i.display = L"Z"; },
                                           [](HardwareInfo& i) { i.display = L"a"; }}
                                << QStringList{"1", "0"};
    QTest::newRow("refresh rate as text")
        << RefreshRateColumn << Qt::AscendingOrder
        << Setters{[](HardwareInfo& i) { i.refreshRate = L"75"; },
                   [](HardwareInfo& i) { i.refreshRate = L"144"; }}
        << QStringList{"1", "0"};
    QTest::newRow("net speed unsigned")
        << NetSpeedColumn << Qt::AscendingOrder
        << Setters{[](HardwareInfo& i) { i.netSpeed = 4294967295u; },
                   [](HardwareInfo& i) { i.netSpeed = 1; }}
        << QStringList{"1", "0"};
    QTest::newRow("temperature signed") << GpuTemperatureColumn << Qt::AscendingOrder
                                        << Setters{[](HardwareInfo& i) { i.gpuTemperature = 3; },
                                                   [](HardwareInfo& i) { i.gpuTemperature = -5; }}
                                        << QStringList{"1", "0"};
}

void HardwareModelTest::sortKeys() {
    QFETCH(HardwareColumn, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(Setters, setters);
    QFETCH(QStringList, names);

    Records records;
    for (std::size_t i = 0; i < setters.size(); ++i) {
        records.push_back(record(std::to_wstring(i).c_str(), L"g", true));
        setters[i](*records.back());
    }
    HardwareModel model;
    model.setItems(records);
    model.refilter();
    model.sort(column, order);
    QCOMPARE(shownNames(model), names);

    // A refilter under that sort gives the same order.
    model.refilter();
    QCOMPARE(shownNames(model), names);
}

void HardwareModelTest::sortWithoutRowsOnlyStoresTheOrder() {
    HardwareModel model;
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.sort(NameColumn, Qt::DescendingOrder);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(model.currentRow(), -1);

    model.setItems({record(L"a"), record(L"c"), record(L"b")});
    model.refilter();
    QCOMPARE(shownNames(model), (QStringList{"c", "b", "a"}));
}

void HardwareModelTest::sortIgnoresColumnWithoutKey() {
    HardwareModel model;
    model.setItems({record(L"b"), record(L"a")});
    model.refilter();
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    // Just past the last column, and before the first.
    model.sort(HardwareColumnCount, Qt::AscendingOrder);
    model.sort(-1, Qt::AscendingOrder);
    QCOMPARE(layout.count(), 0);
    // Later refilters keep the given order.
    model.refilter();
    QCOMPARE(shownNames(model), (QStringList{"b", "a"}));
}

void HardwareModelTest::groupFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty shows all") << QString() << QStringList{"abc", "ABC", "abd", "none", "ae"};
    QTest::newRow("letter case ignored") << "ABC" << QStringList{"abc", "ABC"};
    QTest::newRow("lower-case filter") << "abc" << QStringList{"abc", "ABC"};
    QTest::newRow("beyond ASCII") << "\u00e4E" << QStringList{"ae"};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void HardwareModelTest::groupFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);

    HardwareModel model;
    model.sort(-1, Qt::AscendingOrder);  // keep the given order
    model.setItems({record(L"abc", L"abc"), record(L"ABC", L"ABC"), record(L"abd", L"abd"),
                    record(L"none", L""), record(L"ae", L"\u00c4e")});
    model.setGroupFilter(filter);
    QCOMPARE(shownNames(model), QStringList{});  // until the refilter
    model.refilter();
    QCOMPARE(model.groupFilter(), filter);
    QCOMPARE(shownNames(model), names);
}

void HardwareModelTest::onlyChanged() {
    HardwareModel model;
    model.setItems(mixedRecords(40));
    model.setOnlyChanged(true);
    model.refilter();
    QCOMPARE(model.rowCount(), 10);
    for (int r = 0; r < model.rowCount(); ++r) {
        QVERIFY(recordAt(model, r)->isChanged());
    }
    model.sort(NameColumn, Qt::DescendingOrder);
    QCOMPARE(model.rowCount(), 10);

    model.setOnlyChanged(false);
    model.refilter();
    QCOMPARE(model.rowCount(), 40);
}

void HardwareModelTest::currentAndSelectedNames() {
    HardwareModel model;
    model.sort(NameColumn, Qt::AscendingOrder);
    model.setItems({record(L"pc-01"), record(L"PC-02"), record(L"PC-01\u00c4"), record(L"PC-01")});
    model.setCurrentName(QStringLiteral("Pc-01"));
    model.setSelectedNames({L"pc-01", L"PC-02", L"gone"});
    model.refilter();

    // Rows: pc-01, PC-01 (equal keys keep their order), PC-01Ä, PC-02.
    QCOMPARE(shownNames(model), (QStringList{"pc-01", "PC-01", "PC-01\u00c4", "PC-02"}));
    QCOMPARE(model.currentRow(), 1);  // the last of the two case-blind matches
    QCOMPARE(model.reselectRows(), (std::set<int>{0, 3}));

    model.setCurrentName(QStringLiteral("pc-01\u00e4"));
    model.setSelectedNames({});
    model.refilter();
    QCOMPARE(model.currentRow(), 2);
    QVERIFY(model.reselectRows().empty());
}

void HardwareModelTest::currentRowKeptWhenMachineLeaves() {
    HardwareModel model;
    model.sort(NameColumn, Qt::AscendingOrder);
    model.setItems({record(L"a"), record(L"b"), record(L"c")});
    model.setCurrentName(QStringLiteral("c"));
    model.refilter();
    QCOMPARE(model.currentRow(), 2);

    model.setItems({record(L"a"), record(L"b"), record(L"d")});
    model.refilter();
    QCOMPARE(model.currentRow(), 2);
    model.setItems({});
    model.refilter();
    QCOMPARE(model.currentRow(), 2);
    QCOMPARE(model.rowCount(), 0);
}

void HardwareModelTest::selectionAndCurrentFollowSort() {
    HardwareModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy aboutToChangeLayout(&model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy layoutChanged(&model, &QAbstractItemModel::layoutChanged);
    const auto signalCounts = [&] {
        return QVector<int>{aboutToReset.count(), reset.count(), aboutToChangeLayout.count(),
                            layoutChanged.count()};
    };
    Records records = {record(L"d"), record(L"b", L"g1", true), record(L"a"), record(L"c"),
                       record(L"e", L"g1", true)};
    model.setItems(records);
    QCOMPARE(signalCounts(), (QVector<int>{1, 1, 0, 0}));
    model.sort(-1, Qt::AscendingOrder);  // no column: the given order
    model.refilter();                    // b, e, d, a, c
    QCOMPARE(signalCounts(), (QVector<int>{2, 2, 0, 0}));

    QItemSelectionModel selection(&model);
    const auto rowOf = [&](const wchar_t* name) {
        for (int r = 0; r < model.rowCount(); ++r) {
            if (recordAt(model, r)->name == name) {
                return r;
            }
        }
        return -1;
    };
    selection.select(model.index(rowOf(L"a"), NameColumn),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(rowOf(L"e"), NameColumn),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(rowOf(L"d"), CpuColumn), QItemSelectionModel::NoUpdate);
    const QPersistentModelIndex cell(model.index(rowOf(L"c"), RefreshRateColumn));

    model.sort(NameColumn, Qt::DescendingOrder);
    QCOMPARE(signalCounts(), (QVector<int>{2, 2, 1, 1}));
    QCOMPARE(shownNames(model), (QStringList{"e", "b", "d", "c", "a"}));

    QCOMPARE(selection.currentIndex().row(), rowOf(L"d"));
    QCOMPARE(selection.currentIndex().column(), int(CpuColumn));
    QCOMPARE(selection.currentIndex().internalPointer(), static_cast<void*>(records[0].get()));
    QCOMPARE(cell.row(), rowOf(L"c"));
    QCOMPARE(cell.column(), int(RefreshRateColumn));
    QCOMPARE(cell.internalPointer(), static_cast<void*>(records[3].get()));

    QModelIndexList rows = selection.selectedRows(NameColumn);
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].row(), rowOf(L"e"));
    QCOMPARE(rows[1].row(), rowOf(L"a"));
    for (int c = 0; c < model.columnCount(); ++c) {
        QVERIFY(selection.isSelected(model.index(rowOf(L"a"), c)));
        QVERIFY(!selection.isSelected(model.index(rowOf(L"c"), c)));
    }
}

void HardwareModelTest::setItemsKeepsShownRecordsUntilRefilter() {
    HardwareModel model;
    std::weak_ptr<HardwareInfo> old;
    {
        Record r = record(L"old");
        old = r;
        model.setItems({r});
        model.refilter();
    }
    model.setItems({record(L"new")});
    QVERIFY(!old.expired());
    QCOMPARE(shownNames(model), QStringList{"old"});
    model.refilter();
    QVERIFY(old.expired());
    QCOMPARE(shownNames(model), QStringList{"new"});
}

QTEST_GUILESS_MAIN(HardwareModelTest)
#include "HardwareModelTest.moc"
