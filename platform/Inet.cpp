#include "platform/Inet.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform {

std::uint32_t inetAddr(const char* text) {
    return text ? inet_addr(text) : INADDR_NONE;
}

std::string inetNtoa(std::uint32_t address) {
    struct in_addr a {};
    a.s_addr = address;
    char buf[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) {
        return std::string();
    }
    return buf;
}

}  // namespace platform
