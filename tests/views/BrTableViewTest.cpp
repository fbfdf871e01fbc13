/*
 * Tests two table views with Qt Test: BrAbstractTableView, which shows a model handed to
 * setTableModel, and BrTableView, which has no model until initView builds one. CountingModel
 * records every sort the view asks of it. KeyCountingWidget is the parent window and counts the
 * Home and End presses that reach it. AnyView builds either view inside that window with rows of
 * three columns, so the key and selection tests run on both. The tests check the settings each
 * view applies, which objects each view deletes, what header clicks and Home/End do, and the
 * behaviour of the selection, cell, column and row helpers.
 */
#include "views/BrAbstractTableView.h"
#include "views/BrStandardItem.h"
#include "views/BrTableDelegate.h"
#include "views/BrTableView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QtTest>
#include <memory>

namespace {

// A table model that counts the sorts asked of it.
class CountingModel : public QStandardItemModel {
public:
    // Gives every cell the text "r<row>c<column>", so a test can see whether a sort moved cells:
    // cell (0, 2) reads "r0c2" until rows are reordered.
    CountingModel(int rows, int columns) : QStandardItemModel(rows, columns) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                setItem(row, column,
                        new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
            }
        }
    }
    // Counts each request before passing it on, so a test can prove the view never asked the model
    // to sort.
    void sort(int column, Qt::SortOrder order) override {
        ++sorts;
        QStandardItemModel::sort(column, order);
    }
    // Starts at zero, and the header tests expect it to stay at zero.
    int sorts = 0;
};

// A window that counts the Home and End presses its children pass on to it.
class KeyCountingWidget : public QWidget {
public:
    int homeEndPresses = 0;

protected:
    // Accepts every key, counted or not, so nothing propagates past the window.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            ++homeEndPresses;
        }
        event->accept();
    }
};

// Either view with `rows` rows of three columns, shown inside `window`.
struct AnyView {
    // Declared first, so it is destroyed after view and model. Deleting the child view first
    // removes it from the window's children, so the window does not delete it a second time.
    KeyCountingWidget window;
    // Stays null for BrTableView, which builds its own model. It is declared before view, so the
    // view is destroyed before the model it shows.
    std::unique_ptr<CountingModel> model;
    // Typed as QTableView so that tests can drive both views alike and cast back to the concrete
    // type only for view-specific helpers.
    std::unique_ptr<QTableView> view;

    // With standard true it builds a BrTableView and fills rows × 3 cells through setCellText.
    // With false it builds a CountingModel of rows × 3 and hands it to a BrAbstractTableView.
    AnyView(bool standard, int rows) {
        if (standard) {
            auto* table = new BrTableView(&window);
            // Must come before setCellText, because the view has no model until initView runs.
            table->initView();
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < 3; ++column) {
                    // All three cells of a row get the same text "v<row>".
                    table->setCellText(row, column, QStringLiteral("v%1").arg(row), Qt::AlignLeft);
                }
            }
            view.reset(table);
        } else {
            model = std::make_unique<CountingModel>(rows, 3);
            auto* table = new BrAbstractTableView(&window);
            table->setTableModel(model.get());
            view.reset(table);
        }
        window.resize(400, 300);
        // Makes the view cover the whole 400 × 300 window, so clicks and keys land on the view.
        view->setGeometry(window.rect());
        window.show();
        // Key and mouse events need an exposed window. On failure QVERIFY returns from the
        // constructor early.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Lists the rows whose columns are all selected, sorted ascending so that comparisons do not
