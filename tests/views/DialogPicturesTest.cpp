/*
 * Each row of pictures_data runs pictures once, first in English with no translator, then in
 * Chinese with the loaded translation installed. pictures builds a message box, a column chooser
 * and a hardware details dialog in turn. It hands each one to render, which shows and grabs it and
 * saves a file named after the dialog and m_lang, then to checkFrame for the border and title bar.
 * Further checks count pixels of expected colours inside areas that pixels::areaOf maps from child
 * widgets. initTestCase must create the picture folder before any render saves into it.
 */
#include "Pixels.h"

#include "views/BrAbstractTableView.h"
#include "views/BrMessageBox.h"
#include "views/BrTableView.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareColumns.h"
#include "views/HardwareInfoDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTranslator>
#include <QtTest>
#include <memory>

// Renders the three dialogs in English and Chinese, saves the pictures into
// the build folder and checks that their style sheets and images show.
namespace {

// Expected colours for the pixel checks; checkFrame compares kBorder on RGB only, with alpha
// masked off.
const QRgb kTitleBlue = qRgb(0x6f, 0xbf, 0xf7);
const QRgb kBorder = qRgb(0x4c, 0x8a, 0xb4);
// Filled buttons must show this colour on more than half their area; kOutline is checked on the
// outline-only button of the chooser.
const QRgb kFilled = qRgb(46, 152, 226);
const QRgb kOutline = qRgb(0x3a, 0x9e, 0xec);

}  // namespace

class DialogPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();

private:
    QImage render(QWidget& dialog, const QString& name);
    void checkFrame(const QImage& image, QWidget& dialog);
    // Set at the start of each pictures row so that render can put the language into the file
    // name.
    QString m_lang;
};

// mkpath also returns true when the folder already exists, so repeated runs pass this check.
void DialogPicturesTest::initTestCase() {
    QVERIFY(QDir().mkpath(QStringLiteral(RIGWATCH_PICTURE_DIR)));
}

void DialogPicturesTest::pictures_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("qm");
    // An empty qm path leaves the translator uninstalled, so the English row shows the source
    // texts.
    QTest::newRow("en") << "en"
                        << "";
    QTest::newRow("zh") << "zh"
                        << ":/lang/brrigwatch_zh.qm";
}

QImage DialogPicturesTest::render(QWidget& dialog, const QString& name) {
    dialog.show();
    // If the window is never exposed, a null image is returned and each caller's
    // QVERIFY(!image.isNull()) fails the row. The result of save is not checked, so the pixel
    // checks still run if writing fails.
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        return QImage();
    }
    const QImage image = dialog.grab().toImage();
    image.save(QStringLiteral(RIGWATCH_PICTURE_DIR "/%1_%2.png").arg(name, m_lang));
    return image;
}

// The blue title bar with the close image, inside the dialog's 1-pixel border.
void DialogPicturesTest::checkFrame(const QImage& image, QWidget& dialog) {
    // Samples the middle of the left, right and bottom edges; the top edge is left out because the
    // title bar covers it.
    QCOMPARE(image.pixel(0, image.height() / 2) & 0xffffff, kBorder & 0xffffff);
    QCOMPARE(image.pixel(image.width() - 1, image.height() / 2) & 0xffffff, kBorder & 0xffffff);
    QCOMPARE(image.pixel(image.width() / 2, image.height() - 1) & 0xffffff, kBorder & 0xffffff);
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("closeBtn"));
    QVERIFY(close);
    // The sampled strip is 40 x 20 = 800 pixels, starting at half the width and 2 pixels down, so
    // more than 500 of them must be title blue.
    QVERIFY(pixels::count(image, kTitleBlue, QRect(image.width() / 2, 2, 40, 20)) > 500);
    QVERIFY(pixels::count(image, qRgb(255, 255, 255), pixels::areaOf(dialog, close), 20) > 15);
}

