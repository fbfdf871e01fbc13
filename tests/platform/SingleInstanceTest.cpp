/*
 * Drives platform::InstanceMapping, isWindow, postMessage and InstanceEndpoint both from this
 * process and from helper processes run from SINGLE_INSTANCE_HELPER, so that ownership of the
 * object is checked across real processes. Before any test, initTestCase points XDG_RUNTIME_DIR at
 * a private temporary folder. Each test takes a new object name from freshName, so files left by
 * one test never meet another. A hold helper waits for a go line, creates the object, prints one
 * status line, then keeps the object until its stdin closes; tests close that channel for a clean
 * end or kill the helper to stand for a crash. Endpoint tests speak to InstanceEndpoint over
 * QLocalSocket in single-line requests of the form post HANDLE MESSAGE.
 */
#include "platform/SingleInstance.h"

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Status = platform::InstanceMapping::Status;

constexpr quint64 kHandle = 0x1122334455667788ULL;

// A helper process (see SingleInstanceHelper.cpp); killed if still running
// when it goes.
struct Helper {
    explicit Helper(const QStringList& args) {
        // Forwarding the error channel lets the helper's stderr reach the test output, while
        // stdout stays free for status lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(SINGLE_INSTANCE_HELPER), args);
    }
    ~Helper() {
        // A hold helper never ends by itself while its stdin is open, so a failing test would
        // otherwise leave it running and still holding the object.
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
        // Output can arrive in pieces, so this waits until a whole line is buffered. Ten seconds
        // of silence return "no answer", which then fails the caller's QCOMPARE instead of hanging
        // the test.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000)) {
                return QStringLiteral("no answer");
            }
        }
        return QString::fromLatin1(process.readLine()).trimmed();
    }
    // Ends a "hold" helper the way a crash does.
    bool crash() {
        // On Unix kill sends SIGKILL, which gives CrashExit. The result is false if the helper had
        // already ended normally, so callers know the object was really left by a killed holder.
        process.kill();
        return process.waitForFinished() && process.exitStatus() == QProcess::CrashExit;
    }

    QProcess process;
};

