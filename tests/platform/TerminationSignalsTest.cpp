#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <signal.h>

#include <thread>

namespace {

void handlerOfTheTest(int) {}

struct sigaction disposition(int signalNumber) {
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action;
}

void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
            setDisposition(signalNumber, SIG_DFL);
        }
    }

    // The handler only leaves the number for the event loop: nothing is
    // emitted until the loop runs, and the process lives on.
    void signalReachesTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addRow("SIGTERM") << int{SIGTERM};
        QTest::addRow("SIGHUP") << int{SIGHUP};
        QTest::addRow("SIGINT") << int{SIGINT};
    }
    void signalReachesTheEventLoop() {
        QFETCH(int, signalNumber);
        platform::TerminationSignals endSignals;
        QVERIFY(endSignals.isActive());
        QSignalSpy received(&endSignals, &platform::TerminationSignals::received);
        QCOMPARE(raise(signalNumber), 0);
        QCOMPARE(received.count(), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
    }

    void signalsComeOnceEachInTheirOrder() {
        platform::TerminationSignals endSignals;
        QSignalSpy received(&endSignals, &platform::TerminationSignals::received);
        const QList<int> sent = {SIGINT, SIGTERM, SIGHUP, SIGTERM};
        for (int signalNumber : sent) {
            QCOMPARE(raise(signalNumber), 0);
        }
        QTRY_COMPARE(received.count(), sent.size());
        // One more, once those have come: a repeat of any of them would come
        // before it.
        QCOMPARE(raise(SIGHUP), 0);
        QTRY_VERIFY(received.count() > sent.size());
        QCOMPARE(received.count(), sent.size() + 1);
        QCOMPARE(received.last().at(0).toInt(), int{SIGHUP});
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(received.at(i).at(0).toInt(), sent[i]);
        }
    }

    // nohup and a shell's background jobs start a process with some of them
    // ignored; they stay so.
    void signalIgnoredAtTheStartStaysIgnored() {
        setDisposition(SIGHUP, SIG_IGN);
        {
            platform::TerminationSignals endSignals;
            QVERIFY(endSignals.isActive());
            QSignalSpy received(&endSignals, &platform::TerminationSignals::received);
            QCOMPARE(raise(SIGHUP), 0);
            QCOMPARE(raise(SIGTERM), 0);
            // A SIGHUP that came would come before the SIGTERM raised after it.
            QTRY_VERIFY(received.count() > 0);
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.at(0).at(0).toInt(), int{SIGTERM});
        }
        QVERIFY(disposition(SIGHUP).sa_handler == SIG_IGN);
    }

    void destructionPutsBackTheDispositions() {
        setDisposition(SIGINT, handlerOfTheTest);
        {
            platform::TerminationSignals endSignals;
            QVERIFY(endSignals.isActive());
            QVERIFY(disposition(SIGINT).sa_handler != handlerOfTheTest);
            QVERIFY(disposition(SIGTERM).sa_handler != SIG_DFL);
        }
        QVERIFY(disposition(SIGINT).sa_handler == handlerOfTheTest);
        QVERIFY(disposition(SIGTERM).sa_handler == SIG_DFL);
        QVERIFY(disposition(SIGHUP).sa_handler == SIG_DFL);
    }

    // A handler that another thread runs while the object goes still writes
    // into the pipe, never into a descriptor closed and reused meanwhile; the
    // next object reports what it wrote.
    void signalHandledWhileTheObjectGoesReachesTheNext() {
        void (*handler)(int) = nullptr;
        {
            platform::TerminationSignals endSignals;
            QVERIFY(endSignals.isActive());
            handler = disposition(SIGTERM).sa_handler;
        }
        QVERIFY(handler != SIG_DFL && handler != SIG_IGN);
        std::thread(handler, SIGHUP).join();

        platform::TerminationSignals next;
        QSignalSpy received(&next, &platform::TerminationSignals::received);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), int{SIGHUP});
    }

    // A second object at the same time takes nothing from the first.
    void oneObjectAtATime() {
        platform::TerminationSignals first;
        QSignalSpy received(&first, &platform::TerminationSignals::received);
        {
            platform::TerminationSignals second;
            QVERIFY(first.isActive());
            QVERIFY(!second.isActive());
        }
        QCOMPARE(raise(SIGTERM), 0);
        QTRY_COMPARE(received.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