// depend on the order of selection.
QList<int> selectedRowsOf(const QTableView& view) {
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the test
// slot of the same name.
class BrTableViewTest : public QObject {
    Q_OBJECT

private slots:
    void abstractViewSettings();
    void abstractViewOwnsDelegateNotModel();
    void abstractViewReplacesItsDelegate();
    void headerClickOnlyMovesIndicator();
    void sortByColumnKeepsOrder();
    void tableViewSettings();
    void tableViewInitViewAgain();
    void tableViewHeaderClickSorts();
    void homeEnd_data();
    void homeEnd();
    void otherKeysReachTheView();
    void selectedRowNumbersAscending();
    void rowSelectionHelpers();
    void columnVisibilityIgnoresStrangers();
    void setCellTextKeepsExistingItem();
    void setHeaderColumn_data();
    void setHeaderColumn();
    void cellSetters();
    void rowOperations();
    void checkableReachesDelegate();
};

// setTableModel on an external model applies a fixed 28-pixel header, an ascending indicator on
// column 0, movable Interactive sections, row selection, no editing and enabled sorting. It must
// do all this without requesting a sort.
void BrTableViewTest::abstractViewSettings() {
    CountingModel model(4, 3);
    BrAbstractTableView view;
    view.setTableModel(&model);

    QHeaderView* header = view.horizontalHeader();
    QVERIFY(view.verticalHeader()->isHidden());
    QCOMPARE(header->minimumHeight(), 28);
    QCOMPARE(header->maximumHeight(), 28);
    QVERIFY(!header->highlightSections());
    QCOMPARE(header->focusPolicy(), Qt::NoFocus);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(header->isSortIndicatorShown());
    QVERIFY(header->sectionsMovable());
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
    }
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(view.isSortingEnabled());
    QVERIFY(view.alternatingRowColors());
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(view.textElideMode(), Qt::ElideRight);
    QCOMPARE(view.model(), &model);
    QCOMPARE(view.QTableView::model(), &model);
    // A BrTableDelegate is installed when no delegate is passed.
    QVERIFY(qobject_cast<BrTableDelegate*>(view.itemDelegate()));
    // Enabling sorting before the model is set sorts nothing.
    QCOMPARE(model.sorts, 0);

    // Changes the vertical header's default section size, so an existing row such as row 2 takes
    // the new height too.
    view.setDefaultRowHeight(30);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), 30);
    QCOMPARE(view.rowHeight(2), 30);
}

// The delegate passed in is deleted together with the view, so the QPointer is null after the
// scope. The model belongs to the test and keeps its row.
void BrTableViewTest::abstractViewOwnsDelegateNotModel() {
    CountingModel model(1, 1);
    QPointer<QAbstractItemDelegate> delegate = new QStyledItemDelegate();
    {
        BrAbstractTableView view;
        view.setTableModel(&model, delegate);
        QCOMPARE(view.itemDelegate(), delegate.data());
        QCOMPARE(view.model(), &model);
    }
    QVERIFY(delegate.isNull());
    QCOMPARE(model.rowCount(), 1);
}

// A second setTableModel deletes the previous default delegate at once and installs a new
// BrTableDelegate.
void BrTableViewTest::abstractViewReplacesItsDelegate() {
    CountingModel model(1, 1);
    BrAbstractTableView view;
    view.setTableModel(&model);
    QPointer<QAbstractItemDelegate> first = view.itemDelegate();
    view.setTableModel(&model);
    QVERIFY(first.isNull());
    QVERIFY(qobject_cast<BrTableDelegate*>(view.itemDelegate()));
}

