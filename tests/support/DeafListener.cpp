#include "DeafListener.h"

#include "platform/Inet.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

DeafListener::DeafListener(const std::string& address, std::uint16_t port, bool dropping) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = platform::inetAddr(address.c_str());
    a.sin_port = htons(port);
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A backlog of 0 leaves the queue one place.
    listening_ = ::bind(listen_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                 ::listen(listen_, dropping ? 0 : 64) == 0;
    if (listening_ && dropping) {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening_ = ::connect(filler_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
}

DeafListener::~DeafListener() {
    if (filler_ >= 0) {
        ::close(filler_);
    }
    if (listen_ >= 0) {
        ::close(listen_);
    }
}

}  // namespace testsupport
