/*
 * Tests the hardware details dialog, which fills a four-row, three-column table from a
 * HardwareInfo: row labels, recorded values and new values. The helpers find the table and buttons
 * by object name, write one row's recorded and new values into the matching HardwareInfo fields,
 * and read a column's cell texts back. Together they check cell texts and tool tips, layout,
 * Chinese texts, every way of closing, header sorting and the size and position. The closing tests
 * run the dialog modally through dialogtest::runModal, so a way that fails to close gives -1
 * rather than blocking.
 */
#include "DialogRunner.h"
#include "views/BrTableView.h"
#include "views/HardwareInfoDlg.h"
#include "views/MultiLineDelegate.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTranslator>
#include <QtTest>

namespace {

// findChild returns nullptr when no child has this name; callers use the result without checking.
BrTableView* tableOf(HardwareInfoDlg& dialog) {
    return dialog.findChild<BrTableView*>(QStringLiteral("tbView_Hardware"));
}

QPushButton* buttonOf(HardwareInfoDlg& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The recorded and the new value of one kind: 0 mainboard, 1 CPU, 2 memory,
// 3 display card (the table's rows).
void setValues(HardwareInfo& info, int kind, const QString& recorded, const QString& current) {
    // Each row index maps to the pair (recorded, new) of its fields; kind must be 0 to 3, since
    // the index is not checked.
    std::wstring* fields[4][2] = {{&info.mainboard, &info.newMainboard},
                                  {&info.cpu, &info.newCpu},
                                  {&info.memory, &info.newMemory},
                                  {&info.display, &info.newDisplay}};
    *fields[kind][0] = recorded.toStdWString();
    *fields[kind][1] = current.toStdWString();
}

QStringList column(BrTableView* table, int c) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        texts << table->cellText(row, c);
    }
    return texts;
}

}  // namespace

class HardwareInfoDlgTest : public QObject {
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void layoutOfTheTable();
    void recordWithoutNewValues();
    void chineseTexts();
    void endings_data();
    void endings();
    void headerClickSorts();
    void centredOverTheWindow();
};

// A new value that is non-empty and differs from the recorded one is shown with "%r|" in front and
// has the plain value as tool tip. When there is no new value, column 2 shows the recorded value
// unchanged, even one that already starts with "%r|". If both are empty it shows "--". Case alone
// counts as a change, and a bar or backslash in the value is kept as it is.
void HardwareInfoDlgTest::cells_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");

    // One row per kind with a changed value, named "kind 0, new value" to "kind 3, new value".
    for (int kind = 0; kind < 4; ++kind) {
        QTest::addRow("kind %d, new value", kind) << kind << "Old board"
                                                  << "New board"
                                                  << "%r|New board"
                                                  << "New board";
    }
    QTest::newRow("no new value") << 1 << "i7-9700"
                                  << ""
                                  << "i7-9700"
                                  << "i7-9700";
    QTest::newRow("recorded value begins with the marker") << 1 << "%r|odd"
                                                           << ""
                                                           << "%r|odd"
                                                           << "%r|odd";
    QTest::newRow("both empty") << 2 << ""
                                << ""
                                << "--"
                                << "--";
    QTest::newRow("empty recorded value") << 3 << ""
                                          << "GTX 1060"
                                          << "%r|GTX 1060"
                                          << "GTX 1060";
    QTest::newRow("equal values") << 0 << "B450"
                                  << "B450"
                                  << "B450"
                                  << "B450";
    QTest::newRow("letter case differs") << 0 << "b450m"
                                         << "B450M"
                                         << "%r|B450M"
                                         << "B450M";
    QTest::newRow("bar and backslash") << 2 << "8 GB"
                                       << "16|GB\\x"
                                       << "%r|16|GB\\x"
                                       << "16|GB\\x";
}