void DialogPicturesTest::pictures() {
    QFETCH(QString, lang);
    QFETCH(QString, qm);
    m_lang = lang;
    // The translator lives on this slot's stack and is removed at the end, so the English row that
    // may follow sees no Chinese texts.
    QTranslator translator;
    if (!qm.isEmpty()) {
        QVERIFY(translator.load(qm));
        QCoreApplication::installTranslator(&translator);
    }

    // A 1000 x 700 parent window for all three dialogs.
    QWidget window;
    window.setGeometry(0, 0, 1000, 700);

    {
        // Each dialog sits in its own block so it is destroyed before the next one is built.
        BrMessageBox box(&window);
        box.setMessage(
            lang == QLatin1String("zh") ? QStringLiteral("警告") : QStringLiteral("Warning"), 12);
        const QImage image = render(box, QStringLiteral("alert"));
        QVERIFY(!image.isNull());
        checkFrame(image, box);
        const QRect icon = pixels::areaOf(box, box.findChild<QLabel*>(QStringLiteral("icon")));
        QVERIFY(pixels::count(image, qRgb(0xf3, 0x9c, 0x12), icon, 8) > 1000);
        const QRect content =
            pixels::areaOf(box, box.findChild<QLabel*>(QStringLiteral("content")));
        // The content label must show pixels of this colour and also black ones.
        QVERIFY(pixels::count(image, qRgb(0xe2, 0x52, 0x41), content, 10) > 40);
        QVERIFY(pixels::count(image, qRgb(0, 0, 0), content, 60) > 40);
        const QRect ok = pixels::areaOf(box, box.findChild<QPushButton*>(QStringLiteral("okBtn")));
        QVERIFY(pixels::count(image, kFilled, ok) > ok.width() * ok.height() / 2);
    }
    {
        // The chooser is built from a one-row model with HardwareColumnCount columns, an ini
        // loaded from the text below, and a path.
        QStandardItemModel model(1, HardwareColumnCount);
        BrAbstractTableView view;
        view.setTableModel(&model);
        CSimpleIniW ini(true, true, false);
        ini.LoadData(std::string("[config]\r\ncolvisable_2 = 0\r\ncolvisable_9 = 0\r\n"));
        const QString path;
        ContentSelectorDlg chooser(&view, &ini, &path, &window);
        const QImage image = render(chooser, QStringLiteral("chooser"));
        QVERIFY(!image.isNull());
        checkFrame(image, chooser);
        // The form's size where the texts fit; only wider where they need it.
        QCOMPARE(chooser.height(), 260);
        if (lang == QLatin1String("zh")) {
            QCOMPARE(chooser.width(), 300);
        }
        const QRect ok =
            pixels::areaOf(chooser, chooser.findChild<QPushButton*>(QStringLiteral("okBtn")));
        // The outline must have more than width + height pixels of kOutline; for an 80 x 30 button
        // that means more than 110.
        QVERIFY(pixels::count(image, kOutline, ok) > ok.width() + ok.height());
        // Every box's text is drawn whole inside the dialog.
        for (QCheckBox* box : chooser.findChildren<QCheckBox*>()) {
            // The box's object name is the failure message, so a cut-off box can be found by name.
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));
            QVERIFY(QRect(QPoint(0, 0), chooser.size()).contains(pixels::areaOf(chooser, box)));
        }
    }
    {
        // The mainboard gets a different new value, the memory an equal one, the CPU and display
        // none.
        HardwareInfo info;
        info.mainboard = L"ASUS PRIME B450M-A";
        info.newMainboard = L"MSI B550M PRO-VDH WIFI";
        info.cpu = L"AMD Ryzen 5 3600 6-Core Processor";
        info.memory = L"16 GB";
        info.newMemory = L"16 GB";
        info.display = L"NVIDIA GeForce GTX 1660 SUPER";
        HardwareInfoDlg detail(info, &window);
        const QImage image = render(detail, QStringLiteral("detail"));
        QVERIFY(!image.isNull());
        checkFrame(image, detail);
        auto* table = detail.findChild<BrTableView*>(QStringLiteral("tbView_Hardware"));
        // visualRect is in viewport coordinates; adding the viewport's origin in the dialog turns
        // it into coordinates of the grabbed image.
        const QPoint origin = table->viewport()->mapTo(&detail, QPoint(0, 0));
        // Row 0 is the mainboard, whose new value differs, so only its column 2 cell must contain
        // red; its recorded cell and the unchanged memory cell (row 2) must contain none.
        const QRect changed = table->visualRect(table->model()->index(0, 2)).translated(origin);
        const QRect recorded = table->visualRect(table->model()->index(0, 1)).translated(origin);
        const QRect same = table->visualRect(table->model()->index(2, 2)).translated(origin);
        QVERIFY(pixels::count(image, qRgb(255, 0, 0), changed, 40) > 20);
        QCOMPARE(pixels::count(image, qRgb(255, 0, 0), recorded, 40), 0);
        QCOMPARE(pixels::count(image, qRgb(255, 0, 0), same, 40), 0);
        const QRect confirm =
            pixels::areaOf(detail, detail.findChild<QPushButton*>(QStringLiteral("Btn_Confirm")));
        QVERIFY(pixels::count(image, kFilled, confirm) > confirm.width() * confirm.height() / 2);
        // The four rows fill the table without a scroll bar.
        QVERIFY(!table->verticalScrollBar()->isVisible());
    }
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(DialogPicturesTest)
#include "DialogPicturesTest.moc"
