#include "simulator/Demo.h"

#include <cstdio>

namespace sim {

namespace {

struct Hardware {
    const char* cpu;
    const char* mainboard;
    const char* memory;
    const char* display;
    const char* resolution;
    const char* refresh;
};

struct Group {
    const char* id;
    const char* name;
    const char* prefix;
    int machines;
    Hardware hardware;
};

const Group kGroups[] = {
    {"1",
     "Hall A",
     "HA",
     14,
     {"Intel(R) Core(TM) i5-12400F", "ASUS PRIME B660M-A D4", "16 GB DDR4 3200",
      "NVIDIA GeForce RTX 3060", "1920x1080", "144"}},
    {"2",
     "Hall B",
     "HB",
     12,
     {"Intel(R) Core(TM) i5-10400F", "MSI B460M-A PRO", "16 GB DDR4 2666",
      "NVIDIA GeForce GTX 1660 SUPER", "1920x1080", "75"}},
    {"3",
     "VIP Rooms",
     "贵宾",
     6,
     {"Intel(R) Core(TM) i7-13700F", "ROG STRIX B760-F GAMING WIFI", "32 GB DDR5 5600",
      "NVIDIA GeForce RTX 4070 Ti", "2560x1440", "165"}},
    {"4",
     "Esports Arena",
     "ES",
     8,
     {"Intel(R) Core(TM) i9-13900KF", "ROG MAXIMUS Z790 HERO", "32 GB DDR5 6000",
      "NVIDIA GeForce RTX 4090", "2560x1440", "240"}},
    {"5", "Staff", "ST", 0, {}},
};

// Machines in tPcBaseInfo without accepted hardware.
const char* const kWithoutHardware[] = {"HB-11", "HB-12"};

struct Change {
    const char* name;
    int hoursAgo;
    const char* cpu;  // nullptr: as accepted
    const char* mainboard;
    const char* memory;
    const char* display;
};

const Change kChanges[] = {
    {"HA-03", 2, nullptr, nullptr, "8 GB DDR4 3200", nullptr},
    {"HA-09", 26, nullptr, nullptr, nullptr, "NVIDIA GeForce GTX 1650"},
    {"HB-04", 72, "Intel(R) Core(TM) i5-10400", nullptr, nullptr, nullptr},
    {"HB-04", 4, "Intel(R) Core(TM) i3-10100F", nullptr, nullptr, nullptr},  // the newest wins
    {"HB-07", 6, nullptr, nullptr, nullptr, nullptr},  // reported as accepted: no change
    {"贵宾-02", 5, nullptr, "ASUS TUF GAMING B760M-PLUS", "16 GB DDR5 5600", nullptr},
    {"ES-05", 1, nullptr, nullptr, nullptr, "NVIDIA GeForce RTX 4080"},
};

std::string machineName(const Group& g, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d", g.prefix, index);
    return name;
}

const Group& groupOf(const std::string& name) {
    for (const Group& g : kGroups) {
        if (name.rfind(std::string(g.prefix) + "-", 0) == 0) {
            return g;
        }
    }
    return kGroups[0];
}

bool withoutHardware(const std::string& name) {
    for (const char* n : kWithoutHardware) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

std::string quoted(const char* text) {
    return std::string("'") + text + "'";
}

// inet_addr's value of 127.0.0.n, as the service stores it.
std::uint32_t loopback(unsigned n) {
    return 0x7Fu | (n << 24);
}

}  // namespace

std::string demoSql(std::int64_t now) {
    std::string sql = "BEGIN;\n";
    for (const Group& g : kGroups) {
        sql += "INSERT INTO tGroup VALUES (" + quoted(g.id) + ", " + quoted(g.name) + ");\n";
    }
    int serial = 0;
    for (const Group& g : kGroups) {
        for (int i = 1; i <= g.machines; ++i, ++serial) {
            const std::string name = machineName(g, i);
            const std::string q = quoted(name.c_str());
            sql += "INSERT INTO tPcBaseInfo VALUES (" + q + ");\n";
            sql += "INSERT INTO tClientGroup VALUES (" + q + ", " + quoted(g.id) + ");\n";
            sql += "INSERT INTO tClientTemperature VALUES (" + q + ", " +
                   std::to_string(38 + serial % 17) + ", " + std::to_string(70 + serial % 19) +
                   ", " + std::to_string(41 + serial % 23) + ", " +
                   std::to_string(72 + serial % 13) + ");\n";
            if (withoutHardware(name)) {
                continue;
            }
            const Hardware& h = g.hardware;
            sql += "INSERT INTO tClient VALUES (" + q + ", " + quoted(h.mainboard) + ", " +
                   quoted(h.cpu) + ", " + quoted(h.memory) + ", " + quoted(h.display) + ", " +
                   quoted(h.resolution) + ", " + quoted(h.refresh) + ", " +
                   std::to_string(now - 30 * 86400 + serial * 3600) + ", 1000);\n";
        }
    }
    sql += "INSERT INTO tPcBaseInfo VALUES ('SPARE-01');\n";
    for (const Change& c : kChanges) {
        const Hardware& h = groupOf(c.name).hardware;
        sql += "INSERT INTO tClientChange VALUES (" + quoted(c.name) + ", " +
               quoted(c.mainboard ? c.mainboard : h.mainboard) + ", " +
               quoted(c.cpu ? c.cpu : h.cpu) + ", " + quoted(c.memory ? c.memory : h.memory) +
               ", " + quoted(c.display ? c.display : h.display) + ", " +
               std::to_string(now - c.hoursAgo * 3600) + ");\n";
    }
    for (unsigned n : {2u, 3u}) {
        sql += "INSERT INTO tServerIpMng VALUES (" + std::to_string(loopback(n)) + ", 1);\n";
    }
    sql += "INSERT INTO tServerIpMng VALUES (" + std::to_string(loopback(9)) + ", 0);\n";
    sql += "COMMIT;\n";
    return sql;
}

std::vector<BootServerOptions> demoBootServers() {
    std::vector<BootServerOptions> servers(2);
    servers[0].address = "127.0.0.2";
    servers[1].address = "127.0.0.3";
    // Which machines of each group are online, and on which server.
    struct Online {
        const char* prefix;
        int count;
        std::size_t server;
    };
    const Online online[] = {{"HA", 10, 0}, {"HB", 7, 0}, {"贵宾", 4, 1}, {"ES", 8, 1}};
    std::uint64_t id = 1001;
    for (const Online& o : online) {
        for (const Group& g : kGroups) {
            if (std::string(g.prefix) != o.prefix) {
                continue;
            }
            for (int i = 1; i <= o.count; ++i, ++id) {
                OnlineClient c;
                c.id = id;
                c.name = machineName(g, i);
                c.ip = 0x0101007Fu + (static_cast<std::uint32_t>(id % 200) << 24);
                c.type = static_cast<int>(id % 3);
                char mac[32];
                std::snprintf(mac, sizeof mac, "02-00-00-00-%02X-%02X",
                              static_cast<unsigned>(id >> 8) & 0xFF,
                              static_cast<unsigned>(id) & 0xFF);
                c.mac = mac;
                servers[o.server].clients.push_back(c);
            }
        }
    }
    // A client the service does not know: never counted.
    OnlineClient guest;
    guest.id = 9001;
    guest.name = "GUEST-PC";
    servers[1].clients.push_back(guest);
    for (auto& s : servers) {
        s.port = 11501;
    }
    return servers;
}

}  // namespace sim
