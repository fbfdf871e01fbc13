#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/BootServer.h"

namespace sim {

class ServiceSimulator;

// The demo: five groups (one empty), 41 known machines (three without hardware
// rows, one in no group, those of the VIP rooms named in Chinese), change
// rows of six machines (five of them differ from the accepted hardware, one
// machine has two rows), and two boot servers at 127.0.0.2 and 127.0.0.3
// (listed in tServerIpMng with a third, invalid one) with 29 online clients
// and one the service does not know.
//
// The SQL that fills an empty database; times are counted back from `now`
// (Unix seconds).
std::string demoSql(std::int64_t now);
// The boot servers of the demo, each with its online clients; port 11501.
std::vector<BootServerOptions> demoBootServers();

}  // namespace sim
