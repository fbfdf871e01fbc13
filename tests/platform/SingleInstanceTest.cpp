#include "platform/SingleInstance.h"

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using Status = platform::InstanceMapping::Status;

constexpr quint64 kHandle = 0x1122334455667788ULL;

// A helper process (see SingleInstanceHelper.cpp); killed if still running
// when it goes.
struct Helper {
    explicit Helper(const QStringList& args) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(SINGLE_INSTANCE_HELPER), args);
    }
    ~Helper() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Lets a "hold" helper go on and returns its status line.
    QString status() {
        go();
        return readStatus();
    }
    void go() { process.write("go\n"); }
    QString readStatus() {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000)) {
                return QStringLiteral("no answer");
            }
        }
        return QString::fromLatin1(process.readLine()).trimmed();
    }
    // Ends a "hold" helper the way a crash does.
    bool crash() {
        process.kill();
        return process.waitForFinished() && process.exitStatus() == QProcess::CrashExit;
    }

    QProcess process;
};

// Runs a client helper while this process's event loop serves the endpoint.
int runClient(const QStringList& args) {
    Helper helper(args);
    QSignalSpy finished(&helper.process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    if (!finished.wait(10000) || helper.process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return helper.process.exitCode();
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        qRegisterMetaType<QProcess::ExitStatus>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    void fileNamesComeFromTheObjectName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addRow("console's name") << "Local\\VZQ{7F22132D-4A57-4B46-8506-0F38C588DC87}"
                                        << "VZQ{7F22132D-4A57-4B46-8506-0F38C588DC87}";
        QTest::addRow("path in the name") << "Local\\../../etc/passwd"
                                          << ".._.._etc_passwd";
        QTest::addRow("other namespace") << "Global\\a b"
                                         << "Global_a_b";
    }
    void fileNamesComeFromTheObjectName() {
        QFETCH(QString, name);
        QFETCH(QString, base);
        const platform::InstanceMapping mapping(name);
        const QString prefix = runtime_.path() + '/' + base;
        QCOMPARE(mapping.lockPath(), prefix + ".lock");
        QCOMPARE(mapping.viewPath(), prefix + ".view");
        QCOMPARE(mapping.endpointName(), prefix + ".sock");
    }

    void secondHolderFindsTheFirst_data() {
        QTest::addColumn<bool>("aged");
        QTest::addRow("fresh lock") << false;
        // Older than QLockFile's default stale-lock time.
        QTest::addRow("lock held for a day") << true;
    }
    void secondHolderFindsTheFirst() {
        QFETCH(bool, aged);
        const QString name = freshName();
        Helper first({"hold", name, QString::number(kHandle)});
        QCOMPARE(first.status(), QStringLiteral("Created"));

        platform::InstanceMapping second(name);
        if (aged) {
            QFile lock(second.lockPath());
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        }
        QCOMPARE(second.create(), Status::AlreadyExists);
        QVERIFY(second.mapView());
        QCOMPARE(second.readHandle(), kHandle);
        QFile view(second.viewPath());
        QVERIFY(view.open(QIODevice::ReadOnly));
        QCOMPARE(view.readAll(), QByteArray(reinterpret_cast<const char*>(&kHandle), 8));

        // The first one ends: the next holder gets a fresh object.
        first.process.closeWriteChannel();
        QVERIFY(first.process.waitForFinished());
        QCOMPARE(first.process.exitCode(), 0);
        QCOMPARE(second.create(), Status::Created);
        QVERIFY(second.mapView());
        QCOMPARE(second.readHandle(), quint64{0});

        platform::InstanceMapping third(name);
        QCOMPARE(third.create(), Status::AlreadyExists);
        second.close();
        QCOMPARE(third.create(), Status::Created);
    }

    void killedHolderIsTakenOver() {
        const QString name = freshName();
        Helper holder({"hold", name, QString::number(kHandle)});
        QCOMPARE(holder.status(), QStringLiteral("Created"));
        QVERIFY(holder.crash());

        platform::InstanceMapping next(name);
        QVERIFY(QFile::exists(next.lockPath()));
        QCOMPARE(next.create(), Status::Created);
        QVERIFY(next.mapView());
        QCOMPARE(next.readHandle(), quint64{0});
        QVERIFY(next.writeHandle(42));
        QCOMPARE(next.readHandle(), quint64{42});

        next.unmapView();
        QVERIFY(!next.isViewMapped());
        QCOMPARE(next.readHandle(), quint64{0});
        QVERIFY(!next.writeHandle(7));
    }

    void concurrentStartsCreateOnce_data() {
        QTest::addColumn<bool>("overKilledHolder");
        QTest::addRow("no lock") << false;
        QTest::addRow("lock of a killed holder") << true;
    }
    void concurrentStartsCreateOnce() {
        QFETCH(bool, overKilledHolder);
        const QString name = freshName();
        if (overKilledHolder) {
            Helper holder({"hold", name});
            QCOMPARE(holder.status(), QStringLiteral("Created"));
            QVERIFY(holder.crash());
        }
        constexpr int kStarts = 8;
        std::vector<std::unique_ptr<Helper>> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.push_back(std::make_unique<Helper>(QStringList{"hold", name}));
            QVERIFY(starts.back()->process.waitForStarted());
        }
        for (auto& start : starts) {
            start->go();
        }
        QStringList statuses;
        for (auto& start : starts) {
            statuses << start->readStatus();
        }
        QCOMPARE(statuses.count("Created"), 1);
        QCOMPARE(statuses.count("AlreadyExists"), kStarts - 1);
    }

    void isWindowAsksTheEndpoint_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<bool>("expected");
        QTest::addRow("published handle") << "listening" << kHandle << true;
        QTest::addRow("another handle") << "listening" << kHandle + 1 << false;
        QTest::addRow("handle 0") << "listening" << quint64{0} << false;
        QTest::addRow("no endpoint") << "none" << kHandle << false;
        QTest::addRow("stale socket file") << "stale" << kHandle << false;
        QTest::addRow("listening over a stale file") << "stale listening" << kHandle << true;
    }
    void isWindowAsksTheEndpoint() {
        QFETCH(QString, endpoint);
        QFETCH(quint64, asked);
        QFETCH(bool, expected);
        const QString name = freshName();
        const platform::InstanceMapping mapping(name);
        if (endpoint.contains("stale")) {
            QFile stale(mapping.endpointName());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        platform::InstanceEndpoint server(mapping, kHandle);
        if (endpoint.contains("listening")) {
            QVERIFY(server.listen());
        }
        QCOMPARE(runClient({"iswindow", name, QString::number(asked)}), expected ? 0 : 1);
    }

    void postedMessageIsEmittedForItsHandle() {
        const QString name = freshName();
        const platform::InstanceMapping mapping(name);
        QCOMPARE(runClient({"post", name, QString::number(kHandle), "0x401"}), 1);  // no endpoint

        platform::InstanceEndpoint server(mapping, kHandle);
        QSignalSpy received(&server, &platform::InstanceEndpoint::messageReceived);
        QVERIFY(server.listen());
        QCOMPARE(runClient({"post", name, QString::number(kHandle), "0x401"}), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toUInt(), platform::kActivateInstanceMessage);

        // Lines are handled in order: the one for another window is dropped.
        QLocalSocket client;
        client.connectToServer(mapping.endpointName());
        QVERIFY(client.waitForConnected());
        client.write("post " + QByteArray::number(kHandle + 1) + " 1026\npost " +
                     QByteArray::number(kHandle) + " 1025\n");
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(1).at(0).toUInt(), 1025u);
    }

    void malformedInputIsDropped_data() {
        const QByteArray handle = QByteArray::number(kHandle);
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("emitted");
        QTest::addRow("unknown request") << QByteArray("raise " + handle + "\n") << 0;
        QTest::addRow("no handle") << QByteArray("post\n") << 0;
        QTest::addRow("hex handle") << QByteArray("post 0x1122334455667788 1025\n") << 0;
        QTest::addRow("signed handle") << QByteArray("post -1 1025\n") << 0;
        QTest::addRow("handle past 64 bits") << QByteArray("isWindow 18446744073709551616\n") << 0;
        QTest::addRow("message past 32 bits")
            << QByteArray("post " + handle + " 4294967296\n") << 0;
        QTest::addRow("extra field") << QByteArray("post " + handle + " 1025 0\n") << 0;
        QTest::addRow("double space") << QByteArray("post  " + handle + " 1025\n") << 0;
        QTest::addRow("binary") << QByteArray("\0\xff\x01\n", 4) << 0;
        QTest::addRow("long line") << QByteArray(200, '1') + '\n' << 0;
        QTest::addRow("no line end") << QByteArray(100000, 'a') << 0;
        QTest::addRow("request, then garbage") << QByteArray("post " + handle + " 1025\nx\n") << 1;
    }
    void malformedInputIsDropped() {
        QFETCH(QByteArray, input);
        QFETCH(int, emitted);
        const platform::InstanceMapping mapping(freshName());
        platform::InstanceEndpoint server(mapping, kHandle);
        QSignalSpy received(&server, &platform::InstanceEndpoint::messageReceived);
        QVERIFY(server.listen());

        QLocalSocket bad;
        bad.connectToServer(mapping.endpointName());
        QVERIFY(bad.waitForConnected());
        bad.write(input);
        QTRY_COMPARE(bad.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), emitted);

        QLocalSocket good;
        good.connectToServer(mapping.endpointName());
        QVERIFY(good.waitForConnected());
        good.write("post " + QByteArray::number(kHandle) + " 1025\n");
        QTRY_COMPARE(received.count(), emitted + 1);
    }

    void privateFolderIsCheckedBeforeUse_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("missing") << "" << true;
        QTest::addRow("folder 0700") << "folder 0700" << true;
        QTest::addRow("folder 0755") << "folder 0755" << false;
        QTest::addRow("link to a 0700 folder") << "link" << false;
        QTest::addRow("file") << "file" << false;
    }
    void privateFolderIsCheckedBeforeUse() {
        QFETCH(QString, existing);
        QFETCH(bool, accepted);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString path = base.filePath("runtime");
        const QString target = base.filePath("target");
        QVERIFY(QDir().mkdir(target));
        QVERIFY(
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (existing == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (existing == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (existing.startsWith("folder")) {
            QVERIFY(QDir().mkdir(path));
            const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            const QFile::Permissions others =
                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            QVERIFY(
                QFile::setPermissions(path, existing.endsWith("0755") ? owner | others : owner));
        }
        QCOMPARE(platform::ensurePrivateFolder(path), accepted);
        if (accepted) {
            const QFile::Permissions mode = QFileInfo(path).permissions() & 0x7077;
            QCOMPARE(mode, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void privateFolderOfAnotherUserIsRefused() {
        if (geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QTemporaryDir base;
        const QString path = base.filePath("runtime");
        QVERIFY(platform::ensurePrivateFolder(path));
        QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QVERIFY(!platform::ensurePrivateFolder(path));
    }

private:
    QString freshName() { return QStringLiteral("Local\\test-%1").arg(++names_); }

    QTemporaryDir runtime_;
    int names_ = 0;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
