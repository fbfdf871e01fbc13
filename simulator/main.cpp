// rigwatch-sim: runs the service simulator (and, with --demo, the demo's boot
// servers) until it is killed.
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "simulator/Demo.h"
#include "simulator/ServiceSimulator.h"

namespace {

constexpr int kUsageError = 2;

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: rigwatch-sim [--address A] [--agent-port N] [--baseinfo-port N]\n"
                 "                    [--database FILE] [--password TEXT] [--demo] [-h|--help]\n"
                 "  defaults: address 127.0.0.1, ports 13000 and 11500, database in memory,\n"
                 "  the empty password. A is an IPv4 address, N a port from 1 to 65535.\n"
                 "  --demo fills an empty database with the demo and starts its boot servers\n"
                 "  on 127.0.0.2 and 127.0.0.3, port 11501; it needs --password.\n");
}

// A port: decimal digits only, 1 to 65535.
bool parsePort(const std::string& text, std::uint16_t& port) {
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) {
            return false;
        }
    }
    if (value < 1) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool parseAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "rigwatch-sim: %s\n", message.c_str());
    usage(stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    options.agentPort = 13000;
    options.baseInfoPort = 11500;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--demo") {
            demo = true;
            continue;
        }
        if (arg != "--address" && arg != "--agent-port" && arg != "--baseinfo-port" &&
            arg != "--database" && arg != "--password") {
            return usageError("unknown option '" + arg + "'");
        }
        if (i + 1 >= argc) {
            return usageError("option '" + arg + "' needs a value");
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--address") {
            ok = parseAddress(value);
            options.address = value;
        } else if (arg == "--agent-port") {
            ok = parsePort(value, options.agentPort);
        } else if (arg == "--baseinfo-port") {
            ok = parsePort(value, options.baseInfoPort);
        } else if (arg == "--database") {
            options.databasePath = value;
        } else {
            options.password = value;
        }
        if (!ok) {
            return usageError("bad value '" + value + "' for " + arg);
        }
    }
    if (demo && options.password.empty()) {
        std::fprintf(stderr, "rigwatch-sim: --demo needs --password\n");
        return kUsageError;
    }

    // The serving threads inherit the mask, so only sigwait sees these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::ServiceSimulator service(options);
    if (!service.databaseError().empty()) {
        std::fprintf(stderr, "rigwatch-sim: cannot open the database '%s': %s\n",
                     options.databasePath.c_str(), service.databaseError().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<sim::BootServer>> bootServers;
    if (demo) {
        std::vector<std::vector<std::string>> rows;
        if (!service.query("select count(*) from tPcBaseInfo;", rows) || rows.size() != 1) {
            std::fprintf(stderr, "rigwatch-sim: cannot read the database\n");
            return 1;
        }
        if (rows[0][0] == "0" && !service.exec(sim::demoSql(std::time(nullptr)))) {
            std::fprintf(stderr, "rigwatch-sim: cannot fill the demo database\n");
            return 1;
        }
    }
    if (!service.start()) {
        std::fprintf(stderr, "rigwatch-sim: cannot serve on %s (ports %u, %u)\n",
                     options.address.c_str(), options.agentPort, options.baseInfoPort);
        return 1;
    }
    std::printf("rigwatch-sim: service on %s, agent port %u, base-info port %u\n",
                service.address().c_str(), service.agentPort(), service.baseInfoPort());
    if (demo) {
        for (auto& bootOptions : sim::demoBootServers()) {
            const std::size_t online = bootOptions.clients.size();
            auto server = std::make_unique<sim::BootServer>(std::move(bootOptions));
            if (!server->start()) {
                std::fprintf(stderr, "rigwatch-sim: cannot serve a boot server on %s:%u\n",
                             server->address().c_str(), server->port());
                return 1;
            }
            std::printf("rigwatch-sim: boot server on %s, port %u, %zu online\n",
                        server->address().c_str(), server->port(), online);
            bootServers.push_back(std::move(server));
        }
    }
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    bootServers.clear();
    service.stop();
    return 0;
}
