#include "views/HardwareColumns.h"
#include "views/HeaderColumn.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <QtTest>
#include <ctime>

namespace {

// A translator that knows the texts it is given; an empty QString given as
// translation is answered as a found, empty translation.
class StubTranslator : public QTranslator {
public:
    void add(const char* context, const char* source, const QString& translation) {
        m_texts.insert(QString::fromUtf8(context) + QLatin1Char('\n') + QString::fromUtf8(source),
                       translation);
    }
    bool isEmpty() const override { return m_texts.isEmpty(); }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        const auto it = m_texts.find(QString::fromUtf8(context) + QLatin1Char('\n') +
                                     QString::fromUtf8(source));
        return it == m_texts.end() ? QString() : *it;
    }

private:
    QHash<QString, QString> m_texts;
};

void setTimeZone(const QByteArray& tz) {
    qputenv("TZ", tz);
    tzset();
}

}  // namespace

class HeaderColumnTest : public QObject {
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void widthRules_data();
    void widthRules();
    void shippedLanguages_data();
    void shippedLanguages();
    void formatTime_data();
    void formatTime();
    void formatTimeOfZeroLeavesTheText();
    void groupLess_data();
    void groupLess();
    void cleanup();

private:
    QByteArray m_tz = qgetenv("TZ");
};

void HeaderColumnTest::tables_data() {
    QTest::addColumn<int>("table");  // 0 hardware, 1 detail
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("widthKey");
    QTest::addColumn<int>("width");

    const struct {
        int column;
        const char* title;
        const char* key;
        int width;
    } hardware[] =
        {
            {NameColumn, "Name", "Name_60", 60},
            {GroupColumn, "Group", "Group_80", 80},
            {MainboardColumn, "Mainboard", "Mainboard_150", 150},
            {CpuColumn, "CPU", "CPU_150", 150},
            {DisplayColumn, "Display Card", "Display Card_150", 150},
            {MemoryColumn, "Memory", "Memory_80", 80},
            {ResolutionColumn, "DPI", "DPI_80", 80},
            {RefreshRateColumn, "Refresh Rate", "Refresh Rate_80", 80},
            {NetSpeedColumn, "Net Adaptor", "Net Adaptor_80", 80},
            {CpuTemperatureColumn, "CPU Temperature", "CPU Temperature_80", 80},
            {GpuTemperatureColumn, "GPU Temperature", "GPU Temperature_80", 80},
            {TimeChangedColumn, "Time Changed", "Time Changed_140", 140},
        },
      detail[] = {
          {0, "Hardware Type", "Hardware Type_70", 70},
          {1, "Previous Hardware", "Previous Hardware_194", 194},
          {2, "Current Hardware", "Current Hardware_194", 194},
      };
    for (const auto& c : hardware) {
        QTest::addRow("hardware %d", c.column) << 0 << c.column << c.title << c.key << c.width;
    }
    for (const auto& c : detail) {
        QTest::addRow("detail %d", c.column) << 1 << c.column << c.title << c.key << c.width;
    }
}

void HeaderColumnTest::tables() {
    QFETCH(int, table);
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(QString, widthKey);
    QFETCH(int, width);

    const HeaderColumnMap& map = table == 0 ? g_hardwareHeaderMap : g_hardwareDetailHeader;
    QCOMPARE(int(map.size()), table == 0 ? int(HardwareColumnCount) : 3);
    // Iteration runs in column order over exactly the columns 0..n-1.
    QCOMPARE(std::next(map.begin(), column)->first, column);

    const HeaderColumn& entry = map.at(column);
    const QString context =
        table == 0 ? QStringLiteral("_t_HardwareHeaderMap") : QStringLiteral("_t_hardwareHeader");
    QCOMPARE(entry.context, context);
    QCOMPARE(entry.widthContext, context);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.widthKey, widthKey);
    QCOMPARE(entry.alignment, table == 0 ? int(Qt::AlignLeft) : int(Qt::AlignHCenter));
    QVERIFY(entry.visible);
    // No translator installed: source title and default width.
    QCOMPARE(headerTitle(entry), title);
    QCOMPARE(headerWidth(entry), width);
}

void HeaderColumnTest::widthRules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<int>("width");

    QTest::newRow("no translation") << "Name_60" << false << QString() << 60;
    QTest::newRow("empty translation counts as the key") << "Display Card_150" << true << "" << 150;
    QTest::newRow("bare number read whole") << "Memory_80" << true << "150" << 150;
    QTest::newRow("number after the last bar") << "CPU_150" << true << "CPU_135" << 135;
    QTest::newRow("several bars") << "Net Adaptor_80" << true << "a_b_95" << 95;
    QTest::newRow("text ending in bar") << "Group_80" << true << "Group_" << 0;
    QTest::newRow("text without number") << "DPI_80" << true << "wide" << 0;
    QTest::newRow("number not at the end") << "Name_60" << true << "70_px" << 0;
    QTest::newRow("key without number") << "Title" << false << QString() << 0;
}

void HeaderColumnTest::widthRules() {
    QFETCH(QString, key);
    QFETCH(bool, translated);
    QFETCH(QString, translation);
    QFETCH(int, width);

    StubTranslator translator;
    if (translated) {
        translator.add("ctx", key.toUtf8().constData(), translation);
    }
    QCoreApplication::installTranslator(&translator);
    const int actual = headerWidth(QStringLiteral("ctx"), key);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(actual, width);
}

