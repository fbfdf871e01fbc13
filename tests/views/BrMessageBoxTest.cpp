#include "DialogRunner.h"
#include "views/BrMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

// Answers " clinets " in the box's context with the given text.
class ClientsTranslator : public QTranslator {
public:
    explicit ClientsTranslator(const QString& clients) : m_clients(clients) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        if (qstrcmp(context, "BrMessageBox") == 0 && qstrcmp(source, " clinets ") == 0) {
            return m_clients;
        }
        return QString();
    }

private:
    QString m_clients;
};

QString expectedMessage(const QString& count, const QString& clients) {
    return QStringLiteral(
               "<font style='font-size:12px;color:#000000;'>We found hardware "
               "information of </font>"
               "<font style='font-size:24px;color:#e25241;font-weight:bold'>") +
           count + QLatin1Char(' ') + clients +
           QStringLiteral(
               "</font><font style='font-size:12px;color:#000000'>had changed, "
               "please check in time.</font>");
}

template <typename T>
T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no child %s", name);
    }
    return found;
}

}  // namespace

class BrMessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void newBox();
    void message();
    void countIsSubstitutedFirst();
    void endings_data();
    void endings();
    void closingNeverQuits();
    void repeatedMessageWhileShown();
    void contentFitting_data();
    void contentFitting();
};

void BrMessageBoxTest::newBox() {
    QWidget window;
    BrMessageBox box(&window);
    QCOMPARE(box.changedCount(), 0);
    QCOMPARE(box.minimumSize(), QSize(460, 300));
    QCOMPARE(box.maximumSize(), QSize(460, 300));
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!box.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(child<QLabel>(box, "content")->text(), QStringLiteral("Hello"));
    QCOMPARE(child<QPushButton>(box, "okBtn")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(box, "cancelBtn")->text(), QStringLiteral("Close"));
    QVERIFY(child<QPushButton>(box, "okBtn")->isDefault());
    QCOMPARE(box.windowTitle(), QStringLiteral("Dialog"));

    box.setButtonTexts(QStringLiteral("Yes"), QStringLiteral("No"));
    QCOMPARE(child<QPushButton>(box, "okBtn")->text(), QStringLiteral("Yes"));
    QCOMPARE(child<QPushButton>(box, "cancelBtn")->text(), QStringLiteral("No"));
}

void BrMessageBoxTest::message() {
    QWidget window;
    window.setGeometry(100, 80, 1000, 700);
    BrMessageBox box(&window);
    box.setMessage(QStringLiteral("Warning"), 12);

    QCOMPARE(box.changedCount(), 12);
    QCOMPARE(child<QLabel>(box, "titleLabel")->text(), QStringLiteral("Warning"));
    QCOMPARE(child<QLabel>(box, "content")->text(),
             expectedMessage(QStringLiteral("12"), QStringLiteral(" clinets ")));
    QVERIFY(child<QPushButton>(box, "cancelBtn")->isHidden());
    QVERIFY(!child<QPushButton>(box, "okBtn")->isHidden());
    const QPixmap icon = child<QLabel>(box, "icon")->pixmap(Qt::ReturnByValue);
    QCOMPARE(icon.size(), QSize(54, 54));
    QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box.pos(), window.mapToGlobal(QPoint(270, 200)));
    QCOMPARE(box.size(), QSize(460, 300));
}

void BrMessageBoxTest::countIsSubstitutedFirst() {
    ClientsTranslator translator(QStringLiteral(" %1 machines "));
    QCoreApplication::installTranslator(&translator);
    BrMessageBox box(nullptr);
    box.setMessage(QStringLiteral("Warning"), 7);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(child<QLabel>(box, "content")->text(),
             expectedMessage(QStringLiteral("7"), QStringLiteral(" %1 machines ")));
}

void BrMessageBoxTest::endings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("close button") << "close" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    // What the end of the session asks of every window; the box never refuses.
    QTest::newRow("window closed from outside") << "window" << int(QDialog::Rejected);
}

