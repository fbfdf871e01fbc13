#include "views/BrStandardItem.h"

#include <QStandardItemModel>
#include <QtTest>

class BrStandardItemTest : public QObject {
    Q_OBJECT

private slots:
    void ordering_data();
    void ordering();
    void nonTextOtherUsesTheBaseOrdering();
    void sortsAModel();
    void textAfterLastBar_data();
    void textAfterLastBar();
    void parseSizeText_data();
    void parseSizeText();
};

void BrStandardItemTest::ordering_data() {
    QTest::addColumn<QString>("aText");
    QTest::addColumn<QVariant>("aKey");
    QTest::addColumn<QString>("bText");
    QTest::addColumn<QVariant>("bKey");
    QTest::addColumn<bool>("aBeforeB");
    QTest::addColumn<bool>("bBeforeA");
    QTest::addColumn<bool>("aMarked");  // the text is a model's markup
    QTest::addColumn<bool>("bMarked");

    const QVariant none;
    QTest::newRow("addresses by number")
        << "10.0.0.9" << none << "10.0.0.10" << none << true << false << false << false;
    QTest::newRow("first part counts most")
        << "9.255.255.255" << none << "10.0.0.0" << none << true << false << false << false;
    QTest::newRow("markup ignored")
        << "%r|192.168.0.5" << none << "192.168.0.20" << none << true << false << true << false;
    QTest::newRow("leading zero is octal")
        << "010.0.0.1" << none << "9.0.0.0" << none << true << false << false << false;
    QTest::newRow("rejected address is all ones")
        << "256.1.1.1" << none << "255.255.255.255" << none << false << false << false << false;
    QTest::newRow("rejected address sorts last")
        << "256.1.1.1" << none << "10.0.0.1" << none << false << true << false << false;
    QTest::newRow("address beats keys") << "10.0.0.2" << QVariant(9) << "10.0.0.10" << QVariant(1)
                                        << true << false << false << false;
    QTest::newRow("address and name as text")
        << "10.0.0.1" << none << "abc" << none << true << false << false << false;
    QTest::newRow("five parts are text")
        << "1.2.3.4.5" << none << "1.2.3.10" << none << false << true << false << false;
    QTest::newRow("letter case ignored")
        << "Intel" << none << "amd" << none << false << true << false << false;
    QTest::newRow("equal but for case")
        << "ABC" << none << "abc" << none << false << false << false << false;
    QTest::newRow("after the last bar")
        << "%i|a.png|Zeta" << none << "alpha" << none << false << true << true << false;
    QTest::newRow("numeric keys win")
        << "b" << QVariant(9) << "a" << QVariant(10) << true << false << false << false;
    QTest::newRow("keys unsigned 64-bit") << "a" << QVariant(qulonglong(1) << 40) << "b"
                                          << QVariant(5) << false << true << false << false;
    QTest::newRow("empty text first whatever the keys")
        << "" << QVariant(10) << "x" << QVariant(9) << true << false << false << false;
    QTest::newRow("empty text first, other side")
        << "B" << QVariant(1) << "" << QVariant(2) << false << true << false << false;
    QTest::newRow("key on one side only")
        << "B" << QVariant(1) << "a" << none << false << true << false << false;
    QTest::newRow("text keys use the text")
        << "B" << QVariant("aaa") << "a" << QVariant("zzz") << false << true << false << false;
    QTest::newRow("empty text without keys")
        << "" << none << "a" << none << true << false << false << false;
    // A text that no model marked is compared whole, whatever it holds.
    QTest::newRow("plain text whole")
        << "x|b" << none << "y|a" << none << true << false << false << false;
    QTest::newRow("tag of a plain text is text")
        << "%r|b" << none << "a" << none << true << false << false << false;
    QTest::newRow("marked value whole")
        << "%r|x|b" << none << "y|a" << none << true << false << true << false;
}

void BrStandardItemTest::ordering() {
    QFETCH(QString, aText);
    QFETCH(QVariant, aKey);
    QFETCH(QString, bText);
    QFETCH(QVariant, bKey);
    QFETCH(bool, aBeforeB);
    QFETCH(bool, bBeforeA);
    QFETCH(bool, aMarked);
    QFETCH(bool, bMarked);

    BrStandardItem a(aText);
    BrStandardItem b(bText);
    if (aMarked) {
        a.setData(true, cellmarkup::MarkupRole);
    }
    if (bMarked) {
        b.setData(true, cellmarkup::MarkupRole);
    }
    if (aKey.isValid()) {
        a.setData(aKey, BrStandardItem::SortKeyRole);
    }
    if (bKey.isValid()) {
        b.setData(bKey, BrStandardItem::SortKeyRole);
    }
    QCOMPARE(a < b, aBeforeB);
    QCOMPARE(b < a, bBeforeA);
}

void BrStandardItemTest::nonTextOtherUsesTheBaseOrdering() {
    BrStandardItem a;
    BrStandardItem b;
    a.setData(5, Qt::DisplayRole);
    b.setData(10, Qt::DisplayRole);
    QVERIFY(a < b);
    QVERIFY(!(b < a));
}

void BrStandardItemTest::sortsAModel() {
    QStandardItemModel model;
    for (const char* text : {"10.0.0.10", "%r|10.0.0.9", "10.0.0.1"}) {
        auto* item = new BrStandardItem(QString::fromLatin1(text));
        item->setData(text[0] == '%', cellmarkup::MarkupRole);
        model.appendRow(item);
    }
    model.sort(0);
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        texts << model.item(r)->text();
    }
    QCOMPARE(texts, (QStringList{"10.0.0.1", "%r|10.0.0.9", "10.0.0.10"}));
}

void BrStandardItemTest::textAfterLastBar_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tail");
    QTest::newRow("no bar") << "abc"
                            << "abc";
    QTest::newRow("markup") << "%r|abc"
                            << "abc";
    QTest::newRow("several bars") << "%i|x.png|abc"
                                  << "abc";
    QTest::newRow("ends in bar") << "%r|"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void BrStandardItemTest::textAfterLastBar() {
    QFETCH(QString, text);
    QFETCH(QString, tail);
    QCOMPARE(::textAfterLastBar(text), tail);
}

void BrStandardItemTest::parseSizeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("GB with space") << "16 GB" << Q_INT64_C(17179869184);
    QTest::newRow("GB") << "16GB" << Q_INT64_C(17179869184);
    QTest::newRow("beyond 32 bits") << "3 GB" << Q_INT64_C(3221225472);
    QTest::newRow("MB") << "512 MB" << Q_INT64_C(536870912);
    QTest::newRow("B") << "1024 B" << Q_INT64_C(1024);
    QTest::newRow("fraction") << "1.5 GB" << Q_INT64_C(0);
    QTest::newRow("KB") << "16 KB" << Q_INT64_C(0);
    QTest::newRow("lower-case unit") << "16 gb" << Q_INT64_C(0);
    QTest::newRow("leading space") << " 16 GB" << Q_INT64_C(0);
    QTest::newRow("no int") << "99999999999 GB" << Q_INT64_C(0);
    QTest::newRow("empty") << "" << Q_INT64_C(0);
}

void BrStandardItemTest::parseSizeText() {
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QCOMPARE(::parseSizeText(text), bytes);
}

QTEST_GUILESS_MAIN(BrStandardItemTest)
#include "BrStandardItemTest.moc"
