#include "PageServer.h"

#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>

namespace {

using bench::readPacket;
using bench::writeAll;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

void appendInt(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void appendText(std::string& out, const std::u16string& text) {
    appendInt(out, static_cast<std::uint32_t>(text.size()));
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    out.append(2, '\0');
}

std::string resultPage(std::int32_t rows, std::uint32_t columns, const std::string& body) {
    std::string out = "qzv.";
    appendInt(out, static_cast<std::uint32_t>(48 + body.size()));
    appendInt(out, 5);
    appendInt(out, 12);
    appendInt(out, 0x101);
    appendInt(out, 0);
    out.append(16, '\0');
    appendInt(out, static_cast<std::uint32_t>(rows));
    appendInt(out, columns);
    return out + body;
}

int connectBlocking(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool requestReply(int fd, const std::string& request, std::string& reply) {
    return writeAll(fd, request.data(), request.size()) &&
           readPacket(fd, reply, std::numeric_limits<std::uint32_t>::max());
}

PageServer::PageServer(std::vector<std::string> pages, std::string empty, Choice choice)
    : pages_(std::move(pages)),
      empty_(std::move(empty)),
      choice_(choice),
      acceptor_("127.0.0.1", 0, 8, [this](int fd) { serve(fd); }) {}

const std::string& PageServer::answer(const std::string& request) const {
    // The offset is the number after the last "offset " of the UTF-16LE text.
    std::string ascii;
    for (std::size_t i = 44; i + 1 < request.size(); i += 2) {
        ascii.push_back(request[i]);
    }
    const std::size_t at = ascii.rfind("offset ");
    const std::size_t offset = at == std::string::npos ? 0 : std::stoul(ascii.substr(at + 7));
    const std::size_t index = offset / 50;
    return index < pages_.size() ? pages_[index] : empty_;
}

void PageServer::serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string request;
    std::size_t turn = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {acceptor_.wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) {
            return;
        }
        if (!readPacket(fd, request, 65536)) {
            return;
        }
        const std::string* reply = &empty_;
        if (choice_ == Choice::ByOffset) {
            reply = &answer(request);
        } else {
            if (turn < pages_.size()) {
                reply = &pages_[turn];
            }
            turn = turn < pages_.size() ? turn + 1 : 0;
        }
        if (!writeAll(fd, reply->data(), reply->size())) {
            return;
        }
    }
}
