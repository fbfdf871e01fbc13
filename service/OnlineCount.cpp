#include "service/NServiceInterface.h"

#include "common/TextConversions.h"
#include "platform/Clock.h"
#include "service/PacketExchange.h"
#include "service/QueryRows.h"
#include "service/ScopeGuard.h"
#include "service/SocketPool.h"
#include "service/StatementFormat.h"
#include "service/Waits.h"
#include "source/include/ndiskless/ndiskless.pb.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

namespace nd = vzq_msg::ndiskless::com;

constexpr char kProtocolVersion[] = "01971";
// The site signature the boot servers are asked with.
constexpr char kSiteSignature[] = "10240";
// Room for an online client's name in UTF-16 units, terminator included.
constexpr int kNameBufferUnits = 260;
constexpr std::size_t kStatementUnits = 200;
constexpr std::uint32_t kServerColumns = 1;
// What the boot servers may take in all: one connect time-out and one reply
// bound, as they are asked side by side.
constexpr std::uint64_t kServerStepMs =
    static_cast<std::uint64_t>(waits::kConnectTimeoutSec) * 1000 + waits::kReplyBoundMs;

const wchar_t kServersSql[] = L"select ip from tServerIpMng where valid=1;";

// Sends the statement `sql`; false when it does not fit or the exchange fails.
bool sendSql(PacketExchange& exchange, socket_pool& pool, const wchar_t* sql) {
    char16_t units[kStatementUnits];
    const int length = formatStatement(sql, 0, 0, units, kStatementUnits);
    if (length < 0) {
        return false;
    }
    exchange.begin(CMD_SQL_QUERY, CMD_SQL_QUERY_ARG)
        .PushString(units, static_cast<std::size_t>(length));
    return exchange.send(pool);
}