// Runs a client helper while this process's event loop serves the endpoint.
int runClient(const QStringList& args) {
    Helper helper(args);
    // QSignalSpy::wait runs this process's event loop, which lets an endpoint here accept the
    // client's connection; a blocking waitForFinished would not. A timeout or a crash gives -1, so
    // it is never mistaken for the helper's exit codes 0 or 1.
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
        // The environment is set before any mapping exists, so every test that does not override
        // it puts its files in runtime_. The ExitStatus registration lets QSignalSpy record the
        // argument of the finished signal.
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
        // All three paths share one prefix in the mapping's folder, here runtime_, which
        // initTestCase set as XDG_RUNTIME_DIR.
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
        // Backdating the lock's modification time checks that a live holder's lock is not taken
        // for stale because of its age.
        if (aged) {
            QFile lock(second.lockPath());
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        }
        // After AlreadyExists the view can still be mapped, and the second mapping reads the
        // handle that the first holder wrote.
        QCOMPARE(second.create(), Status::AlreadyExists);
        QVERIFY(second.mapView());
        QCOMPARE(second.readHandle(), kHandle);
        QFile view(second.viewPath());
        QVERIFY(view.open(QIODevice::ReadOnly));
        // The view holds the handle as 8 raw bytes in this machine's byte order, not as text.
        QCOMPARE(view.readAll(), QByteArray(reinterpret_cast<const char*>(&kHandle), 8));

        // The first one ends: the next holder gets a fresh object.
        first.process.closeWriteChannel();
        // Closing stdin ends the helper's read loop, so it exits with 0 and lets go of the object.
        // The same mapping object can then call create again and becomes the holder, with a view
        // reset to 0.
        QVERIFY(first.process.waitForFinished());
        QCOMPARE(first.process.exitCode(), 0);
        QCOMPARE(second.create(), Status::Created);
        QVERIFY(second.mapView());
        QCOMPARE(second.readHandle(), quint64{0});

        // Shows that a mapping which has created the object holds it even against another mapping
        // in the same process, until close.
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
        // The killed holder's lock file stays on disk, so create must take it over rather than
        // treat the file's presence as a live holder.
        QVERIFY(QFile::exists(next.lockPath()));
        QCOMPARE(next.create(), Status::Created);
        QVERIFY(next.mapView());
        QCOMPARE(next.readHandle(), quint64{0});
        QVERIFY(next.writeHandle(42));
        QCOMPARE(next.readHandle(), quint64{42});

        // After unmapView, readHandle gives 0 and writeHandle fails, so the view must be mapped
        // before it is used.
        next.unmapView();
        QVERIFY(!next.isViewMapped());
        QCOMPARE(next.readHandle(), quint64{0});
        QVERIFY(!next.writeHandle(7));
    }

    // Whatever stands at the handle file's path before the lock is taken goes;
    // the file the holder writes is its own, made anew: what a link or another
    // name of it leads to stays as it was.
    void handleFileIsMadeAnew_data() {
        QTest::addColumn<QString>("entry");
        QTest::addRow("link to someone's file") << "link";
        QTest::addRow("link to nothing") << "dangling link";
        QTest::addRow("another name of someone's file") << "hard link";
        QTest::addRow("an earlier holder's file") << "file";
    }
    void handleFileIsMadeAnew() {
        QFETCH(QString, entry);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString precious = elsewhere.filePath("precious.txt");
        const QByteArray content = "an operator's notes\n";
        if (entry != "dangling link") {
            QFile file(precious);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
            file.close();
            // Setting 0644 gives a known mode, so the test can see later that creating the object
            // left the target's mode unchanged.
            QCOMPARE(::chmod(QFile::encodeName(precious).constData(), 0644), 0);
        }
        platform::InstanceMapping mapping(freshName());
        const QByteArray view = QFile::encodeName(mapping.viewPath());
        if (entry == "link" || entry == "dangling link") {
            QVERIFY(QFile::link(precious, mapping.viewPath()));
        } else if (entry == "hard link") {
            QCOMPARE(::link(QFile::encodeName(precious).constData(), view.constData()), 0);
        } else {
            QFile file(mapping.viewPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // This writes the handle as text, not as the 8 raw bytes. Whatever stood there must
            // not survive, and readHandle must later give 0.
            file.write(QByteArray::number(kHandle));
        }

        QCOMPARE(mapping.create(), Status::Created);
        struct stat st {};
        // lstat rather than stat, so a link still standing at the path is seen as a link. A link
        // count of 1 shows the view is not another name of precious.
        QCOMPARE(::lstat(view.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(int(st.st_nlink), 1);
        QVERIFY(mapping.mapView());
        QCOMPARE(mapping.readHandle(), quint64{0});
        if (entry == "dangling link") {
            // The dangling link's target must not come into being through the link being followed.
            QVERIFY(!QFileInfo::exists(precious));
        } else if (entry != "file") {
            QFile file(precious);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
            QCOMPARE(mode(precious), 0644);
        }
        mapping.close();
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
            // Started without a HANDLE, this holder maps no view; after the crash only its lock
            // file is left.
            Helper holder({"hold", name});
            QCOMPARE(holder.status(), QStringLiteral("Created"));
            QVERIFY(holder.crash());
        }
        constexpr int kStarts = 8;
        std::vector<std::unique_ptr<Helper>> starts;
        // Every helper is started and blocked on stdin before any of them gets go, so their create
        // calls run as close together as the test can make them.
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
        // Exactly one helper wins, both over a fresh name and over a killed holder's lock.
        QCOMPARE(statuses.count("Created"), 1);
        QCOMPARE(statuses.count("AlreadyExists"), kStarts - 1);
    }

    // Decided from the files alone: no endpoint answers here, as when the
    // first instance is busy.
    void isWindowNeedsAPublishedHandleAndARunningHolder_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<quint64>("published");
        QTest::addColumn<bool>("expected");
        QTest::addRow("window published, holder runs") << "runs" << kHandle << true;
        QTest::addRow("no window yet (login page)") << "runs" << quint64{0} << false;
        QTest::addRow("holder killed") << "killed" << kHandle << false;
        // A crashed holder's process id now taken by another program.
        QTest::addRow("lock naming another program") << "other program" << kHandle << false;
        QTest::addRow("no holder") << "none" << kHandle << false;
    }
    void isWindowNeedsAPublishedHandleAndARunningHolder() {
        QFETCH(QString, holder);
        QFETCH(quint64, published);
        QFETCH(bool, expected);
        const QString name = freshName();
        std::unique_ptr<Helper> first;
        if (holder == "other program") {
            // The lock is written by hand in QLockFile's line layout of process id, program name
            // and host, and it names this test process. That process is alive but holds no object,
            // so it stands for a program that reused a crashed holder's process id.
            QFile lock(platform::InstanceMapping(name).lockPath());
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nrigwatch\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        } else if (holder != "none") {
            first = std::make_unique<Helper>(QStringList{"hold", name, QString::number(kHandle)});
            QCOMPARE(first->status(), QStringLiteral("Created"));
            if (holder == "killed") {
                QVERIFY(first->crash());
            }
        }
        const platform::InstanceMapping mapping(name);
        // The same answer is checked in this process and in a helper that has no Qt application
        // object.
        QCOMPARE(platform::isWindow(mapping, published), expected);
        QCOMPARE(QProcess::execute(QStringLiteral(SINGLE_INSTANCE_HELPER),
                                   {"iswindow", name, QString::number(published)}),
                 expected ? 0 : 1);
    }

    // The posts are handed over while this process's event loop does not
    // run, and the clients have ended before it takes them.
    void postsWaitForABusyEndpoint() {
        const QString name = freshName();
        const platform::InstanceMapping mapping(name);
        platform::InstanceEndpoint server(mapping, kHandle);
        QSignalSpy received(&server, &platform::InstanceEndpoint::messageReceived);
        QVERIFY(server.listen());
        // QProcess::execute blocks without running this event loop, so the endpoint cannot accept
        // any connection during it. Each helper still exits with 0, meaning postMessage reported
        // delivery before any message was read.
        for (const char* message : {"0x401", "0x402"}) {
            QCOMPARE(QProcess::execute(QStringLiteral(SINGLE_INSTANCE_HELPER),
                                       {"post", name, QString::number(kHandle), message}),
                     0);
        }
        QCOMPARE(received.count(), 0);
        // QTRY_COMPARE runs the event loop, and the two messages arrive in the order they were
        // sent.
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toUInt(), 0x401u);
        QCOMPARE(received.at(1).at(0).toUInt(), 0x402u);
    }

    void postedMessageIsEmittedForItsHandle() {
        const QString name = freshName();
        const platform::InstanceMapping mapping(name);
        // Before listen there is nothing to connect to, so postMessage fails and the helper exits
        // with 1.
        QCOMPARE(runClient({"post", name, QString::number(kHandle), "0x401"}), 1);  // no endpoint

        platform::InstanceEndpoint server(mapping, kHandle);
        QSignalSpy received(&server, &platform::InstanceEndpoint::messageReceived);
        QVERIFY(server.listen());
        QCOMPARE(runClient({"post", name, QString::number(kHandle), "0x401"}), 0);
        QTRY_COMPARE(received.count(), 1);
        // The helper reads 0x401 with strtoull in base 0, and the value emitted must equal
        // platform::kActivateInstanceMessage.
        QCOMPARE(received.at(0).at(0).toUInt(), platform::kActivateInstanceMessage);

        // Lines are handled in order: the one for another window is dropped.
        QLocalSocket client;
        client.connectToServer(mapping.endpointName());
        QVERIFY(client.waitForConnected());
        // On the socket, the handle and message are plain decimal. The first line names kHandle +
        // 1, a window this endpoint does not serve.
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
        QTest::addRow("question without an answer") << QByteArray("isWindow " + handle + "\n") << 0;
        QTest::addRow("no handle") << QByteArray("post\n") << 0;
        // Only plain decimal fields with single spaces are taken, so hex, signs, values past the
        // field's width, extra fields and doubled spaces are all refused.
        QTest::addRow("hex handle") << QByteArray("post 0x1122334455667788 1025\n") << 0;
        QTest::addRow("signed handle") << QByteArray("post -1 1025\n") << 0;
        QTest::addRow("handle past 64 bits") << QByteArray("post 18446744073709551616 1025\n") << 0;
        QTest::addRow("message past 32 bits")
            << QByteArray("post " + handle + " 4294967296\n") << 0;
        QTest::addRow("extra field") << QByteArray("post " + handle + " 1025 0\n") << 0;
        QTest::addRow("double space") << QByteArray("post  " + handle + " 1025\n") << 0;
        QTest::addRow("binary") << QByteArray("\0\xff\x01\n", 4) << 0;
        // A 200-digit line and 100000 bytes with no newline are both refused; the endpoint must
        // drop the connection rather than wait for a line end.
        QTest::addRow("long line") << QByteArray(200, '1') + '\n' << 0;
        QTest::addRow("no line end") << QByteArray(100000, 'a') << 0;
        // A valid line before the garbage is still emitted once, and then the connection ends.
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
        // Every bad input must end with the endpoint closing the connection; QTRY_COMPARE waits
        // until that happens.
        QTRY_COMPARE(bad.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), emitted);

        // A fresh client afterwards shows that the endpoint still serves after dropping a bad one.
        QLocalSocket good;
        good.connectToServer(mapping.endpointName());
        QVERIFY(good.waitForConnected());
        good.write("post " + QByteArray::number(kHandle) + " 1025\n");
        QTRY_COMPARE(received.count(), emitted + 1);
    }

    // The object's folder is $XDG_RUNTIME_DIR when it is, or once made
    // becomes, a folder of this user's own that is not a link, else
    // ~/.cache/rigwatch; either is given mode 0700.
    void objectFolderIsTheRuntimeFolderElseTheHome_data() {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("used");
        QTest::addRow("folder 0700") << "folder 0700" << true;
        QTest::addRow("folder 0755") << "folder 0755" << true;
        QTest::addRow("folder 0777") << "folder 0777" << true;
        QTest::addRow("folder 0500") << "folder 0500" << true;
        QTest::addRow("missing") << "missing" << true;
        QTest::addRow("missing, its parent too") << "missing parent" << false;
        QTest::addRow("not set") << "unset" << false;
        QTest::addRow("empty") << "empty" << false;
        QTest::addRow("relative path") << "relative" << false;
        QTest::addRow("file") << "file" << false;
        QTest::addRow("link to a 0700 folder") << "link" << false;
        QTest::addRow("another user's folder") << "other user" << false;
    }
    void objectFolderIsTheRuntimeFolderElseTheHome() {
        QFETCH(QString, runtime);
        QFETCH(bool, used);
        if (runtime == "other user" && geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString home = base.filePath("home");
        QVERIFY(QDir().mkdir(home));
        const QString xdg = base.filePath("parent/runtime");
        // The unset, empty and relative rows make no entry at xdg, because the variable will not
        // point there.
        if (runtime != "unset" && runtime != "empty" && runtime != "relative") {
            makeEntry(xdg, runtime);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        const ScopedEnv homeEnv("HOME", home.toUtf8());
        // nullopt unsets the variable, an empty QByteArray sets it to an empty value, and
        // "runtime" makes it a relative path.
        const ScopedEnv xdgEnv("XDG_RUNTIME_DIR", runtime == "unset"   ? std::optional<QByteArray>()
                                                  : runtime == "empty" ? QByteArray()
                                                  : runtime == "relative" ? QByteArray("runtime")
                                                                          : xdg.toUtf8());

        platform::InstanceMapping mapping(freshName());
        const QString folder = used ? xdg : home + "/.cache/rigwatch";
        QCOMPARE(mapping.folder(), folder);
        QCOMPARE(QFileInfo(mapping.lockPath()).path(), folder);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mapping.create(), Status::Created);
        QVERIFY(QFile::exists(mapping.lockPath()));
        // A refused runtime folder is not created by the mapping. After the missing parent row it
        // still does not exist, while the other kinds were made by makeEntry.
        if (!used && runtime != "unset" && runtime != "empty" && runtime != "relative") {
            QCOMPARE(QFileInfo::exists(xdg), runtime != "missing parent");
        }
        mapping.close();
    }

    // Without a usable $XDG_RUNTIME_DIR: ~/.cache/rigwatch is used, whatever
    // its mode, when it is this user's own folder and not a link.
    void homeFolderIsTheUsersOwnMadePrivate_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("problem");  // empty: used
        QTest::addRow("missing") << "missing"
                                 << "";
        QTest::addRow("missing, ~/.cache too") << "missing parent"
                                               << "";
        QTest::addRow("folder 0700") << "folder 0700"
                                     << "";
        QTest::addRow("folder 0755") << "folder 0755"
                                     << "";
        QTest::addRow("folder 0770") << "folder 0770"
                                     << "";
        QTest::addRow("link to a 0700 folder") << "link"
                                               << "is a link";
        QTest::addRow("file") << "file"
                              << "is not a folder";
        QTest::addRow("another user's folder") << "other user"
                                               << "belongs to user 65534";
    }
    void homeFolderIsTheUsersOwnMadePrivate() {
        QFETCH(QString, existing);
        QFETCH(QString, problem);
        if (existing == "other user" && geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString home = base.filePath("home");
        const QString folder = home + "/.cache/rigwatch";
        QVERIFY(QDir().mkpath(home));
        makeEntry(folder, existing);
        if (QTest::currentTestFailed()) {
            return;
        }
        const ScopedEnv homeEnv("HOME", home.toUtf8());
        // nullopt unsets XDG_RUNTIME_DIR, so only the home folder is considered.
        const ScopedEnv xdgEnv("XDG_RUNTIME_DIR", std::nullopt);

        // The mode is taken before construction, so the test can show that a refused entry's mode
        // stays unchanged; it is -1 for a missing path.
        const int before = mode(folder);
        platform::InstanceMapping mapping(freshName());
        if (problem.isEmpty()) {
            QCOMPARE(mapping.folder(), folder);
            QCOMPARE(mode(folder), 0700);
            QCOMPARE(mapping.create(), Status::Created);
            QVERIFY(QFile::exists(folder + "/" + QFileInfo(mapping.lockPath()).fileName()));
            return;
        }
        // Two attempts show that the failure repeats and that the error text is the same each
        // time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(mapping.create(), Status::Failed);
            QCOMPARE(mapping.error(),
                     "no folder for it: XDG_RUNTIME_DIR is not set, and " + folder + " " + problem);
        }
        QCOMPARE(mode(folder), before);
        QVERIFY(!QFile::exists(folder + "/" + QFileInfo(mapping.lockPath()).fileName()));
    }

    // A start before Qt has looked at $XDG_RUNTIME_DIR (Qt makes a missing one
    // and refuses one of another mode than 0700) chooses the folder that a
    // start after it chooses, so the second finds the first.
    void folderIsTheSameBeforeAndAfterQt_data() {
        QTest::addColumn<QString>("runtime");
        QTest::addRow("missing") << "missing";
        QTest::addRow("folder 0755") << "folder 0755";
        QTest::addRow("folder 0777") << "folder 0777";
        QTest::addRow("~/.cache/rigwatch itself, 0755") << "home: folder 0755";
        QTest::addRow("~/.cache/rigwatch itself, missing") << "home: missing";
    }
    void folderIsTheSameBeforeAndAfterQt() {
        QFETCH(QString, runtime);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString home = base.filePath("home");
        QVERIFY(QDir().mkpath(home + "/.cache"));
        // A "home: " row points XDG_RUNTIME_DIR at the home fallback folder itself. mid(6) strips
        // that prefix to give the kind that makeEntry takes.
        const bool inHome = runtime.startsWith("home: ");
        const QString xdg = inHome ? home + "/.cache/rigwatch" : base.filePath("runtime");
        makeEntry(xdg, inHome ? runtime.mid(6) : runtime);
        if (QTest::currentTestFailed()) {
            return;
        }
        const ScopedEnv homeEnv("HOME", home.toUtf8());
        const ScopedEnv xdgEnv("XDG_RUNTIME_DIR", xdg.toUtf8());
        const QString name = freshName();

        // The first start holds the object before its Qt has run ...
        Helper first({"hold", name, QString::number(kHandle)});
        QCOMPARE(first.status(), QStringLiteral("Created"));
        // ... then its Qt takes the runtime folder as it is now.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), xdg);

        platform::InstanceMapping second(name);
        QCOMPARE(second.folder(), xdg);
        QCOMPARE(mode(xdg), 0700);
        QCOMPARE(second.create(), Status::AlreadyExists);
        QVERIFY(second.mapView());
        QCOMPARE(second.readHandle(), kHandle);
        QVERIFY(platform::isWindow(second, kHandle));

        // Once the first has ended, the next try holds it.
        first.process.closeWriteChannel();
        QVERIFY(first.process.waitForFinished());
        QCOMPARE(second.create(), Status::Created);
    }

