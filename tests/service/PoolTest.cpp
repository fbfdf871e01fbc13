#include "FakeClock.h"
#include "PacketBytes.h"
#include "TestServer.h"
#include "Threads.h"
#include "platform/TerminationSignals.h"
#include "service/Package.h"
#include "service/SocketPool.h"
#include "simulator/ServiceSimulator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

using Reply = TestServer::Reply;

// Answers every request with a reply of `body` bytes behind the header.
TestServer::Handler answer(std::size_t body = 8) {
    return [body](const std::string&, int) { return Reply{wire::packet(std::string(body, 'r'))}; };
}

const std::string kRequest = wire::packet("ping");

struct Exchange {
    int rc;
    std::uint32_t replyLength;
    std::string reply;
};

Exchange exchange(socket_pool& pool, const std::string& request = kRequest,
                  socket_pool::resend policy = socket_pool::resend::once) {
    std::vector<std::uint8_t> buf(PACKAGE_BUFFER_SIZE);
    std::uint32_t length = 0;
    const int rc = pool.request(request.data(), static_cast<std::uint32_t>(request.size()), buf,
                                &length, 2, policy);
    const std::size_t kept = rc == 0 ? length : 0;
    return {rc, length, std::string(reinterpret_cast<char*>(buf.data()), kept)};
}

std::uint16_t localPort(socket_pool& pool) {
    sockaddr_in a{};
    std::uint32_t size = sizeof a;
    EXPECT_EQ(pool.local_address(reinterpret_cast<sockaddr*>(&a), &size), 0);
    return ntohs(a.sin_port);
}

TEST(SocketPool, NoListenerAndInvalidAddressFail) {
    socket_pool refused(TestServer::loopback(), unusedPort(), 2, 0);
    EXPECT_EQ(refused.test(), 0);
    EXPECT_EQ(refused.acquire(), socket_pool::invalid_socket);
    EXPECT_NE(exchange(refused).rc, 0);

    socket_pool invalid(0xFFFFFFFFu, 13000, 2, 0);
    EXPECT_EQ(invalid.acquire(), socket_pool::invalid_socket);
    EXPECT_EQ(exchange(invalid).rc, -1);
}

TEST(SocketPool, ConnectGivesUpAfterItsTimeout) {
    TestServer silent(answer(), -1);  // accept queue full: the handshake never completes
    socket_pool pool(TestServer::loopback(), silent.port(), 1, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.acquire(), socket_pool::invalid_socket);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(SocketPool, ReusesTheConnectionOfASuccessfulExchange) {
    TestServer server(answer(20));
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    ASSERT_EQ(pool.test(), 1);  // the connection stays idle for the next request
    const Exchange first = exchange(pool);
    ASSERT_EQ(first.rc, 0);
    EXPECT_EQ(first.replyLength, 60u);
    EXPECT_EQ(first.reply, wire::packet(std::string(20, 'r')));
    ASSERT_EQ(exchange(pool).rc, 0);
    EXPECT_EQ(server.accepted(), 1);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kRequest, kRequest}));
    EXPECT_EQ(localPort(pool), localPort(pool));
}

// The two halves of an exchange: a received reply gives the connection
// back; one whose reply is never read is closed and the next request opens
// another.
TEST(SocketPool, AConnectionWhoseReplyIsNotReadIsClosedNotKept) {
    TestServer server(answer());
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    const auto size = static_cast<std::uint32_t>(kRequest.size());
    std::vector<std::uint8_t> buf(PACKAGE_BUFFER_SIZE);
    socket_pool::sent_request sent;
    ASSERT_EQ(pool.send_request(kRequest.data(), size, 2, &sent), 0);
    std::uint32_t length = 0;
    ASSERT_EQ(pool.receive_reply(sent, buf, &length, 2), 0);
    EXPECT_EQ(length, 48u);

    ASSERT_EQ(pool.send_request(kRequest.data(), size, 2, &sent), 0);
    EXPECT_EQ(server.accepted(), 1);
    socket_pool::discard(sent);
    EXPECT_TRUE(server.waitClosedByClient(1, 2000));
    ASSERT_EQ(exchange(pool).rc, 0);
    EXPECT_EQ(server.accepted(), 2);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SocketPool, AcquireKeepsTheNewestIdleConnectionAndClosesTheOthers) {
    TestServer server(answer());
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    const auto older = pool.acquire();
    const auto newer = pool.acquire();
    ASSERT_NE(older, socket_pool::invalid_socket);
    ASSERT_NE(newer, socket_pool::invalid_socket);
    pool.release(older);
    pool.release(newer);
    EXPECT_EQ(pool.acquire(), newer);
    EXPECT_TRUE(server.waitClosedByClient(1, 2000));
    pool.release(newer);
    ASSERT_EQ(exchange(pool).rc, 0);
    EXPECT_EQ(server.requestConnections(), std::vector<int>{1});
    EXPECT_EQ(server.accepted(), 2);
}

