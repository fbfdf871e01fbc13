#pragma once

#include <unistd.h>

#include <string>

namespace testsupport {

// A loopback address of this test process's own, so that tests running in
// parallel can each serve the console's fixed ports: 127.<pid-based>.<net>.<host>.
// Give each test folder its own `net` (1 to 254).
inline std::string loopbackAddress(int net, int host) {
    return "127." + std::to_string(2 + getpid() % 250) + "." + std::to_string(net) + "." +
           std::to_string(host);
}

}  // namespace testsupport