// In the abstract view, a header click only moves the indicator. The first click on section 2
// emits one sortIndicatorChanged, and the second click turns the order to descending. Still the
// model saw no sort, and cell (0, 2) keeps "r0c2".
void BrTableViewTest::headerClickOnlyMovesIndicator() {
    AnyView any(false, 3);
    auto* view = static_cast<BrAbstractTableView*>(any.view.get());
    QHeaderView* header = view->horizontalHeader();
    // QSignalSpy needs Qt::SortOrder registered to record the signal's argument.
    qRegisterMetaType<Qt::SortOrder>();
    QSignalSpy indicator(header, &QHeaderView::sortIndicatorChanged);

    // Five pixels into section 2, halfway down the header, in the coordinates of the header's
    // viewport.
    const QPoint section2(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, section2);
    QCOMPARE(indicator.count(), 1);
    QCOMPARE(header->sortIndicatorSection(), 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, section2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    QCOMPARE(any.model->sorts, 0);
    QCOMPARE(any.model->item(0, 2)->text(), QStringLiteral("r0c2"));
}

// sortByColumn(2) moves the indicator to column 2 but keeps the descending order already set, and
// still does not sort the model.
void BrTableViewTest::sortByColumnKeepsOrder() {
    CountingModel model(3, 3);
    BrAbstractTableView view;
    view.setTableModel(&model);
    view.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    view.sortByColumn(2);
    QCOMPARE(view.horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(model.sorts, 0);
}

// BrTableView has no model before initView. Afterwards it has a model, a 25-pixel header, the same
// view settings as the abstract view and a BrTableDelegate.
void BrTableViewTest::tableViewSettings() {
    BrTableView view;
    QVERIFY(view.model() == nullptr);
    view.initView();
    QHeaderView* header = view.horizontalHeader();
    QVERIFY(view.verticalHeader()->isHidden());
    QCOMPARE(header->minimumHeight(), 25);
    QCOMPARE(header->maximumHeight(), 25);
    QVERIFY(!header->highlightSections());
    QCOMPARE(header->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(view.isSortingEnabled());
    QVERIFY(view.alternatingRowColors());
    QCOMPARE(view.textElideMode(), Qt::ElideRight);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(view.model() != nullptr);
    QCOMPARE(view.QTableView::model(), view.model());
    QVERIFY(qobject_cast<BrTableDelegate*>(view.itemDelegate()));

    // The header keeps its own indicator position, fixed sections and resize
    // mode; only enabling sorting shows the indicator.
    const QHeaderView fresh(Qt::Horizontal);
    QVERIFY(header->isSortIndicatorShown());
    // Compared with a newly built header, so that QHeaderView's defaults are not written into the
    // test.
    QCOMPARE(header->sortIndicatorSection(), fresh.sortIndicatorSection());
    QCOMPARE(header->sortIndicatorOrder(), fresh.sortIndicatorOrder());
    QVERIFY(!header->sectionsMovable());
    // Resize modes are read after setHeaderColumn, so the check covers columns that exist in the
    // model.
    view.setHeaderColumn(0, QStringLiteral("Name"), 0, true, Qt::AlignLeft);
    view.setHeaderColumn(1, QStringLiteral("Value"), 0, true, Qt::AlignLeft);
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
    }
}

// A second initView deletes the first model and delegate and starts with zero rows. With four new
// rows and row 2 selected, Home must select row 0, which shows the key handling works on the new
// model.
void BrTableViewTest::tableViewInitViewAgain() {
    BrTableView view;
    view.initView();
    view.setCellText(0, 0, QStringLiteral("old"), Qt::AlignLeft);
    QPointer<QStandardItemModel> firstModel = view.model();
    QPointer<QAbstractItemDelegate> firstDelegate = view.itemDelegate();

    view.initView();
    QVERIFY(firstModel.isNull());
    QVERIFY(firstDelegate.isNull());
    QVERIFY(view.model());
    QCOMPARE(view.QTableView::model(), view.model());
    QVERIFY(qobject_cast<BrTableDelegate*>(view.itemDelegate()));
    QCOMPARE(view.rowCount(), 0);

    for (int row = 0; row < 4; ++row) {
        view.setCellText(row, 0, QStringLiteral("v%1").arg(row), Qt::AlignLeft);
    }
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectRow(2);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(selectedRowsOf(view), QList<int>{0});
    QCOMPARE(view.cellText(0, 0), QStringLiteral("v0"));
}

// Clicking the header of BrTableView does sort its model. The dotted numbers compare part by part,
// so the one ending in 9 sorts before the one ending in 10, which a plain string order would put
// after both others.
void BrTableViewTest::tableViewHeaderClickSorts() {
    BrTableView view;
    view.initView();
    const QStringList addresses = {QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.9"),
                                   QStringLiteral("10.0.0.100")};
    view.setHeaderColumn(0, QStringLiteral("Name"), 80, true, Qt::AlignLeft);
    view.setHeaderColumn(1, QStringLiteral("Address"), 120, true, Qt::AlignLeft);
    for (int row = 0; row < addresses.size(); ++row) {
        view.setCellText(row, 0, QStringLiteral("pc%1").arg(row), Qt::AlignLeft);
        view.setCellText(row, 1, addresses[row], Qt::AlignLeft);
    }
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QHeaderView* header = view.horizontalHeader();
    const QPoint section1(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, section1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    // Addresses compare numerically (the cells are BrStandardItems).
    QStringList sorted;
    for (int row = 0; row < 3; ++row) {
        sorted.append(view.cellText(row, 1));
    }
    const QStringList ascending = {QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10"),
                                   QStringLiteral("10.0.0.100")};
    QStringList expected = ascending;
    // The test does not fix which order the first click gives, so it reverses the expected list
    // when the indicator ends up descending.
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) {
        std::reverse(expected.begin(), expected.end());
    }
    QCOMPARE(sorted, expected);
}

// Builds 20 rows: for each view, five key combinations, each on an empty table (nothing selected)
// and on 5 rows (Home keys expect row 0, End keys row 4).
void BrTableViewTest::homeEnd_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expectedRow");  // -1: nothing selected

    const struct {
        const char* name;
        int key;
        int modifiers;
    } keys[] = {
        {"Home", Qt::Key_Home, Qt::NoModifier},
        {"End", Qt::Key_End, Qt::NoModifier},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
        {"Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (bool standard : {false, true}) {
        const char* view = standard ? "BrTableView" : "BrAbstractTableView";
        for (const auto& k : keys) {
            // Ctrl and Shift do not change the result: every Home combination expects row 0, and
            // every End combination expects the last row.
            const bool home = k.key == Qt::Key_Home;
            QTest::addRow("%s %s empty", view, k.name)
                << standard << 0 << k.key << k.modifiers << -1;
            QTest::addRow("%s %s 5 rows", view, k.name)
                << standard << 5 << k.key << k.modifiers << (home ? 0 : 4);
        }
    }
}

// Starting from cell (2, 2), one key press must leave exactly the expected row selected, make
// column 0 current and never reach the window.
void BrTableViewTest::homeEnd() {
    QFETCH(bool, standard);
    QFETCH(int, rows);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expectedRow);

    AnyView any(standard, rows);
    QTableView* view = any.view.get();
    // An empty table has no index to start from, so the starting selection is skipped.
    if (rows > 0) {
        // Start in the middle, on the last column, so that the view's own
        // cursor keys would move somewhere else.
        view->selectionModel()->setCurrentIndex(
            view->model()->index(2, 2),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The data columns are stored as int and are cast back to Qt::Key and Qt::KeyboardModifiers
    // here.
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Consumed by the view, also on an empty table.
    QCOMPARE(any.window.homeEndPresses, 0);

    // The -1 rows are the empty tables, where the key must still be consumed and select nothing.
    if (expectedRow < 0) {
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        return;
    }
    QCOMPARE(selectedRowsOf(*view), QList<int>{expectedRow});
    QCOMPARE(view->currentIndex().row(), expectedRow);
    QCOMPARE(view->currentIndex().column(), 0);
}

// Other keys keep their normal QTableView behaviour: Down moves from row 1 to row 2. A Home sent
// to a plain child reaches the window, which shows the counter works, so its zero in homeEnd is
// meaningful.
void BrTableViewTest::otherKeysReachTheView() {
    AnyView any(false, 5);
    QTableView* view = any.view.get();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 2);
    // A Home that a child leaves alone reaches the window.
    QWidget plain(&any.window);
    QTest::keyClick(&plain, Qt::Key_Home);
    QCOMPARE(any.window.homeEndPresses, 1);
}

// Before a model is set the list is empty. Afterwards it gives the rows whose column 0 is
// selected, in ascending order: selecting 7 and then 2 gives {2, 7}.
void BrTableViewTest::selectedRowNumbersAscending() {
    CountingModel model(10, 3);
    BrAbstractTableView view;
    QVERIFY(view.selectedRowNumbers().isEmpty());
    view.setTableModel(&model);
    // MultiSelection makes selectRow add to the selection instead of replacing it.
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    view.selectRow(7);
    view.selectRow(2);
    QCOMPARE(view.selectedRowNumbers(), (QList<int>{2, 7}));
    // Only column 0 counts.
    view.clearSelection();
    view.selectionModel()->select(model.index(4, 1), QItemSelectionModel::Select);
    QVERIFY(view.selectedRowNumbers().isEmpty());
}

// For both views, selectRows skips rows outside 0..5 and a repeated row. firstSelectedRow is -1
// with nothing selected, and afterwards the test expects 4, the first row passed, not the lowest
// row 1. BrTableView::selectedRows keeps that order, {4, 1}.
void BrTableViewTest::rowSelectionHelpers() {
    for (bool standard : {false, true}) {
        AnyView any(standard, 6);
        QTableView* view = any.view.get();
        view->setSelectionMode(QAbstractItemView::MultiSelection);
        auto firstSelected = [&] {
            return standard ? static_cast<BrTableView*>(view)->firstSelectedRow()
                            : static_cast<BrAbstractTableView*>(view)->firstSelectedRow();
        };
        auto selectRows = [&](const QList<int>& rows) {
            if (standard) {
                static_cast<BrTableView*>(view)->selectRows(rows);
            } else {
                static_cast<BrAbstractTableView*>(view)->selectRows(rows);
            }
        };
        QCOMPARE(firstSelected(), -1);
        // With 6 rows, -1 and 6 are out of range.
        selectRows({4, -1, 6, 1, 4});
        // Row 4 is not toggled off by its second mention: it is selected.
        QCOMPARE(selectedRowsOf(*view), (QList<int>{1, 4}));
        QCOMPARE(firstSelected(), 4);
        if (standard) {
            QCOMPARE(static_cast<BrTableView*>(view)->selectedRows(), (QList<int>{4, 1}));
        }
    }
}

// hideColumn before any model has no lasting effect, and indexes outside the columns are ignored.
// Hiding column 2 of a two-column BrTableView does not add a column.
void BrTableViewTest::columnVisibilityIgnoresStrangers() {
    CountingModel model(2, 3);
    BrAbstractTableView view;
    view.hideColumn(0);  // no model yet
    view.setTableModel(&model);
    view.hideColumn(1);
    view.hideColumn(3);
    view.hideColumn(-1);
    QVERIFY(!view.isColumnHidden(0));
    QVERIFY(view.isColumnHidden(1));
    QVERIFY(!view.isColumnHidden(3));
    view.showColumn(1);
    QVERIFY(!view.isColumnHidden(1));
    // One call sets the mode on every column, including the last one, 2.
    view.setSectionResizeMode(QHeaderView::Stretch);
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);

    BrTableView table;
    table.initView();
    table.setCellText(0, 1, QStringLiteral("x"), Qt::AlignLeft);
    table.hideColumn(2);
    QCOMPARE(table.columnCount(), 2);
    table.hideColumn(1);
    QVERIFY(table.isColumnHidden(1));
    table.showColumn(1);
    QVERIFY(!table.isColumnHidden(1));
}

// setCellText creates a BrStandardItem, grows the model to 3 rows × 2 columns and stores the
// alignment with AlignVCenter added. On an occupied cell it returns the existing item unchanged:
// the text stays "old" and the alignment stays right.
void BrTableViewTest::setCellTextKeepsExistingItem() {
    BrTableView view;
    view.initView();
    QStandardItem* first = view.setCellText(2, 1, QStringLiteral("old"), Qt::AlignRight);
    QVERIFY(dynamic_cast<BrStandardItem*>(first));
    QCOMPARE(view.rowCount(), 3);
    QCOMPARE(view.columnCount(), 2);
    QCOMPARE(first->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    QStandardItem* again = view.setCellText(2, 1, QStringLiteral("new"), Qt::AlignLeft);
    QCOMPARE(again, first);
    QCOMPARE(view.cellText(2, 1), QStringLiteral("old"));
    QCOMPARE(again->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
}

// Covers an explicit width, width 0 and a hidden column.
void BrTableViewTest::setHeaderColumn_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("alignment");

    QTest::newRow("width 120, shown, left") << 120 << true << int(Qt::AlignLeft);
    QTest::newRow("width 0, shown, right") << 0 << true << int(Qt::AlignRight);
    QTest::newRow("width 90, hidden, centre") << 90 << false << int(Qt::AlignHCenter);
}

// setHeaderColumn makes a plain QStandardItem header holding the text and the alignment with
// AlignVCenter added. Width 0 keeps the header's default section size, and visible decides whether
// the column is hidden.
void BrTableViewTest::setHeaderColumn() {
    QFETCH(int, width);
    QFETCH(bool, visible);
    QFETCH(int, alignment);

    BrTableView view;
    view.initView();
    const int defaultWidth = view.horizontalHeader()->defaultSectionSize();
    view.setHeaderColumn(0, QStringLiteral("Name"), 0, true, Qt::AlignLeft);
    view.setHeaderColumn(1, QStringLiteral("Value"), width, visible, alignment);
    // A hidden column reports width 0, so the column is shown before its width is read. The call
    // at 480 then applies the visibility again for the last check.
    view.setColumnHidden(1, false);  // to read the width of a hidden column

    QStandardItem* header = view.model()->horizontalHeaderItem(1);
    QVERIFY(header);
    QVERIFY(!dynamic_cast<BrStandardItem*>(header));
    QCOMPARE(header->text(), QStringLiteral("Value"));
    QCOMPARE(header->data(Qt::TextAlignmentRole).toInt(), alignment | Qt::AlignVCenter);
    QCOMPARE(view.columnWidth(1), width == 0 ? defaultWidth : width);
    view.setHeaderColumn(1, QStringLiteral("Value"), width, visible, alignment);
    QCOMPARE(view.isColumnHidden(1), !visible);
}

// On an empty view, reads return null or an empty string, and updateCellText creates nothing.
// setCellItem fills only an empty cell. setRowTexts fills only the empty cells of the row.
// updateCellText and setOrCreateCellText overwrite text, and setOrCreateCellText creates a
// BrStandardItem where no item exists.
void BrTableViewTest::cellSetters() {
    BrTableView view;
    view.initView();
    QCOMPARE(view.item(0, 0), nullptr);
    QCOMPARE(view.cellText(5, 5), QString());
    QCOMPARE(view.updateCellText(0, 0, QStringLiteral("x"), Qt::AlignLeft), nullptr);
    QCOMPARE(view.rowCount(), 0);

    auto* placed = new QStandardItem(QStringLiteral("placed"));
    QVERIFY(view.setCellItem(0, 0, placed, Qt::AlignRight));
    QCOMPARE(view.item(0, 0), placed);
    QCOMPARE(placed->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QStandardItem refused(QStringLiteral("refused"));
    // The refused item stays with the test, and cell (0, 0) keeps the item already placed.
    QVERIFY(!view.setCellItem(0, 0, &refused, Qt::AlignLeft));
    QCOMPARE(view.item(0, 0), placed);

    view.setRowTexts(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     Qt::AlignRight);
    QCOMPARE(view.cellText(0, 0), QStringLiteral("placed"));
    QCOMPARE(view.cellText(0, 1), QStringLiteral("b"));
    QCOMPARE(view.cellText(0, 2), QStringLiteral("c"));
    // setRowTexts stores the alignment exactly as passed, without the AlignVCenter that
    // setCellText and updateCellText add.
    QCOMPARE(view.item(0, 2)->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));

    // Overwrites both text and alignment of an existing item and returns that item.
    QStandardItem* updated = view.updateCellText(0, 2, QStringLiteral("C"), Qt::AlignLeft);
    QCOMPARE(updated, view.item(0, 2));
    QCOMPARE(view.cellText(0, 2), QStringLiteral("C"));
    QCOMPARE(updated->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));

    QStandardItem* same = view.setOrCreateCellText(0, 1, QStringLiteral("B"), Qt::AlignHCenter);
    QCOMPARE(same, view.item(0, 1));
    QCOMPARE(view.cellText(0, 1), QStringLiteral("B"));
    QStandardItem* created = view.setOrCreateCellText(1, 3, QStringLiteral("new"), Qt::AlignLeft);
    QVERIFY(dynamic_cast<BrStandardItem*>(created));
    QCOMPARE(view.item(1, 3), created);
    QCOMPARE(view.cellText(1, 3), QStringLiteral("new"));
}

// insertRows(1, 2) adds two empty rows, so the text "1" moves from row 1 to row 3. removeRow(0)
// then moves "2" from row 4 to row 3, and clearRows leaves 0 rows.
void BrTableViewTest::rowOperations() {
    BrTableView view;
    view.initView();
    for (int row = 0; row < 3; ++row) {
        view.setCellText(row, 0, QString::number(row), Qt::AlignLeft);
    }
    view.insertRows(1, 2);
    QCOMPARE(view.rowCount(), 5);
    QCOMPARE(view.item(1, 0), nullptr);
    QCOMPARE(view.cellText(3, 0), QStringLiteral("1"));
    view.removeRow(0);
    QCOMPARE(view.rowCount(), 4);
    QCOMPARE(view.cellText(3, 0), QStringLiteral("2"));
    view.clearRows();
    QCOMPARE(view.rowCount(), 0);

    // A fixed height sets the minimum, maximum and default row sizes to the same value.
    view.setFixedRowHeight(22);
    QCOMPARE(view.verticalHeader()->minimumSectionSize(), 22);
    QCOMPARE(view.verticalHeader()->maximumSectionSize(), 22);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), 22);

    // The sort role is passed through to the model.
    view.setSortRole(Qt::UserRole + 5);
    QCOMPARE(view.sortRole(), Qt::UserRole + 5);
    QCOMPARE(view.model()->sortRole(), Qt::UserRole + 5);
}

// isCheckable is false before initView and true after it. setCheckable changes the delegate
// installed by initView.
void BrTableViewTest::checkableReachesDelegate() {
    BrTableView view;
    QVERIFY(!view.isCheckable());
    view.initView();
    auto* delegate = qobject_cast<BrTableDelegate*>(view.itemDelegate());
    QVERIFY(delegate);
    QVERIFY(view.isCheckable());
    view.setCheckable(false);
    QVERIFY(!delegate->isCheckable());
    QVERIFY(!view.isCheckable());
}

QTEST_MAIN(BrTableViewTest)
#include "BrTableViewTest.moc"
