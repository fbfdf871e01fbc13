// The translation files of the resource bundle and their sources.

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Context name to number of messages in a .ts file.
QMap<QString, int> messagesPerContext(const QString& path) {
    QMap<QString, int> counts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return counts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            counts[context];
        } else if (xml.name() == QLatin1String("message")) {
            ++counts[context];
        }
    }
    return xml.hasError() ? QMap<QString, int>() : counts;
}

}  // namespace

class TranslationFilesTest : public QObject {
    Q_OBJECT

private slots:
    void bundleFilesLoad_data();
    void bundleFilesLoad();
    void sourcesHoldEveryContext_data();
    void sourcesHoldEveryContext();
    void lookups_data();
    void lookups();
};

void TranslationFilesTest::bundleFilesLoad_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("empty");
    QTest::newRow("en") << ":/lang/brrigwatch_en.qm" << true;
    QTest::newRow("zh") << ":/lang/brrigwatch_zh.qm" << false;
    QTest::newRow("ko") << ":/lang/brrigwatch_ko.qm" << false;
}

void TranslationFilesTest::bundleFilesLoad() {
    QFETCH(QString, file);
    QFETCH(bool, empty);
    QTranslator translator;
    QVERIFY(translator.load(file));
    QCOMPARE(translator.isEmpty(), empty);
}

void TranslationFilesTest::sourcesHoldEveryContext_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<int>("zh");
    QTest::addColumn<int>("ko");

    const struct {
        const char* context;
        int zh;
        int ko;
    } rows[] = {
        {"ContentSelectorDlg", 16, 0}, {"HardwareInfoDlg", 7, 7}, {"RigLoginPage", 11, 11},
        {"BrMessageBox", 7, 7},        {"BrTableDelegate", 1, 1}, {"_t_HardwareHeaderMap", 24, 14},
        {"_t_hardwareHeader", 6, 6},   {"brRigWatch", 10, 10},    {"brRigWatchClass", 9, 8},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.context) << row.context << row.zh << row.ko;
    }
    QTest::newRow("total") << QString() << 91 << 64;
}

// The Chinese and Korean sources carry the contexts with their numbers of
// texts (an empty context stands for the whole file); the English one none.
void TranslationFilesTest::sourcesHoldEveryContext() {
    QFETCH(QString, context);
    QFETCH(int, zh);
    QFETCH(int, ko);

    const QString dir = QStringLiteral(RIGWATCH_LANG_DIR);
    const auto count = [&](const QString& lang) {
        const QMap<QString, int> counts = messagesPerContext(dir + "/brrigwatch_" + lang + ".ts");
        if (!context.isEmpty()) {
            return counts.value(context);
        }
        int total = 0;
        for (int n : counts) {
            total += n;
        }
        return total;
    };
    QCOMPARE(count("zh"), zh);
    QCOMPARE(count("ko"), ko);
    QCOMPARE(count("en"), 0);
    QVERIFY(QFile::exists(dir + "/brrigwatch_en.ts"));
}

