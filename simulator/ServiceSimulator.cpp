#include "simulator/ServiceSimulator.h"

#include <mutex>

#include "common/Utf.h"
#include "simulator/Database.h"
#include "simulator/TcpServer.h"

namespace sim {

namespace {

std::string utf16ToUtf8(const std::u16string& units) {
    return utf::toUtf8(utf::fromUtf16(units));
}

}  // namespace

struct ServiceSimulator::Impl {
    // Serves one port; `sqlCommand` is the SQL command that port takes.
    class PortHandler : public RequestHandler {
    public:
        PortHandler(Impl& owner, std::uint32_t sqlCommand, bool agent)
            : owner_(owner), sqlCommand_(sqlCommand), agent_(agent) {}
        void received(const Request& request) override { owner_.received(request, sqlCommand_); }
        Reply handle(const Request& request) override {
            return owner_.handle(request, sqlCommand_, agent_);
        }

    private:
        Impl& owner_;
        std::uint32_t sqlCommand_;
        bool agent_;
    };

    explicit Impl(Options o)
        : options(std::move(o)),
          database(options.databasePath),
          agentHandler(*this, wire::kSqlQuery, true),
          baseInfoHandler(*this, wire::kBaseInfoSqlQuery, false),
          agent(options.address, options.agentPort, agentHandler),
          baseInfo(options.address, options.baseInfoPort, baseInfoHandler) {}

    void received(const Request& request, std::uint32_t sqlCommand) {
        std::lock_guard<std::mutex> lock(recordMutex);
        ++requests;
        if (request.header.command == sqlCommand) {
            std::size_t pos = wire::kHeaderSize;
            std::u16string sql;
            if (wire::readCountedString(request.packet, pos, sql)) {
                sqlTexts.push_back(utf16ToUtf8(sql));
            }
        }
    }

    Reply handle(const Request& request, std::uint32_t sqlCommand, bool agentPort) {
        if (request.header.command == sqlCommand) {
            return runSql(request);
        }
        (void)agentPort;
        Reply reply;
        reply.status = wire::kStatusUnknownCommand;
        return reply;
    }

    Reply runSql(const Request& request) {
        Reply reply;
        std::size_t pos = wire::kHeaderSize;
        std::u16string sql;
        if (!wire::readCountedString(request.packet, pos, sql)) {
            reply.status = wire::kStatusBadRequest;
            return reply;
        }
        reply.kind = Reply::Kind::ResultSet;
        if (!database.query(utf16ToUtf8(sql), reply.resultSet)) {
            reply.resultSet = {};
            reply.status = wire::kStatusSqlError;
        }
        return reply;
    }

    Options options;
    Database database;
    PortHandler agentHandler;
    PortHandler baseInfoHandler;
    TcpServer agent;
    TcpServer baseInfo;

    mutable std::mutex recordMutex;
    int requests = 0;
    std::vector<std::string> sqlTexts;
    std::vector<std::vector<std::string>> confirms;
};

ServiceSimulator::ServiceSimulator(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ServiceSimulator::~ServiceSimulator() {
    stop();
}

bool ServiceSimulator::start() {
    if (!impl_->database.isOpen()) {
        return false;
    }
    if (!impl_->agent.start() || !impl_->baseInfo.start()) {
        stop();
        return false;
    }
    std::lock_guard<std::mutex> lock(impl_->recordMutex);
    impl_->requests = 0;
    return true;
}

void ServiceSimulator::stop() {
    impl_->agent.stop();
    impl_->baseInfo.stop();
}

std::uint16_t ServiceSimulator::agentPort() const {
    return impl_->agent.port();
}

std::uint16_t ServiceSimulator::baseInfoPort() const {
    return impl_->baseInfo.port();
}

const std::string& ServiceSimulator::address() const {
    return impl_->options.address;
}

bool ServiceSimulator::exec(const std::string& sql) {
    return impl_->database.exec(sql);
}

void ServiceSimulator::setFaults(const Faults& faults) {
    impl_->agent.setFaults(faults);
    impl_->baseInfo.setFaults(faults);
}

std::vector<std::string> ServiceSimulator::receivedSql() const {
    std::lock_guard<std::mutex> lock(impl_->recordMutex);
    return impl_->sqlTexts;
}

int ServiceSimulator::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->recordMutex);
    return impl_->requests;
}

std::vector<std::vector<std::string>> ServiceSimulator::confirmedNames() const {
    std::lock_guard<std::mutex> lock(impl_->recordMutex);
    return impl_->confirms;
}

}  // namespace sim
