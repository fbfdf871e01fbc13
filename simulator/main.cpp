// rigwatch-sim: runs the service simulator until it is killed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulator/ServiceSimulator.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: rigwatch-sim [--address A] [--agent-port N] [--baseinfo-port N]\n"
                 "                    [--database FILE] [--password TEXT]\n"
                 "  defaults: address 127.0.0.1, ports 13000 and 11500, database in memory\n");
}

bool parsePort(const char* text, std::uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    options.agentPort = 13000;
    options.baseInfoPort = 11500;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (arg == "--address" && ok) {
            options.address = value;
        } else if (arg == "--agent-port" && ok) {
            ok = parsePort(value, options.agentPort);
        } else if (arg == "--baseinfo-port" && ok) {
            ok = parsePort(value, options.baseInfoPort);
        } else if (arg == "--database" && ok) {
            options.databasePath = value;
        } else if (arg == "--password" && ok) {
            options.password = value;
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
        ++i;
    }

    // The serving threads inherit the mask, so only sigwait sees these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::ServiceSimulator service(options);
    if (!service.start()) {
        std::fprintf(stderr, "rigwatch-sim: cannot serve on %s (ports %u, %u)\n",
                     options.address.c_str(), options.agentPort, options.baseInfoPort);
        return 1;
    }
    std::printf("rigwatch-sim: service on %s, agent port %u, base-info port %u\n",
                service.address().c_str(), service.agentPort(), service.baseInfoPort());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
    return 0;
}