void TranslationFilesTest::lookups_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");

    const QString zh = QStringLiteral(":/lang/brrigwatch_zh.qm");
    const QString ko = QStringLiteral(":/lang/brrigwatch_ko.qm");
    const QString en = QStringLiteral(":/lang/brrigwatch_en.qm");
    const QString title =
        QStringLiteral("<html><head/><body><p>Skyforge Hardware Monitoring Tool</p></body></html>");

    QTest::newRow("zh tray tip") << zh << "brRigWatch"
                                 << "Hardware Monitoring TOOL of vzq"
                                 << "天锻硬件变更监控工具";
    QTest::newRow("ko tray tip") << ko << "brRigWatch"
                                 << "Hardware Monitoring TOOL of vzq"
                                 << "Nulvane 하드웨어 변경 모니터링 도구";
    QTest::newRow("zh form title")
        << zh << "brRigWatchClass" << title
        << "<html><head/><body><p>天锻硬件变更监控工具</p></body></html>";
    QTest::newRow("ko form title")
        << ko << "brRigWatchClass" << title
        << "<html><head/><body><p>Nulvane 하드웨어 변경 모니터링 도구</p></body></html>";
    QTest::newRow("zh group label untranslated") << zh << "brRigWatch"
                                                 << "%1[%2/%3]"
                                                 << "%1[%2/%3]";
    QTest::newRow("ko group label") << ko << "brRigWatch"
                                    << "%1[%2/%3]"
                                    << "%1[%2/%3]";
    const QString noAnswer =
        QStringLiteral("No answer from the service since %1. The table shows its last answer.");
    QTest::newRow("zh no answer") << zh << "brRigWatch" << noAnswer
                                  << "自 %1 起服务无应答，表格显示的是最后一次应答。";
    QTest::newRow("ko no answer")
        << ko << "brRigWatch" << noAnswer
        << "%1부터 서비스 응답이 없습니다. 표는 마지막 응답을 보여 줍니다.";
    QTest::newRow("zh Hello") << zh << "BrMessageBox"
                              << "Hello"
                              << "关闭";
    QTest::newRow("ko OK") << ko << "BrMessageBox"
                           << "OK"
                           << "닫기";
    QTest::newRow("zh leading-space text") << zh << "BrMessageBox"
                                           << " clinets "
                                           << "台";
    QTest::newRow("ko trailing-space text") << ko << "BrMessageBox"
                                            << "We found hardware information of "
                                            << "발견";
    QTest::newRow("zh config error") << zh << "RigLoginPage"
                                     << "Load config file error."
                                     << "加载配置文件错误。";
    QTest::newRow("ko config error") << ko << "RigLoginPage"
                                     << "Load config file error."
                                     << "설정 파일을 불러오지 못했습니다.";
    QTest::newRow("zh Auto Save") << zh << "RigLoginPage"
                                  << "Auto Save"
                                  << "自动登录";
    QTest::newRow("ko Auto Save") << ko << "RigLoginPage"
                                  << "Auto Save"
                                  << "자동 로그인";
    QTest::newRow("zh width key") << zh << "_t_HardwareHeaderMap"
                                  << "Time Changed_140"
                                  << "140";
    QTest::newRow("zh untranslated width key") << zh << "_t_HardwareHeaderMap"
                                               << "DPI_80"
                                               << "DPI_80";
    QTest::newRow("ko without hardware width keys") << ko << "_t_HardwareHeaderMap"
                                                    << "Name_60"
                                                    << "Name_60";
    QTest::newRow("ko detail width key") << ko << "_t_hardwareHeader"
                                         << "Previous Hardware_194"
                                         << "194";
    QTest::newRow("zh window title") << zh << "brRigWatchClass"
                                     << "brRigWatch"
                                     << "brRigWatch";
    QTest::newRow("ko window title") << ko << "brRigWatchClass"
                                     << "brRigWatch"
                                     << "brRigWatch";
    QTest::newRow("ko column link English") << ko << "brRigWatchClass"
                                            << "set visible columns"
                                            << "set visible columns";
    QTest::newRow("zh column link") << zh << "brRigWatchClass"
                                    << "set visible columns"
                                    << "设置显示列";
    QTest::newRow("ko has no column chooser texts") << ko << "ContentSelectorDlg"
                                                    << "all"
                                                    << "all";
    QTest::newRow("zh column chooser") << zh << "ContentSelectorDlg"
                                       << "all"
                                       << "全选";
    QTest::newRow("context matters") << zh << "HardwareInfoDlg"
                                     << "Mainboard"
                                     << "主板";
    QTest::newRow("en shows sources") << en << "RigLoginPage"
                                      << "Login"
                                      << "Login";
}

void TranslationFilesTest::lookups() {
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);

    QTranslator translator;
    QVERIFY(translator.load(file));
    QCoreApplication::installTranslator(&translator);
    const QString actual =
        QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(actual, shown);
}

QTEST_GUILESS_MAIN(TranslationFilesTest)
#include "TranslationFilesTest.moc"
