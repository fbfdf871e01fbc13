/*
 * Tests ContentSelectorDlg, which chooses which of twelve columns a BrAbstractTableView shows,
 * backed by colvisable_N keys in the [config] section of a CSimpleIniW document and a settings
 * file path. The Chooser fixture writes the given text to rigwatch.ini in a temporary folder,
 * loads the same text into the document and builds the dialog on a two-row, twelve-column model.
 * Tests run the dialog through dialogtest::runModal, click widgets found by object name, and
 * compare box states, hidden columns, stored keys and file bytes. Only OK applies box changes to
 * the view; saveColumnVisibility writes document and file.
 */
#include "DialogRunner.h"
#include "TempDir.h"
#include "views/BrAbstractTableView.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareColumns.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// Object names of the dialog's check boxes, indexed by column number from NameColumn up to
// HardwareColumnCount.
const char* const kBoxNames[HardwareColumnCount] = {
    "nameCheckBox",    "groupCheckBox",   "mainboardCheckBox", "cpuCheckBox",
    "gpuCheckBox",     "memCheckBox",     "dpiCheckBox",       "refreshRateCheckBox",
    "netSpecCheckBox", "cpuTempCheckBox", "gpuTempCheckBox",   "changeTimeCheckBox"};

// Builds the expected key block of a saved file: one "colvisable_i = v" line per column with CR LF
// endings, v being character i of values, so "10..." gives "colvisable_0 = 1" then "colvisable_1 =
// 0". values needs at least HardwareColumnCount characters.
std::string allKeys(const char* values) {
    std::string text;
    for (int i = NameColumn; i < HardwareColumnCount; ++i) {
        text += "colvisable_" + std::to_string(i) + " = " + values[i] + "\r\n";
    }
    return text;
}

// A chooser on a twelve-column view and a settings document loaded from the
// file "rigwatch.ini" in a temporary folder.
struct Chooser {
    // Declared first, so it is destroyed last and the folder outlives the dialog and the document.
    testsupport::TempDir dir;
    // The dialog is given this string's address; saveFailureKeepsTheDocument reassigns it to aim
    // later saves at another file.
    QString path;
    QStandardItemModel model{2, HardwareColumnCount};
    BrAbstractTableView view;
    // SimpleIni flags: UTF-8 data, repeated keys kept, no multi-line values; the repeated-key
    // tests rely on the second flag.
    CSimpleIniW ini{true, true, false};
    std::unique_ptr<ContentSelectorDlg> dialog;

    // File and document start from the same text; qFatal aborts the run if the document cannot
    // load it.
    explicit Chooser(const std::string& fileText) {
        path = QString::fromStdString(dir.file("rigwatch.ini"));
        dir.write("rigwatch.ini", fileText);
        if (ini.LoadData(fileText) < 0) {
            qFatal("settings text does not load");
        }
        // The model is attached before the dialog is built, since construction already applies the
        // stored keys to the view.
        view.setTableModel(&model);
        dialog = std::make_unique<ContentSelectorDlg>(&view, &ini, &path, nullptr);
    }

    QCheckBox* box(int i) const { return dialog->findChild<QCheckBox*>(kBoxNames[i]); }
    QCheckBox* all() const { return dialog->findChild<QCheckBox*>("allCheckBox"); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(name); }
    // On the indicator: a check box stretched by its layout takes clicks only
    // on its indicator and its text.
    void click(QAbstractButton* b) const {
        // A check box is clicked 6 pixels from its left edge at mid-height, where its indicator
        // lies; other buttons at their center.
        const QPoint at =
            qobject_cast<QCheckBox*>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
    }
    // "1" for a checked box, "0" for an unchecked one, in index order.
    QString boxes() const {
        QString states;
        for (int i = NameColumn; i < HardwareColumnCount; ++i) {
            states += box(i)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    }
    // Same encoding as boxes(), read from the view: "1" for a visible column.
    QString shownColumns() const {
        QString states;
        for (int i = NameColumn; i < HardwareColumnCount; ++i) {
            states += view.isColumnHidden(i) ? QLatin1Char('0') : QLatin1Char('1');
        }
        return states;
    }
    std::string file() const { return dir.read("rigwatch.ini"); }
    // Reads colvisable_N from the in-memory document, not the file; "(none)" marks a missing key.
    QString stored(int column) const {
        const QString key = QStringLiteral("colvisable_%1").arg(column);
        const char16_t* value =
            ini.GetValue(u"config", reinterpret_cast<const char16_t*>(key.utf16()));
        return value ? QString::fromUtf16(value) : QStringLiteral("(none)");
    }
};

}  // namespace