void HeaderColumnTest::shippedLanguages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");

    const char* zh[] = {"机器名",   "分组",       "主板型号",    "CPU型号",
                        "显卡型号", "内存",       "最后分辨率",  "最后刷新率",
                        "网卡速率", "CPU温度(℃)", "显卡温度(℃)", "变更时间"};
    const char* ko[] = {
        "기계 명",         "그룹",     "메인보드",     "CPU",         "그래픽카드",
        "메모리",          "DPI",      "Refresh Rate", "Net Adaptor", "CPU Temperature",
        "GPU Temperature", "변경 시간"};
    const char* zhDetail[] = {"硬件类型", "原硬件", "新硬件"};
    const char* koDetail[] = {"하드웨어 유형", "기존 하드웨어", "새 하드웨어"};
    for (int c = NameColumn; c < HardwareColumnCount; ++c) {
        QTest::addRow("zh hardware %d", c)
            << ":/lang/brrigwatch_zh.qm" << 0 << c << QString::fromUtf8(zh[c]);
        QTest::addRow("ko hardware %d", c)
            << ":/lang/brrigwatch_ko.qm" << 0 << c << QString::fromUtf8(ko[c]);
    }
    for (int c = 0; c < 3; ++c) {
        QTest::addRow("zh detail %d", c)
            << ":/lang/brrigwatch_zh.qm" << 1 << c << QString::fromUtf8(zhDetail[c]);
        QTest::addRow("ko detail %d", c)
            << ":/lang/brrigwatch_ko.qm" << 1 << c << QString::fromUtf8(koDetail[c]);
    }
}

// Under both shipped translations the titles change and every column keeps
// its default width, whether its width key is translated, untranslated or
// (in Korean) absent.
void HeaderColumnTest::shippedLanguages() {
    QFETCH(QString, file);
    QFETCH(int, table);
    QFETCH(int, column);
    QFETCH(QString, title);

    const HeaderColumnMap& map = table == 0 ? g_hardwareHeaderMap : g_hardwareDetailHeader;
    const HeaderColumn& entry = map.at(column);
    const int defaultWidth = entry.widthKey.section(QLatin1Char('_'), -1).toInt();

    QTranslator translator;
    QVERIFY(translator.load(file));
    QCoreApplication::installTranslator(&translator);
    const QString actualTitle = headerTitle(entry);
    const int actualWidth = headerWidth(entry);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(actualTitle, title);
    QCOMPARE(actualWidth, defaultWidth);
}

void HeaderColumnTest::formatTime_data() {
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("1 at UTC") << QByteArray("UTC0") << 1u << "1970-01-01 00:00:01";
    QTest::newRow("1 at UTC+8") << QByteArray("CST-8") << 1u << "1970-01-01 08:00:01";
    QTest::newRow("1 at UTC-5, the day before")
        << QByteArray("EST5") << 1u << "1969-12-31 19:00:01";
    QTest::newRow("afternoon hours") << QByteArray("UTC0") << 1700000000u << "2023-11-14 22:13:20";
    QTest::newRow("largest at UTC") << QByteArray("UTC0") << 4294967295u << "2106-02-07 06:28:15";
    QTest::newRow("largest at UTC+8")
        << QByteArray("CST-8") << 4294967295u << "2106-02-07 14:28:15";
}

void HeaderColumnTest::formatTime() {
    QFETCH(QByteArray, tz);
    QFETCH(uint, seconds);
    QFETCH(QString, text);

    setTimeZone(tz);
    QString out = QStringLiteral("old");
    QVERIFY(::formatTime(seconds, out));
    QCOMPARE(out, text);
}

void HeaderColumnTest::formatTimeOfZeroLeavesTheText() {
    QString out = QStringLiteral("old");
    QVERIFY(!::formatTime(0, out));
    QCOMPARE(out, QStringLiteral("old"));
}

void HeaderColumnTest::groupLess_data() {
    QTest::addColumn<QString>("aKey");
    QTest::addColumn<QString>("aName");
    QTest::addColumn<QString>("bKey");
    QTest::addColumn<QString>("bName");
    QTest::addColumn<bool>("aBeforeB");
    QTest::addColumn<bool>("bBeforeA");

    const QString fixed = QStringLiteral("{0191103D-19D8-4F13-A647-BCD04DF9DE35}");
    QTest::newRow("fixed key first") << fixed << "zeta"
                                     << "k"
                                     << "alpha" << true << false;
    QTest::newRow("both fixed: true both ways") << fixed << "a" << fixed << "a" << true << true;
    QTest::newRow("fixed key is case-sensitive") << fixed.toLower() << "zeta"
                                                 << "k"
                                                 << "alpha" << false << true;
    QTest::newRow("by lower-cased name") << "k1"
                                         << "Apple"
                                         << "k2"
                                         << "banana" << true << false;
    QTest::newRow("equal names: neither") << "k1"
                                          << "Same"
                                          << "k2"
                                          << "sAME" << false << false;
}

void HeaderColumnTest::groupLess() {
    QFETCH(QString, aKey);
    QFETCH(QString, aName);
    QFETCH(QString, bKey);
    QFETCH(QString, bName);
    QFETCH(bool, aBeforeB);
    QFETCH(bool, bBeforeA);

    const QPair<QString, QString> a(aKey, aName), b(bKey, bName);
    QCOMPARE(::groupLess(a, b), aBeforeB);
    QCOMPARE(::groupLess(b, a), bBeforeA);
}

void HeaderColumnTest::cleanup() {
    if (m_tz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", m_tz);
    }
    tzset();
}

QTEST_GUILESS_MAIN(HeaderColumnTest)
#include "HeaderColumnTest.moc"