// Each case: what the server does with the first request; that exchange
// fails, closes its connection, and the next request connects anew.
struct FailureCase {
    const char* name;
    Reply reply;
};

class SocketPoolFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SocketPoolFailure, FailsClosesAndReconnects) {
    const Reply bad = GetParam().reply;
    TestServer server([bad](const std::string&, int connection) {
        return connection == 0 ? bad : Reply{wire::packet("ok")};
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    EXPECT_NE(exchange(pool).rc, 0);
    const Exchange next = exchange(pool);
    EXPECT_EQ(next.rc, 0);
    EXPECT_EQ(next.reply, wire::packet("ok"));
    EXPECT_EQ(server.accepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SocketPoolFailure,
    ::testing::Values(
        FailureCase{"closedWithoutReply", Reply{"", 0, 0, 0, true}},
        FailureCase{"closedInTheBody",
                    Reply{wire::packet(std::string(100, 'x')).substr(0, 70), 0, 0, 0, true}},
        FailureCase{"closedInTheHeader", Reply{wire::packet("x").substr(0, 20), 0, 0, 0, true}},
        FailureCase{"lengthOverTheBound",
                    Reply{wire::packet(std::string(100, 'x'), 0, PACKAGE_REPLY_MAX + 1)}},
        FailureCase{"silentForTwoWaits", Reply{"", 0, 0, 0, false, true}},
        FailureCase{"gapOfTwoWaits", Reply{wire::packet(std::string(100, 'x')), 50, 0, 2300}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocketPool, ReceivesAReplyInPiecesWithGapsUnderTwoWaits) {
    const std::string body(1950, 'b');
    // 3 bytes first, then two pieces of 997 bytes; each gap costs one idle
    // wait that the next piece resets.
    TestServer server([&](const std::string&, int) {
        return Reply{wire::packet(body), 3, 997, 1200};
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    const Exchange e = exchange(pool);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.reply, wire::packet(body));
}

// A peer that the test drives step by step: it accepts one connection, reads
// one request and sends what the test gives it, when the test gives it.
class SteppedPeer {
public:
    SteppedPeer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = TestServer::loopback();
        socklen_t size = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listen_, 4) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~SteppedPeer() {
        ::close(connection_);
        ::close(listen_);
    }
    SteppedPeer(const SteppedPeer&) = delete;
    SteppedPeer& operator=(const SteppedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // Accepts the connection and reads one whole request from it.
    bool takeRequest() {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) {
            return false;
        }
        connection_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string request;
        char buf[4096];
        while (request.size() < kRequest.size()) {
            pollfd c{connection_, POLLIN, 0};
            const ssize_t n =
                ::poll(&c, 1, 5000) == 1 ? ::recv(connection_, buf, sizeof buf, 0) : -1;
            if (n <= 0) {
                return false;
            }
            request.append(buf, static_cast<std::size_t>(n));
        }
        return request == kRequest;
    }
    bool send(const std::string& bytes) {
        return ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int listen_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

// Every piece of the reply comes well within the idle rule; what decides is
// whether the reply is whole before the bound of its request has passed (ten
// seconds of the platform clock, or the caller's own limit when that comes
// first). The clock stands still but for one step while the reply is cut.
TEST(SocketPool, AReplyIsNoAnswerOnceTheBoundOfItsRequestHasPassed) {
    const struct {
        const char* name;
        std::uint64_t limitMs;  // 0: only the pool's own bound
        std::uint64_t stepMs;
        bool whole;
    } cases[] = {
        {"just within the bound", 0, 9999, true},
        {"at the bound", 0, 10000, false},
        {"within the caller's limit", 3000, 2999, true},
        {"at the caller's limit", 3000, 3000, false},
    };
    const std::string reply = wire::packet(std::string(20, 'w'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeClock clock(1700000000);
        SteppedPeer peer;
        ASSERT_NE(peer.port(), 0);
        socket_pool pool(TestServer::loopback(), peer.port(), 2, 0);
        const std::uint64_t until =
            c.limitMs ? clock.tickCount() + c.limitMs : socket_pool::no_limit;
        auto pending = std::async(std::launch::async, [&] {
            std::vector<std::uint8_t> buf(PACKAGE_BUFFER_SIZE);
            std::uint32_t length = 0;
            return pool.request(kRequest.data(), static_cast<std::uint32_t>(kRequest.size()), buf,
                                &length, 2, socket_pool::resend::once, until);
        });
        ASSERT_TRUE(peer.takeRequest());
        ASSERT_TRUE(peer.send(reply.substr(0, 10)));
        clock.advanceMs(c.stepMs);
        // The rest a few bytes at a time, each piece within the idle rule,
        // until the exchange has ended.
        for (std::size_t at = 10;
             at < reply.size() &&
             pending.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
             at += 10) {
            peer.send(reply.substr(at, 10));
        }
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(pending.get() == 0, c.whole);
    }
}

// A termination signal that comes while the pool waits for a peer ends the
// wait at once, whatever the peer does, and stays for the event loop.
TEST(SocketPool, AWaitEndsAtOnceWhenATerminationSignalComes) {
    int argc = 1;
    char name[] = "test_service_pool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::TerminationSignals endSignals;
    ASSERT_TRUE(endSignals.isActive());
    std::vector<int> received;
    QObject::connect(&endSignals, &platform::TerminationSignals::received,
                     [&](int signalNumber) { received.push_back(signalNumber); });

    // A reply that trickles a byte every 300 ms would take 40 s; a listener
    // that never accepts would hold the connect 30 s.
    TestServer trickling([](const std::string&, int) {
        return Reply{wire::packet(std::string(100, 't')), 1, 1, 300};
    });
    TestServer neverAccepting(answer(), -1);
    const struct {
        const char* name;
        TestServer& server;
    } cases[] = {{"receiving a trickle", trickling}, {"connecting", neverAccepting}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        socket_pool pool(TestServer::loopback(), c.server.port(), 30, 0);
        auto pending = std::async(std::launch::async, [&] { return exchange(pool).rc; });
        if (&c.server == &trickling) {
            ASSERT_TRUE(trickling.waitRequests(1, 5000));
        } else {
            // The connect is under way once the exchange has not ended at once.
            ASSERT_NE(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::ready);
        }
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready)
            << "still waiting after the signal";
        EXPECT_NE(pending.get(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));

        // The pool left the signal in its pipe: the event loop takes it.
        const std::size_t before = received.size();
        QEventLoop loop;
        QObject::connect(&endSignals, &platform::TerminationSignals::received, &loop,
                         &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back(), SIGTERM);
    }
}

// A reply longer than the room given for it is received whole: the room
// grows to the reply's length, up to the bound.
TEST(SocketPool, ReceivesAReplyLongerThanItsRoomWhole) {
    for (const std::size_t body : {std::size_t(70000), std::size_t(PACKAGE_REPLY_MAX - 40)}) {
        SCOPED_TRACE(body);
        const std::string long_ = wire::packet(std::string(body, 'L'));
        TestServer server([&](const std::string&, int) { return Reply{long_}; });
        socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
        const Exchange e = exchange(pool);
        ASSERT_EQ(e.rc, 0);
        EXPECT_EQ(e.replyLength, long_.size());
        EXPECT_TRUE(e.reply == long_);
    }
}

TEST(SocketPool, StopsReceivingAtTheAnnouncedLength) {
    // Two replies in one write: the exchange takes only the first.
    TestServer server([](const std::string&, int) {
        return Reply{wire::packet("first") + wire::packet("second")};
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    const Exchange e = exchange(pool);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.replyLength, 45u);
    EXPECT_EQ(e.reply, wire::packet("first"));
}

// The server answers, then closes the connection while it is idle, as a
// restarting service does; the pool finds out only when it reuses it. The
// request goes again on a new connection: a small one after the reused
// connection's end of stream, one larger than the socket buffers after its
// send fails on the reset, without a signal.
TEST(SocketPool, RequestOnAnIdleConnectionThatThePeerClosedGoesOnANewOne) {
    const std::string big = wire::packet(std::string(8 << 20, 'z'));
    for (const std::string& request : {kRequest, big}) {
        SCOPED_TRACE(request.size());
        TestServer server([](const std::string&, int connection) {
            Reply r{wire::packet("ok"), 0, 0, 0, connection == 0};
            r.closeAfterMs = 30;
            return r;
        });
        socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
        ASSERT_EQ(exchange(pool).rc, 0);
        ASSERT_TRUE(server.waitClosedByServer(1, 5000));
        const Exchange again = exchange(pool, request);
        EXPECT_EQ(again.rc, 0);
        EXPECT_EQ(again.reply, wire::packet("ok"));
        EXPECT_EQ(server.accepted(), 2);
        EXPECT_EQ(server.requestConnections(), (std::vector<int>{0, 1}));
    }
}

// A service that closed an idle connection (a restart between two ticks):
// the pool finds it closed when it takes it, so even a request that must go
// only once goes, once, on a new connection. The server closes only once
// the connection is back in the pool, so that the close is the take's to see.
TEST(SocketPool, AnIdleConnectionThatThePeerClosedIsNotSentOn) {
    std::promise<void> closeNow;
    const std::shared_future<void> closeWhen = closeNow.get_future().share();
    TestServer server([closeWhen](const std::string&, int connection) {
        Reply r{wire::packet("ok"), 0, 0, 0, connection == 0};
        r.closeWhen = closeWhen;
        return r;
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    ASSERT_EQ(exchange(pool).rc, 0);
    closeNow.set_value();
    ASSERT_TRUE(server.waitClosedByServer(1, 5000));
    const Exchange again = exchange(pool, kRequest, socket_pool::resend::never);
    EXPECT_EQ(again.rc, 0);
    EXPECT_EQ(again.reply, wire::packet("ok"));
    EXPECT_EQ(server.requestConnections(), (std::vector<int>{0, 1}));
}

// What the server does with the second request, which comes on the idle
// connection of the first, and with a request on a new connection. Only a
// connection closed before any byte of the reply makes the pool send the
// request once more, and only once.
struct ReusedCase {
    const char* name;
    Reply onReused;
    Reply onNew;
    bool succeeds;
    std::vector<int> requestConnections;
    socket_pool::resend policy = socket_pool::resend::once;
};

class SocketPoolReused : public ::testing::TestWithParam<ReusedCase> {};

TEST_P(SocketPoolReused, SendsOnceMoreOnlyWhenClosedBeforeAnyByteOfTheReply) {
    const ReusedCase c = GetParam();
    auto onFirst = std::make_shared<std::atomic<int>>(0);
    TestServer server([c, onFirst](const std::string&, int connection) {
        if (connection != 0) {
            return c.onNew;
        }
        return (*onFirst)++ == 0 ? Reply{wire::packet("ok")} : c.onReused;
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    ASSERT_EQ(exchange(pool).rc, 0);
    const Exchange second = exchange(pool, kRequest, c.policy);
    EXPECT_EQ(second.rc == 0, c.succeeds) << second.rc;
    if (c.succeeds) {
        EXPECT_EQ(second.reply, wire::packet("new"));
    }
    EXPECT_EQ(server.requestConnections(), c.requestConnections);
}

const Reply kNewAnswers{wire::packet("new")};
const Reply kCloses{"", 0, 0, 0, true};

INSTANTIATE_TEST_SUITE_P(
    Replies, SocketPoolReused,
    ::testing::Values(
        ReusedCase{"closedWithoutReply", kCloses, kNewAnswers, true, {0, 0, 1}},
        ReusedCase{"closedWithoutReplyOnTheNewOneToo", kCloses, kCloses, false, {0, 0, 1}},
        // A request that may have been carried out goes once.
        ReusedCase{"closedWithoutReplyNeverResent",
                   kCloses,
                   kNewAnswers,
                   false,
                   {0, 0},
                   socket_pool::resend::never},
        ReusedCase{"closedInTheHeader",
                   Reply{wire::packet("x").substr(0, 20), 0, 0, 0, true},
                   kNewAnswers,
                   false,
                   {0, 0}},
        ReusedCase{"closedInTheBody",
                   Reply{wire::packet(std::string(100, 'x')).substr(0, 70), 0, 0, 0, true},
                   kNewAnswers,
                   false,
                   {0, 0}},
        ReusedCase{
            "silentForTwoWaits", Reply{"", 0, 0, 0, false, true}, kNewAnswers, false, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A packet nobody asked for right behind a reply: the connection is not
// kept, so the next request gets its own reply on a new one. The header
// comes first, so the exchange reads the body alone and leaves the packet.
TEST(SocketPool, BytesLeftBehindAReplyAreNotTakenForTheNext) {
    TestServer server([](const std::string&, int connection) {
        if (connection == 0) {
            return Reply{wire::packet("ok") + wire::packet("stale"), 40, 1000, 50};
        }
        return Reply{wire::packet("fresh")};
    });
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    EXPECT_EQ(exchange(pool).reply, wire::packet("ok"));
    const Exchange next = exchange(pool);
    EXPECT_EQ(next.rc, 0);
    EXPECT_EQ(next.reply, wire::packet("fresh"));
    EXPECT_EQ(server.accepted(), 2);
}

// Handed back with bytes waiting or after the peer closed it: release closes
// the connection rather than keeping it.
TEST(SocketPool, ReleaseKeepsNoConnectionWithSomethingToRead) {
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"bytes waiting", Reply{wire::packet("stale")}},
        {"closed by the peer", Reply{"", 0, 0, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply first = c.reply;
        TestServer server([first](const std::string&, int connection) {
            return connection == 0 ? first : Reply{wire::packet("fresh")};
        });
        socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
        const socket_pool::socket_handle s = pool.acquire();
        ASSERT_NE(s, socket_pool::invalid_socket);
        ASSERT_EQ(::send(s, kRequest.data(), kRequest.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(kRequest.size()));
        pollfd p{s, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
        pool.release(s);
        const Exchange next = exchange(pool);
        EXPECT_EQ(next.rc, 0);
        EXPECT_EQ(next.reply, wire::packet("fresh"));
        EXPECT_EQ(server.accepted(), 2);
    }
}

TEST(SocketPool, SendGivesUpAtTheSecondWaitToAPeerThatNeverReads) {
    // A listener that never accepts: the connection completes in its accept
    // queue, and what is sent stays in the socket buffers until they are full.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = TestServer::loopback();
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);

    socket_pool pool(TestServer::loopback(), ntohs(a.sin_port), 2, 0);
    const std::string big = wire::packet(std::string(64 << 20, 'z'));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(exchange(pool, big).rc, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(10));  // gave up rather than waiting on
    ::close(listener);
}

TEST(SocketPool, WithoutIdleTimeoutStartsNoThreadAndShutdownClosesIdleConnections) {
    TestServer server(answer());
    const std::set<int> before = testsupport::threadIds();
    socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
    for (const int id : testsupport::threadIds()) {
        EXPECT_EQ(before.count(id), 1u) << "a thread started: " << id;
    }
    ASSERT_EQ(pool.test(), 1);
    pool.shutdown();
    EXPECT_TRUE(server.waitClosedByClient(1, 2000));
    ASSERT_EQ(exchange(pool).rc, 0);  // a shut pool still connects anew
    EXPECT_EQ(server.accepted(), 2);
}

TEST(SocketPool, ReaperClosesConnectionsIdleForLongerThanTheTimeout) {
    testsupport::FakeClock clock(1700000000);
    TestServer server(answer());
    const std::set<int> before = testsupport::threadIds();
    socket_pool pool(TestServer::loopback(), server.port(), 2, 1);
    const std::set<int> with = testsupport::threadIds();
    EXPECT_EQ(std::count_if(with.begin(), with.end(), [&](int id) { return !before.count(id); }),
              1);  // the reaper
    ASSERT_EQ(pool.test(), 1);
    // The tick stands still: a reaper pass keeps the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(server.closedByClient(), 0);
    clock.advanceMs(1001);
    EXPECT_TRUE(server.waitClosedByClient(1, 3000));
    pool.shutdown();
    // The reaper and the server's thread of the closed connection end.
    EXPECT_TRUE(testsupport::waitForOnlyThreads(before, 20000));
}

// Two threads shut one pool down at once, then one does again: the reaper
// is stopped once and nothing else happens.
TEST(SocketPool, ShutdownFromTwoThreadsAtOnceAndAgain) {
    TestServer server(answer());
    const std::set<int> before = testsupport::threadIds();
    for (int round = 0; round < 50; ++round) {
        socket_pool pool(TestServer::loopback(), server.port(), 2, 1);
        ASSERT_EQ(pool.test(), 1);
        std::atomic<int> ready{0};
        auto stop = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
            pool.shutdown();
        };
        std::thread a(stop);
        std::thread b(stop);
        a.join();
        b.join();
        pool.shutdown();
    }
    EXPECT_TRUE(server.waitClosedByClient(50, 20000));
    // No reaper left: once the server's threads of the closed connections
    // end, no thread runs that did not run before.
    EXPECT_TRUE(testsupport::waitForOnlyThreads(before, 20000));
}

TEST(SocketPool, DestructionWithoutShutdownClosesIdleConnections) {
    TestServer server(answer());
    {
        socket_pool pool(TestServer::loopback(), server.port(), 2, 0);
        ASSERT_EQ(pool.test(), 1);
    }
    EXPECT_TRUE(server.waitClosedByClient(1, 2000));
}

TEST(SocketPool, SendAndReceiveTakesOnePacketOfAnyLengthWithTheMagic) {
    const std::string large = wire::packet(std::string(70000, 'L'));
    TestServer server([&](const std::string& request, int) {
        if (request.find("bad magic") != std::string::npos) {
            std::string r = wire::packet("x");
            r[0] = 'Q';
            return Reply{r};
        }
        if (request.find("short") != std::string::npos) {
            return Reply{wire::packet("", 0, 39)};
        }
        return Reply{large};
    });
    socket_pool::socket_handle s = socket_pool::invalid_socket;
    ASSERT_NE(socket_pool::connect_with_timeout(s, TestServer::loopback(), server.port(), 2),
              socket_pool::invalid_socket);
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t size = 0;
    const std::string request = wire::packet("large");
    ASSERT_TRUE(socket_pool::send_and_receive(
        s, request.data(), static_cast<std::uint32_t>(request.size()), buffer, size));
    ASSERT_EQ(size, large.size());
    EXPECT_EQ(std::memcmp(buffer.get(), large.data(), size), 0);

    for (const char* rejected : {"bad magic", "short"}) {
        const std::string r = wire::packet(rejected);
        EXPECT_FALSE(socket_pool::send_and_receive(
            s, r.data(), static_cast<std::uint32_t>(r.size()), buffer, size))
            << rejected;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
    }
    ::shutdown(s, SHUT_RDWR);
}

TEST(SocketPool, SendAllFailsOnAResetConnectionWithoutASignal) {
    TestServer server([](const std::string&, int) { return Reply{"", 0, 0, 0, true}; });
    socket_pool::socket_handle s = socket_pool::invalid_socket;
    ASSERT_NE(socket_pool::connect_with_timeout(s, TestServer::loopback(), server.port(), 2),
              socket_pool::invalid_socket);
    const std::string chunk = wire::packet(std::string(1000, 'c'));
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !socket_pool::send_all(s, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(failed);
}

TEST(SocketPoolAgainstSimulator, ReusesOneConnectionAndReplacesItAfterAFault) {
    sim::ServiceSimulator service;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.exec("insert into tPcBaseInfo values ('PC-01'), ('PC-02');"));
    std::string sql;
    const std::u16string text = u"select machine from tPcBaseInfo;";
    wire::putU32(sql, static_cast<std::uint32_t>(text.size()));
    for (char16_t u : text) {
        sql.push_back(static_cast<char>(u));
        sql.push_back('\0');
    }
    sql.append(2, '\0');
    const std::string request = wire::packet(sql);
    // From the status word on: the header's first fields are the service's own.
    const std::string expected =
        wire::ResultSet(2, 1).text(u"PC-01").text(u"PC-02").packet().substr(20);

    socket_pool pool(TestServer::loopback(), service.agentPort(), 2, 0);
    const Exchange plain = exchange(pool, request);
    ASSERT_EQ(plain.rc, 0);
    EXPECT_EQ(plain.reply.substr(20), expected);
    const std::uint16_t first = localPort(pool);

    sim::Faults pieces;
    pieces.pieceSize = 7;
    pieces.pieceGapMs = 150;
    service.setFaults(pieces);
    EXPECT_EQ(exchange(pool, request).reply, plain.reply);
    EXPECT_EQ(localPort(pool), first);

    sim::Faults closed;
    closed.closeWithoutReply = true;
    service.setFaults(closed);
    EXPECT_NE(exchange(pool, request).rc, 0);
    service.setFaults({});
    EXPECT_EQ(exchange(pool, request).reply, plain.reply);
    EXPECT_NE(localPort(pool), first);
}

}  // namespace