class ContentSelectorDlgTest : public QObject {
    Q_OBJECT

private slots:
    void noKeysShowsEverything();
    void storedValues_data();
    void storedValues();
    void nameColumnAlwaysShown();
    void uncheckAndOk();
    void rejectionsRevert_data();
    void rejectionsRevert();
    void allThenClose();
    void allBoxKeptInStep();
    void okWithoutChangeRewritesTheView();
    void nullPointers_data();
    void nullPointers();
    void saveFormat();
    void saveFailureKeepsTheDocument();
};

// With no colvisable keys every column and every box is on, "all" included, and the name box is
// disabled; building the dialog does not show it.
void ContentSelectorDlgTest::noKeysShowsEverything() {
    Chooser c("[config]\r\nip = 10.0.0.1\r\n");
    QCOMPARE(c.shownColumns(), QStringLiteral("111111111111"));
    QCOMPARE(c.boxes(), QStringLiteral("111111111111"));
    QVERIFY(c.all()->isChecked());
    QVERIFY(!c.box(NameColumn)->isEnabled());
    QVERIFY(c.dialog->allColumnsChecked());
    QVERIFY(!c.dialog->isVisible());
}

void ContentSelectorDlgTest::storedValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    // For colvisable_5, the memory column, only "0", "false", "No", "off", "OFF" and "f" hide; any
    // other text, empty, "2", "o" or "maybe", shows.
    const struct {
        const char* value;
        bool shown;
    } values[] = {{"0", false},    {"false", false}, {"No", false},  {"off", false}, {"OFF", false},
                  {"f", false},    {"1", true},      {"true", true}, {"Yes", true},  {"on", true},
                  {"maybe", true}, {"", true},       {"2", true},    {"o", true}};
    for (const auto& v : values) {
        QTest::addRow("value \"%s\"", v.value)
            << QStringLiteral("[config]\r\ncolvisable_5 = %1\r\n").arg(v.value) << v.shown;
    }
    // Section and key names match in any case, a repeated key counts by its first value, and a key
    // in another section is ignored.
    QTest::newRow("names in another case")
        << QStringLiteral("[CONFIG]\r\nColVisable_5 = 0\r\n") << false;
    QTest::newRow("first of several values")
        << QStringLiteral("[config]\r\ncolvisable_5 = 1\r\ncolvisable_5 = 0\r\n") << true;
    QTest::newRow("another section")
        << QStringLiteral("[other]\r\ncolvisable_5 = 0\r\n[config]\r\nip = x\r\n") << true;
}

void ContentSelectorDlgTest::storedValues() {
    QFETCH(QString, text);
    QFETCH(bool, shown);

    Chooser c(text.toStdString());
    // One hidden column unchecks its box and the "all" box, leaving eleven ones.
    QCOMPARE(c.box(MemoryColumn)->isChecked(), shown);
    QCOMPARE(!c.view.isColumnHidden(MemoryColumn), shown);
    QCOMPARE(c.all()->isChecked(), shown);
    QCOMPARE(c.boxes().count(QLatin1Char('1')),
             shown ? HardwareColumnCount : HardwareColumnCount - 1);
}

void ContentSelectorDlgTest::nameColumnAlwaysShown() {
    // A stored 0 for the name column is overridden: shown, checked and disabled, and the next save
    // writes 1 in place of the 0.
    Chooser c("[config]\r\ncolvisable_0 = 0\r\n");
    QVERIFY(!c.view.isColumnHidden(NameColumn));
    QVERIFY(c.box(NameColumn)->isChecked());
    QVERIFY(!c.box(NameColumn)->isEnabled());
    c.dialog->saveColumnVisibility();
    QCOMPARE(c.stored(NameColumn), QStringLiteral("1"));
    QVERIFY(c.file().find("colvisable_0 = 1\r\n") != std::string::npos);
    QVERIFY(c.file().find("colvisable_0 = 0") == std::string::npos);
}