private:
    // Sets or unsets an environment variable for a scope.
    struct ScopedEnv {
        // had_ tells an unset variable from one set to empty, since qgetenv returns an empty array
        // for both. The destructor restores whichever state it found.
        ScopedEnv(const char* name, const std::optional<QByteArray>& value)
            : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
        ~ScopedEnv() {
            if (had_) {
                qputenv(name_, old_);
            } else {
                qunsetenv(name_);
            }
        }
        const char* name_;
        bool had_;
        QByteArray old_;
    };

    // Gives the permission bits of the entry itself, not of a link's target, or -1 when lstat
    // fails, as for a missing path.
    static int mode(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    }

    // Makes `path` as `kind` says: "missing", "missing parent", "folder
    // 0NNN", "file", "link" (to a folder of mode 0700), "other user" (a
    // folder of mode 0755 given to user 65534, which needs root).
    static void makeEntry(const QString& path, const QString& kind) {
        const QByteArray native = QFile::encodeName(path);
        // "missing parent" returns before mkpath, so not even the parent folder exists; "missing"
        // makes only the parent.
        if (kind == "missing parent") {
            return;
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (kind == "missing") {
            return;
        }
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == "link") {
            const QString target = path + "-target";
            QVERIFY(QDir().mkdir(target));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
            QVERIFY(QFile::link(target, path));
        } else if (kind == "other user") {
            QVERIFY(QDir().mkdir(path));
            QCOMPARE(::chmod(native.constData(), 0755), 0);
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        } else if (kind.startsWith("folder ")) {
            QVERIFY(QDir().mkdir(path));
            // For "folder 0755", mid(7) is "0755", which parsed in base 8 is 493, the value chmod
            // gets.
            QCOMPARE(::chmod(native.constData(), kind.mid(7).toUInt(nullptr, 8)), 0);
        } else {
            QFAIL(qPrintable("unknown entry " + kind));
        }
    }

    // The counter makes names unique within the run: Local\\test-1, then Local\\test-2, and so on.
    QString freshName() { return QStringLiteral("Local\\test-%1").arg(++names_); }

    // Removed together with its files when the test object is destroyed, after all test functions
    // have run.
    QTemporaryDir runtime_;
    int names_ = 0;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