// The addresses of the valid boot servers, in network byte order; false
// when the service gave no whole list.
bool readBootServers(PacketExchange& exchange, socket_pool& pool,
                     std::vector<std::uint32_t>& servers) {
    try {
        if (!sendSql(exchange, pool, kServersSql)) {
            return false;
        }
        PackageReader reader = exchange.reply();
        const int rows = queryrows::readPageHead(reader, kServerColumns);
        if (rows < 0) {
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            servers.push_back(reader.PopUInt());
        }
        return true;
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    return false;
}

// Sends `message` as the body of a `command` request; false when the
// exchange fails or the reply's status is not 0.
bool ask(PacketExchange& exchange, socket_pool& pool, std::uint32_t command,
         std::uint32_t commandArg, const google::protobuf::MessageLite& message) {
    exchange.begin(command, commandArg).PushMessage(message);
    return exchange.send(pool) && exchange.reply().Status() == 0;
}

// Online clients per group id as the group map holds it.
using WideCountMap = std::map<std::wstring, int>;

// Adds the known machines among `clients` to the counts of their groups.
void countClients(const nd::tuvo_getonlineclientinfo_ack& clients, const ClientGroupIdMap& groupOf,
                  WideCountMap& online) {
    std::wstring key;
    for (const auto& client : clients.vinfos()) {
        wchar_t name[kNameBufferUnits] = {};
        int size = kNameBufferUnits;
        if (!utf8ToWide(client.name().c_str(), name, &size)) {
            continue;  // too long for any machine name
        }
        key.assign(name);
        const auto it = groupOf.find(key);
        if (it != groupOf.end()) {
            ++online[it->second];
        }
    }
}

// Asks the boot server behind `pool` for its online clients and counts them.
// A failed request, an id reply without ids, an info reply without clients
// and a reply that does not fit end this server's count.
void askServer(socket_pool& pool, PacketExchange& exchange, const ClientGroupIdMap& groupOf,
               WideCountMap& online) {
    nd::tuvo_getonlineclientids_req idRequest;
    idRequest.set_protocol_ver(kProtocolVersion);
    idRequest.set_netbar_sign(kSiteSignature);
    if (!ask(exchange, pool, CMD_GETONLINECLIENTIDS, CMD_GETONLINECLIENTIDS_ARG, idRequest)) {
        return;
    }
    nd::tuvo_getonlineclientids_ack ids;
    exchange.reply().PopMessage(ids);

    const int count = ids.vids_size();
    for (int first = 0; first < count; first += QUERY_PAGE_SIZE) {
        const int last = std::min(count, first + QUERY_PAGE_SIZE);
        nd::tuvo_getonlineclientinfo_req infoRequest;
        infoRequest.mutable_vids()->Reserve(last - first);
        for (int i = first; i < last; ++i) {
            infoRequest.add_vids(ids.vids(i));
        }
        if (!ask(exchange, pool, CMD_GETONLINECLIENTINFO, CMD_GETONLINECLIENTINFO_ARG,
                 infoRequest)) {
            return;
        }
        nd::tuvo_getonlineclientinfo_ack clients;
        exchange.reply().PopMessage(clients);
        if (clients.vinfos_size() == 0) {
            return;
        }
        countClients(clients, groupOf, online);
    }
}

// Counts the online clients of the boot server at `address`, waiting for
// nothing past the tick `until`; whatever goes wrong with it, an unreachable
// server included, it counts what its earlier replies held. Touches nothing
// but its own pool, buffers and counts, and reads `groupOf`: it runs on a
// thread of its own.
WideCountMap countServer(std::uint32_t address, const ClientGroupIdMap& groupOf,
                         std::uint64_t until) {
    WideCountMap online;
    auto pool =
        std::make_unique<socket_pool>(address, DISKLESS_SERVICE_PORT, waits::kConnectTimeoutSec, 0);
    if (pool->test() != 1) {
        return online;
    }
    const ScopeGuard closePool([&pool] {
        pool->shutdown();
        pool.reset();
    });
    try {
        PacketExchange exchange(until);
        askServer(*pool, exchange, groupOf, online);
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    return online;
}

// countServer() on the calling thread once its count is taken, or with
// `aside` on a thread of its own (on the calling thread too when no thread
// can be had).
std::future<WideCountMap> countLater(std::uint32_t address, const ClientGroupIdMap& groupOf,
                                     std::uint64_t until, bool aside) {
    if (aside) {
        try {
            return std::async(std::launch::async, countServer, address, std::cref(groupOf), until);
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, countServer, address, std::cref(groupOf), until);
}

// Asks the boot servers side by side, each address once, so that the dead
// ones cost one connect time-out and one reply bound in all: the first on
// the calling thread, each other one on a thread of its own. Their counts
// are added in the order of the list.
WideCountMap countServers(const std::vector<std::uint32_t>& servers,
                          const ClientGroupIdMap& groupOf) {
    const std::uint64_t until = platform::clock().tickCount() + kServerStepMs;
    std::set<std::uint32_t> asked;
    std::vector<std::future<WideCountMap>> counts;
    for (const std::uint32_t address : servers) {
        if (asked.insert(address).second) {
            counts.push_back(countLater(address, groupOf, until, !counts.empty()));
        }
    }
    WideCountMap total;
    for (std::future<WideCountMap>& count : counts) {
        for (const auto& [id, online] : count.get()) {
            total[id] += online;
        }
    }
    return total;
}

}  // namespace

int NServiceInterface::GetOnlineCountPerGroup(OnlineCountMap& online, const MachineSet& machines) {
    online.clear();
    if (!pool_) {
        return kOnlineCountWithoutLists;
    }
    PacketExchange exchange;
    ClientGroupIdMap groupOf;
    std::vector<std::uint32_t> servers;
    if (!GetClientGroupIds(machines, groupOf) || !readBootServers(exchange, *pool_, servers)) {
        return kOnlineCountWithoutLists;
    }
    for (const auto& [id, count] : countServers(servers, groupOf)) {
        online[QString::fromStdWString(id)] += count;
    }
    return static_cast<int>(online.size());
}