void ContentSelectorDlgTest::uncheckAndOk() {
    const std::string text = "[config]\r\nip = 10.0.0.1\r\n";
    Chooser c(text);
    QString beforeOk;
    // A box click leaves the view alone until OK; afterwards column 1 is hidden, yet the file is
    // untouched until saveColumnVisibility. The modal result is Rejected even after OK.
    const int result = dialogtest::runModal(*c.dialog, [&] {
        c.click(c.box(GroupColumn));
        beforeOk = c.shownColumns();
        QVERIFY(!c.all()->isChecked());
        c.click(c.button("okBtn"));
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(beforeOk, QStringLiteral("111111111111"));
    QCOMPARE(c.shownColumns(), QStringLiteral("101111111111"));
    QCOMPARE(c.file(), text);

    c.dialog->saveColumnVisibility();
    QVERIFY(c.file().find("colvisable_1 = 0\r\n") != std::string::npos);
}

void ContentSelectorDlgTest::rejectionsRevert_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "window";
}

// Every way out but "OK" undoes the box changes since the last "OK", so the
// next save writes what the view shows.
void ContentSelectorDlgTest::rejectionsRevert() {
    QFETCH(QString, how);

    // Column 7 starts hidden; the test unchecks column 1 and checks column 7, giving
    // "101111111111" while open, and each way out returns to "111111101111".
    Chooser c("[config]\r\ncolvisable_7 = 0\r\n");
    QString whileOpen;
    const int result = dialogtest::runModal(*c.dialog, [&] {
        c.click(c.box(GroupColumn));
        c.click(c.box(RefreshRateColumn));
        whileOpen = c.boxes();
        if (how == QLatin1String("close")) {
            c.click(c.button("closeBtn"));
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(c.dialog.get(), Qt::Key_Escape);
        } else {
            c.dialog->close();
        }
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(whileOpen, QStringLiteral("101111111111"));
    QCOMPARE(c.boxes(), QStringLiteral("111111101111"));
    QCOMPARE(c.shownColumns(), QStringLiteral("111111101111"));
    QVERIFY(!c.all()->isChecked());

    // The next opening starts from the applied state.
    QString reopened;
    // Reopening shows the applied state; OK and a save then store 1 for column 1 and 0 for column
    // 7.
    dialogtest::runModal(*c.dialog, [&] {
        reopened = c.boxes();
        c.click(c.button("okBtn"));
    });
    QCOMPARE(reopened, QStringLiteral("111111101111"));
    c.dialog->saveColumnVisibility();
    QCOMPARE(c.stored(GroupColumn), QStringLiteral("1"));
    QCOMPARE(c.stored(RefreshRateColumn), QStringLiteral("0"));
}

void ContentSelectorDlgTest::allThenClose() {
    // Checking "all" with column 2 hidden checks every box, but Close restores the earlier boxes
    // and column 2 stays hidden in the view.
    Chooser c("[config]\r\ncolvisable_2 = 0\r\n");
    QString afterAll;
    dialogtest::runModal(*c.dialog, [&] {
        c.click(c.all());
        afterAll = c.boxes();
        c.click(c.button("closeBtn"));
    });
    QCOMPARE(afterAll, QStringLiteral("111111111111"));
    QCOMPARE(c.boxes(), QStringLiteral("110111111111"));
    QVERIFY(!c.all()->isChecked());
    QVERIFY(c.view.isColumnHidden(MainboardColumn));
}

void ContentSelectorDlgTest::allBoxKeptInStep() {
    // "All" follows the other boxes: unchecking one clears it, checking it again sets it, and
    // clicking "all" off unchecks every box but the disabled name box, which OK then applies to
    // the view.
    Chooser c("[config]\r\n");
    QString afterUncheck, afterRecheck, afterAllOff;
    bool allAfterUncheck = true, allAfterRecheck = false;
    dialogtest::runModal(*c.dialog, [&] {
        c.click(c.box(CpuColumn));
        afterUncheck = c.boxes();
        allAfterUncheck = c.all()->isChecked();
        c.click(c.box(CpuColumn));
        afterRecheck = c.boxes();
        allAfterRecheck = c.all()->isChecked();
        c.click(c.all());
        afterAllOff = c.boxes();
        c.click(c.button("okBtn"));
    });
    QCOMPARE(afterUncheck, QStringLiteral("111011111111"));
    QVERIFY(!allAfterUncheck);
    QCOMPARE(afterRecheck, QStringLiteral("111111111111"));
    QVERIFY(allAfterRecheck);
    QCOMPARE(afterAllOff, QStringLiteral("100000000000"));
    QCOMPARE(c.shownColumns(), QStringLiteral("100000000000"));
}

void ContentSelectorDlgTest::okWithoutChangeRewritesTheView() {
    // OK without any click still writes the boxes onto the view, so columns changed on the view
    // behind the dialog's back are reset: only column 4, stored as 0, ends hidden.
    Chooser c("[config]\r\ncolvisable_4 = 0\r\n");
    c.view.setColumnHidden(MemoryColumn, true);
    c.view.setColumnHidden(DisplayColumn, false);
    const int result = dialogtest::runModal(*c.dialog, [&] { c.click(c.button("okBtn")); });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(c.shownColumns(), QStringLiteral("111101111111"));
}

void ContentSelectorDlgTest::nullPointers_data() {
    QTest::addColumn<bool>("withView");
    QTest::addColumn<bool>("withIni");
    QTest::newRow("no view") << false << true;
    QTest::newRow("no settings") << true << false;
    QTest::newRow("neither") << false << false;
}

// A null view, a null document or both make the constructor throw std::invalid_argument with this
// message.
void ContentSelectorDlgTest::nullPointers() {
    QFETCH(bool, withView);
    QFETCH(bool, withIni);

    BrAbstractTableView view;
    CSimpleIniW ini(true, true, false);
    const QString path;
    try {
        ContentSelectorDlg dialog(withView ? &view : nullptr, withIni ? &ini : nullptr, &path,
                                  nullptr);
        QFAIL("no exception");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid view or ini pointer"));
    }
}

// The whole document is written back: other keys first, every value of a
// repeated key replaced, the twelve keys in index order, UTF-8 without a
// byte-order mark, CR LF line ends.
void ContentSelectorDlgTest::saveFormat() {
    Chooser c(
        "\xEF\xBB\xBF[config]\r\nip = 10.0.0.1\r\ncolvisable_3 = 1\r\ncolvisable_3 = 0\r\n"
        "note = \xE6\x9C\xBA\xE6\x88\xBF\r\n");
    // The first colvisable_3 value, 1, counts, so after unchecking column 1 only that box is off
    // when saved.
    dialogtest::runModal(*c.dialog, [&] {
        c.click(c.box(GroupColumn));
        c.click(c.button("okBtn"));
    });
    c.dialog->saveColumnVisibility();
    QCOMPARE(c.file(), "[config]\r\nip = 10.0.0.1\r\nnote = \xE6\x9C\xBA\xE6\x88\xBF\r\n" +
                           allKeys("101111111111"));
}

// A file that cannot be written leaves the keys changed in the document only.
void ContentSelectorDlgTest::saveFailureKeepsTheDocument() {
    const std::string text = "[config]\r\ncolvisable_6 = 0\r\n";
    Chooser c(text);
    // Aims saves at a file inside a folder that does not exist; saving must not create that folder
    // or touch the first file.
    c.path = QString::fromStdString(c.dir.file("gone/rigwatch.ini"));
    c.dialog->saveColumnVisibility();
    QVERIFY(!QFileInfo::exists(QString::fromStdString(c.dir.file("gone"))));
    // The document still gets every key: the name column 1, column 6 keeping its stored 0.
    QCOMPARE(c.stored(NameColumn), QStringLiteral("1"));
    QCOMPARE(c.stored(ResolutionColumn), QStringLiteral("0"));
    QCOMPARE(c.file(), text);

    // Without any path pointer, a save still updates the document and leaves the file as it was.
    ContentSelectorDlg noPath(&c.view, &c.ini, nullptr, nullptr);
    noPath.saveColumnVisibility();
    QCOMPARE(c.stored(TimeChangedColumn), QStringLiteral("1"));
    QCOMPARE(c.file(), text);
}

QTEST_MAIN(ContentSelectorDlgTest)
#include "ContentSelectorDlgTest.moc"