// Column 1 holds the recorded value with itself as tool tip, column 2 the
// marked current value with the plain value as tool tip. The other rows show
// their own (empty) values.
void HardwareInfoDlgTest::cells() {
    QFETCH(int, kind);
    QFETCH(QString, recorded);
    QFETCH(QString, current);
    QFETCH(QString, shown);
    QFETCH(QString, tip);

    HardwareInfo info;
    setValues(info, kind, recorded, current);
    info.name = L"PC-01";
    HardwareInfoDlg dialog(info, nullptr);
    BrTableView* table = tableOf(dialog);
    QCOMPARE(table->rowCount(), 4);

    for (int row = 0; row < 4; ++row) {
        const QStandardItem* before = table->item(row, 1);
        const QStandardItem* after = table->item(row, 2);
        QVERIFY(before && after);
        // Rows other than kind keep empty values, so they show an empty recorded cell and "--" as
        // the new one.
        QCOMPARE(before->text(), row == kind ? recorded : QString());
        QCOMPARE(before->toolTip(), row == kind ? recorded : QString());
        QCOMPARE(after->text(), row == kind ? shown : QStringLiteral("--"));
        QCOMPARE(after->toolTip(), row == kind ? tip : QStringLiteral("--"));
    }
    // The button is enabled for any non-empty new value, even an equal one: the "equal values" row
    // expects it enabled.
    QCOMPARE(buttonOf(dialog, "Btn_Confirm")->isEnabled(), !current.isEmpty());
}

void HardwareInfoDlgTest::layoutOfTheTable() {
    HardwareInfo info;
    setValues(info, 1, "i5", "i7");
    HardwareInfoDlg dialog(info, nullptr);
    BrTableView* table = tableOf(dialog);

    QCOMPARE(column(table, 0), (QStringList{"Mainboard", "CPU", "Memory", "Display Card"}));
    QStandardItemModel* model = table->model();
    QCOMPARE(model->columnCount(), 3);
    const QStringList titles{"Hardware Type", "Previous Hardware", "Current Hardware"};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(model->horizontalHeaderItem(c)->text(), titles[c]);
        QVERIFY(qobject_cast<MultiLineDelegate*>(table->itemDelegateForColumn(c)));
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(table->item(row, c)->data(Qt::TextAlignmentRole).toInt(),
                     int(Qt::AlignHCenter | Qt::AlignVCenter));
        }
    }
    // Column 0 is 70 wide and column 1 is 194, while the last column stretches to the rest.
    QCOMPARE(table->columnWidth(0), 70);
    QCOMPARE(table->columnWidth(1), 194);
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 53);
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    // Being the default button lets Enter accept the dialog, which endings relies on.
    QVERIFY(buttonOf(dialog, "Btn_Confirm")->isDefault());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Hardware details"));
}

void HardwareInfoDlgTest::recordWithoutNewValues() {
    // Built with only a parent, the dialog has an empty record: four empty recorded cells and four
    // "--".
    HardwareInfoDlg empty(nullptr);
    QCOMPARE(column(tableOf(empty), 1), (QStringList{"", "", "", ""}));
    QCOMPARE(column(tableOf(empty), 2), (QStringList{"--", "--", "--", "--"}));
    QVERIFY(!buttonOf(empty, "Btn_Confirm")->isEnabled());

    HardwareInfo info;
    info.mainboard = L"B450";
    info.cpu = L"i5";
    info.memory = L"8 GB";
    info.display = L"GTX 1060";
    // Without new values, column 2 repeats the recorded values and the confirm button stays
    // disabled.
    HardwareInfoDlg unchanged(info, nullptr);
    QCOMPARE(column(tableOf(unchanged), 2), (QStringList{"B450", "i5", "8 GB", "GTX 1060"}));
    QVERIFY(!buttonOf(unchanged, "Btn_Confirm")->isEnabled());
}

