#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sockaddr;

// Connections to one TCP endpoint (IPv4 address and port) that carry one
// request packet and its reply at a time. Connections that finished an
// exchange are kept for reuse; a failed exchange closes its connection.
//
// Return codes: 0 is success; anything else is a failure (the errno of the
// call that failed, or -1 where there is none).
class socket_pool {
public:
    using socket_handle = int;
    static constexpr socket_handle invalid_socket = -1;

    // `address` in network byte order. With `idleTimeoutSec` not 0 a reaper
    // thread closes connections idle for longer than that.
    socket_pool(std::uint32_t address, int port, int connectTimeoutSec, int idleTimeoutSec);
    ~socket_pool();
    socket_pool(const socket_pool&) = delete;
    socket_pool& operator=(const socket_pool&) = delete;

    // A connection ready for one exchange: the newest idle one (closing the
    // other idle ones) while the peer has neither closed it nor sent on it,
    // else a new one. invalid_socket when none can be had.
    socket_handle acquire();
    // Gives a connection back for reuse; one with bytes waiting to be read
    // (or whose peer has closed it) is closed instead.
    void release(socket_handle socket);
    // 1 when a connection could be had (it stays idle in the pool), else 0.
    int test();
    // Whether a request goes once more on a new connection when the reused
    // connection it went out on closes before any byte of the reply: a
    // request the service may have carried out already (a confirm) never does.
    enum class resend { once, never };

    // A tick count of the platform clock that sets no limit of its own.
    static constexpr std::uint64_t no_limit = UINT64_MAX;

    // Sends `length` bytes and receives one whole reply into `reply`, whose
    // size on entry is the room for it; a longer reply makes it grow, up to
    // PACKAGE_REPLY_MAX. `*replyLength` receives the reply's length on
    // success. Each half gives up after `idleSteps` one-second waits without
    // progress, and the reply must be whole within 10 seconds of the call
    // (and by the tick `until`, when that comes first), however steadily its
    // bytes come. Every wait also ends at once when a termination signal
    // waits for the event loop (platform::terminationPipe()).
    //
    // An idle connection that the peer closed meanwhile, or that holds bytes
    // nobody asked for, is closed when it is taken. One the peer closes right
    // then is found out only by using it: a request that could not be sent
    // whole on it goes on a new connection, and one sent whole whose reply
    // then does not come goes once more only with resend::once, within the
    // same bound. A time-out or a reply cut short is a failure at once.
    int request(const void* data, std::uint32_t length, std::vector<std::uint8_t>& reply,
                std::uint32_t* replyLength, int idleSteps, resend policy = resend::once,
                std::uint64_t until = no_limit);
    // A request sent and its reply not yet received: the connection, which
    // the caller owns until receive_reply() or discard(), and the request,
    // whose bytes must stay in place until then.
    struct sent_request {
        socket_handle socket = invalid_socket;
        bool reused = false;  // the connection had been idle in the pool
        const void* data = nullptr;
        std::uint32_t length = 0;
        resend policy = resend::once;
        std::uint64_t deadline = no_limit;  // tick by which the reply must be whole
    };
    // request() in two halves, so that the caller can work while the peer
    // answers. send_request() takes a connection as acquire() does and sends
    // the whole request on it. receive_reply() receives the reply as
    // request() does, sending the request once more where request() would,
    // and gives the connection back on success, closing it on failure. The
    // bound of the reply runs from send_request() on.
    int send_request(const void* data, std::uint32_t length, int idleSteps, sent_request* sent,
                     resend policy = resend::once, std::uint64_t until = no_limit);
    int receive_reply(sent_request& sent, std::vector<std::uint8_t>& reply,
                      std::uint32_t* replyLength, int idleSteps);
    // Closes a connection whose reply will not be read: it never goes back.
    static void discard(sent_request& sent);
    // Closes every idle connection and stops the reaper. Safe to call again
    // and from several threads at once.
    void shutdown();

    // Opens a non-blocking connection within `seconds` (giving up at once
    // when a termination signal waits); the socket is stored in `socket` and
    // returned, invalid_socket on failure.
    static socket_handle connect_with_timeout(socket_handle& socket, std::uint32_t address,
                                              int port, int seconds);
    // Sends every byte; false when the peer stops taking them.
    static bool send_all(socket_handle socket, const void* data, std::uint32_t length);
    // Receives one packet into a new buffer that the caller owns, waiting up
    // to 10 seconds for each piece. The packet must begin with the magic and
    // announce a length of at least its header.
    static bool receive_package(socket_handle socket, std::unique_ptr<std::uint8_t[]>& buffer,
                                std::uint32_t& size);
    static bool send_and_receive(socket_handle socket, const void* data, std::uint32_t length,
                                 std::unique_ptr<std::uint8_t[]>& buffer, std::uint32_t& size);
    // The local address of a pooled connection.
    int local_address(sockaddr* address, std::uint32_t* size);

private:
    struct idle_socket {
        socket_handle socket;
        std::uint64_t released_at;
    };

    // An auto-reset event: set() wakes one wait, which clears it again.
    class auto_reset_event {
    public:
        void set();
        // True when set within `ms`, false on time-out.
        bool wait(std::uint32_t ms);

    private:
        std::mutex mutex_;
        std::condition_variable cv_;
        bool signalled_ = false;
    };

    // acquire(), telling whether the connection had been idle; a new
    // connection opens by `deadline` too.
    socket_handle take(bool& reused, std::uint64_t deadline = no_limit);
    socket_handle connectNew(std::uint64_t deadline = no_limit);
    // Sends the request on its connection and closes the connection on
    // failure; a reused one that the peer closed gives way to a new one.
    int sendOn(sent_request& sent, int idleSteps);
    // The halves of an exchange, each giving up at `deadline`. `closed`
    // tells whether a failure came from the peer having closed or reset the
    // connection, before any byte of the reply for the receiving half.
    static int sendPart(socket_handle socket, const std::uint8_t* data, std::uint32_t length,
                        int idleSteps, std::uint64_t deadline, bool& closed);
    static int receivePart(socket_handle socket, std::vector<std::uint8_t>& reply,
                           std::uint32_t* replyLength, int idleSteps, std::uint64_t deadline,
                           bool& closed);
    void reap_idle();

    std::uint32_t idle_timeout_ms;
    std::mutex lock;
    std::vector<idle_socket> idle_sockets;
    std::uint32_t address;
    int port;
    int connect_timeout_sec;
    std::unique_ptr<std::thread> reaper;
    std::unique_ptr<auto_reset_event> stop_event;
    // Held while shutdown stops the reaper and frees the event.
    std::mutex stop_lock;
};