void BrMessageBoxTest::endings() {
    QFETCH(QString, how);
    QFETCH(int, result);

    QWidget window;
    BrMessageBox box(&window);
    box.setMessage(QStringLiteral("Warning"), 3);
    bool closeAccepted = false;
    const int ended = dialogtest::runModal(box, [&] {
        if (how == QLatin1String("ok")) {
            QTest::mouseClick(child<QPushButton>(box, "okBtn"), Qt::LeftButton);
        } else if (how == QLatin1String("enter")) {
            QTest::keyClick(&box, Qt::Key_Return);
        } else if (how == QLatin1String("close")) {
            QTest::mouseClick(child<QPushButton>(box, "closeBtn"), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(&box, Qt::Key_Escape);
        } else {
            closeAccepted = box.close();
        }
    });
    QCOMPARE(ended, result);
    QCOMPARE(box.changedCount(), 3);
    if (how == QLatin1String("window")) {
        QVERIFY(closeAccepted);
    }
}

// The box closes while the main window is hidden in the tray.
void BrMessageBoxTest::closingNeverQuits() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.hide();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    BrMessageBox box(&window);
    box.setMessage(QStringLiteral("Warning"), 2);
    const int ended = dialogtest::runModal(
        box, [&] { QTest::mouseClick(child<QPushButton>(box, "closeBtn"), Qt::LeftButton); });
    QCOMPARE(ended, int(QDialog::Rejected));
    QCoreApplication::processEvents();
    QCOMPARE(lastClosed.count(), 0);
}

// A second alert while the box is open keeps it shown with the new count.
void BrMessageBoxTest::repeatedMessageWhileShown() {
    QWidget window;
    BrMessageBox box(&window);
    box.setMessage(QStringLiteral("Warning"), 3);
    bool stillShown = false;
    const int ended = dialogtest::runModal(box, [&] {
        box.setMessage(QStringLiteral("Warning"), 5);
        stillShown = box.isVisible();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    QVERIFY(stillShown);
    QCOMPARE(ended, int(QDialog::Accepted));
    QCOMPARE(box.changedCount(), 5);
}

void BrMessageBoxTest::contentFitting_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("clients");
    QTest::addColumn<bool>("widens");

    QTest::newRow("English") << QString() << QString() << false;
    QTest::newRow("Chinese") << ":/lang/brrigwatch_zh.qm" << QString() << false;
    QTest::newRow("unbreakable run")
        << QString() << (QStringLiteral(" ") + QString(60, 'W')) << true;
}

// The label measures its markup: wider than 300 pixels as one line, so it
// wraps at 300 and takes the wrapped width R: fixed to R when R fits, only
// its maximum widened to R when an unbreakable run is wider. A second message
// measures against the maximum the first one left.
void BrMessageBoxTest::contentFitting() {
    QFETCH(QString, language);
    QFETCH(QString, clients);
    QFETCH(bool, widens);

    QTranslator translation;
    ClientsTranslator clientsText(clients);
    QTranslator* translator = nullptr;
    if (!language.isEmpty()) {
        QVERIFY(translation.load(language));
        translator = &translation;
    } else if (!clients.isEmpty()) {
        translator = &clientsText;
    }

    BrMessageBox box(nullptr);
    auto* content = child<QLabel>(box, "content");
    QVERIFY(!content->wordWrap());
    QCOMPARE(content->minimumWidth(), 300);
    QCOMPARE(content->maximumWidth(), 300);

    const auto setMessage = [&] {
        if (translator) {
            QCoreApplication::installTranslator(translator);
        }
        box.setMessage(QStringLiteral("Warning"), 12);
        if (translator) {
            QCoreApplication::removeTranslator(translator);
        }
    };

    setMessage();
    const QFontMetrics metrics = content->fontMetrics();
    const QString text = content->text();
    if (!clients.isEmpty()) {
        QVERIFY(text.contains(clients));
    }
    QVERIFY(metrics.boundingRect(text).width() > 300);
    QVERIFY(content->wordWrap());
    QCOMPARE(content->styleSheet(), QStringLiteral("margin-left:10px"));
    const int first =
        metrics.boundingRect(QRect(0, 0, 300, 500), Qt::AlignLeft | Qt::TextWordWrap, text).width();
    QCOMPARE(first > 300, widens);
    QCOMPARE(content->maximumWidth(), first);
    QCOMPARE(content->minimumWidth(), widens ? 300 : first);

    setMessage();
    QCOMPARE(content->text(), text);
    const int second =
        metrics.boundingRect(QRect(0, 0, first, 500), Qt::AlignLeft | Qt::TextWordWrap, text)
            .width();
    QVERIFY(second <= first);
    QCOMPARE(content->maximumWidth(), second);
    QCOMPARE(content->minimumWidth(), second);
    QVERIFY(content->wordWrap());
}

QTEST_MAIN(BrMessageBoxTest)
#include "BrMessageBoxTest.moc"
