#include "platform/ModulePath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <cstdio>

namespace {

// Reads one line of `process`'s output; empty when none comes.
QString readLine(QProcess& process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000)) {
            return {};
        }
    }
    return QString::fromUtf8(process.readLine()).chopped(1);
}

// What /proc/PID/exe points to.
QString exeLink(qint64 pid) {
    char target[4096];
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(target, static_cast<int>(n)));
}

}  // namespace

class ExecutablePathTest : public QObject {
    Q_OBJECT

private slots:
    void pathAsStartedAfterTheFileGoes_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced by a copy and a rename") << true;
        QTest::newRow("deleted") << false;
    }

    // An upgrade replaces the running executable; the process still names
    // the path it was started from, not "<path> (deleted)".
    void pathAsStartedAfterTheFileGoes() {
        QFETCH(bool, replace);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = root.filePath("Rig Watch");
        QVERIFY(QDir().mkpath(dir));
        const QString copy = dir + "/rigwatch";
        QVERIFY(QFile::copy(QStringLiteral(EXECUTABLE_PATH_HELPER), copy));

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(copy, QStringList());
        QCOMPARE(readLine(helper), QStringLiteral("ready"));

        if (replace) {
            const QString next = dir + "/rigwatch.new";
            QVERIFY(QFile::copy(QStringLiteral(EXECUTABLE_PATH_HELPER), next));
            QVERIFY(::rename(QFile::encodeName(next).constData(),
                             QFile::encodeName(copy).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(copy));
        }
        QCOMPARE(exeLink(helper.processId()), copy + " (deleted)");

        helper.write("go\n");
        QCOMPARE(readLine(helper), copy);
        QCOMPARE(readLine(helper), dir + "/");
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ExecutablePathTest)
#include "ExecutablePathTest.moc"