void HardwareInfoDlgTest::chineseTexts() {
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/brrigwatch_zh.qm")));
    QCoreApplication::installTranslator(&translator);
    HardwareInfoDlg dialog(nullptr);
    // The texts are set while the dialog is being built, so removing the translator right
    // afterwards does not change them.
    QCoreApplication::removeTranslator(&translator);

    BrTableView* table = tableOf(dialog);
    QCOMPARE(column(table, 0), (QStringList{"主板", "CPU", "内存", "显卡"}));
    QCOMPARE(table->model()->horizontalHeaderItem(0)->text(), QStringLiteral("硬件类型"));
    // The column widths are the same as in English.
    QCOMPARE(table->columnWidth(0), 70);
    QCOMPARE(table->columnWidth(1), 194);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("硬件详情"));
    QCOMPARE(buttonOf(dialog, "Btn_Confirm")->text(), QStringLiteral("确认变更"));
    QCOMPARE(buttonOf(dialog, "cancelBtn")->text(), QStringLiteral("关闭"));
}

void HardwareInfoDlgTest::endings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Confirm change") << "confirm" << int(QDialog::Accepted);
    // Enter accepts because Btn_Confirm is the default button; the title bar's closeBtn rejects
    // like Close and Escape.
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Close") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("close button") << "close" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
}

void HardwareInfoDlgTest::endings() {
    QFETCH(QString, how);
    QFETCH(int, result);

    HardwareInfo info;
    setValues(info, 0, "A", "B");
    HardwareInfoDlg dialog(info, nullptr);
    const int ended = dialogtest::runModal(dialog, [&] {
        if (how == QLatin1String("confirm")) {
            QTest::mouseClick(buttonOf(dialog, "Btn_Confirm"), Qt::LeftButton);
        } else if (how == QLatin1String("enter")) {
            QTest::keyClick(&dialog, Qt::Key_Return);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(buttonOf(dialog, "cancelBtn"), Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            QTest::mouseClick(buttonOf(dialog, "closeBtn"), Qt::LeftButton);
        } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    QCOMPARE(ended, result);
}

void HardwareInfoDlgTest::headerClickSorts() {
    HardwareInfo info;
    // With no new values, only column 1 differs between rows. The mixed case makes the expected
    // order a-mem, b-board, C-gpu, D-cpu, which is the order without regard to case; by character
    // code, capitals would come first.
    setValues(info, 0, "b-board", "");
    setValues(info, 1, "D-cpu", "");
    setValues(info, 2, "a-mem", "");
    setValues(info, 3, "C-gpu", "");
    HardwareInfoDlg dialog(info, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    BrTableView* table = tableOf(dialog);
    QCOMPARE(column(table, 0), (QStringList{"Mainboard", "CPU", "Memory", "Display Card"}));

    QHeaderView* header = table->horizontalHeader();
    const auto clickSection = [&](int section) {
        // Clicks the middle of the section in the header viewport's coordinates.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickSection(1);
    // The first click's order is read back instead of assumed; the second click must give the
    // reverse.
    const Qt::SortOrder first = header->sortIndicatorOrder();
    const QStringList ascending{"a-mem", "b-board", "C-gpu", "D-cpu"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(column(table, 1), first == Qt::AscendingOrder ? ascending : descending);
    clickSection(1);
    QCOMPARE(column(table, 1), first == Qt::AscendingOrder ? descending : ascending);
    QCOMPARE(column(table, 0).size(), 4);
}

void HardwareInfoDlgTest::centredOverTheWindow() {
    QWidget window;
    window.setGeometry(40, 30, 1000, 800);
    auto* inner = new QWidget(&window);
    HardwareInfoDlg dialog(inner);
    // The dialog is 500 x 360, centred over the 1000 x 800 top-level window rather than the inner
    // widget: ((1000 - 500) / 2, (800 - 360) / 2) = (250, 220).
    QCOMPARE(dialog.size(), QSize(500, 360));
    QCOMPARE(dialog.pos(), window.mapToGlobal(QPoint(250, 220)));
}

QTEST_MAIN(HardwareInfoDlgTest)
#include "HardwareInfoDlgTest.moc"
