#include "simulator/BootServer.h"

#include <mutex>

#include "simulator/TcpServer.h"
#include "source/include/ndiskless/ndiskless.pb.h"

namespace sim {

namespace nd = vzq_msg::ndiskless::com;

struct BootServer::Impl : RequestHandler {
    explicit Impl(BootServerOptions o)
        : address(o.address),
          clients(std::move(o.clients)),
          departedIds(std::move(o.departedIds)),
          server(o.address, o.port, *this) {}

    template <typename Message>
    static bool parseBody(const Request& request, Message& message) {
        std::string body;
        return wire::readMessageBody(request.packet, body) && message.ParseFromString(body);
    }

    void received(const Request& request) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++requests;
        if (request.header.command == wire::kGetOnlineClientIds) {
            nd::tuvo_getonlineclientids_req ids;
            if (parseBody(request, ids)) {
                idRequestsSeen.push_back({ids.protocol_ver(), ids.netbar_sign()});
            }
        } else if (request.header.command == wire::kGetOnlineClientInfo) {
            nd::tuvo_getonlineclientinfo_req info;
            if (parseBody(request, info)) {
                infoRequestsSeen.emplace_back(info.vids().begin(), info.vids().end());
            }
        }
    }

    Reply handle(const Request& request) override {
        Reply reply;
        switch (request.header.command) {
            case wire::kGetOnlineClientIds: {
                nd::tuvo_getonlineclientids_req ids;
                if (!parseBody(request, ids)) {
                    reply.status = wire::kStatusBadRequest;
                    return reply;
                }
                nd::tuvo_getonlineclientids_ack ack;
                ack.set_protocol_ver(ids.protocol_ver());
                ack.set_netbar_sign(ids.netbar_sign());
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto& client : clients) {
                    ack.add_vids(client.id);
                }
                for (std::uint64_t id : departedIds) {
                    ack.add_vids(id);
                }
                reply.message = ack.SerializeAsString();
                break;
            }
            case wire::kGetOnlineClientInfo: {
                nd::tuvo_getonlineclientinfo_req info;
                if (!parseBody(request, info)) {
                    reply.status = wire::kStatusBadRequest;
                    return reply;
                }
                nd::tuvo_getonlineclientinfo_ack ack;
                ack.set_protocol_ver(info.protocol_ver());
                ack.set_netbar_sign(info.netbar_sign());
                std::lock_guard<std::mutex> lock(mutex);
                for (std::uint64_t id : info.vids()) {
                    for (const auto& client : clients) {
                        if (client.id != id) {
                            continue;
                        }
                        auto* row = ack.add_vinfos();
                        row->set_id(client.id);
                        row->set_name(client.name);
                        row->set_ip(client.ip);
                        row->set_admin(client.admin);
                        row->set_type(
                            static_cast<nd::tuvo_getonlineclientinfo_ack_BootType>(client.type));
                        row->set_mac(client.mac);
                        break;
                    }
                }
                reply.message = ack.SerializeAsString();
                break;
            }
            default:
                reply.status = wire::kStatusUnknownCommand;
                return reply;
        }
        reply.kind = Reply::Kind::Message;
        return reply;
    }

    std::string address;
    mutable std::mutex mutex;
    std::vector<OnlineClient> clients;
    std::vector<std::uint64_t> departedIds;
    int requests = 0;
    std::vector<IdRequest> idRequestsSeen;
    std::vector<std::vector<std::uint64_t>> infoRequestsSeen;
    TcpServer server;  // last: stops before the rest goes
};

BootServer::BootServer(BootServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

BootServer::~BootServer() {
    stop();
}

bool BootServer::start() {
    if (!impl_->server.start()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests = 0;
    return true;
}

void BootServer::stop() {
    impl_->server.stop();
}

std::uint16_t BootServer::port() const {
    return impl_->server.port();
}

const std::string& BootServer::address() const {
    return impl_->address;
}

void BootServer::setClients(std::vector<OnlineClient> clients) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->clients = std::move(clients);
}

void BootServer::setFaults(const Faults& faults) {
    impl_->server.setFaults(faults);
}

int BootServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<IdRequest> BootServer::idRequests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->idRequestsSeen;
}

std::vector<std::vector<std::uint64_t>> BootServer::infoRequests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->infoRequestsSeen;
}

}  // namespace sim
