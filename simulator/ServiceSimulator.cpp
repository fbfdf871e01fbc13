#include "simulator/ServiceSimulator.h"

#include <mutex>

#include "common/Utf.h"
#include "simulator/Database.h"
#include "simulator/TcpServer.h"
#include "source/include/nservice/nservicemsg.pb.h"

namespace sim {

namespace {

namespace ns = vzq_nservice::msg;

// The fixed text the console sends as `passwordtype`.
constexpr const char* kPasswordType = "iqudgbplecielimx";

std::string utf16ToUtf8(const std::u16string& units) {
    return utf::toUtf8(utf::fromUtf16(units));
}

template <typename Message>
bool parseBody(const Request& request, Message& message) {
    std::string body;
    return wire::readMessageBody(request.packet, body) && message.ParseFromString(body);
}

Reply messageReply(const google::protobuf::Message& message) {
    Reply reply;
    reply.kind = Reply::Kind::Message;
    reply.message = message.SerializeAsString();
    return reply;
}

Reply failure(std::uint32_t status) {
    Reply reply;
    reply.status = status;
    return reply;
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
        } else if (sqlCommand == wire::kSqlQuery &&
                   request.header.command == wire::kConfirmChange) {
            ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request confirm;
            if (parseBody(request, confirm)) {
                confirms.emplace_back(confirm.clientname().begin(), confirm.clientname().end());
            }
        }
    }

    Reply handle(const Request& request, std::uint32_t sqlCommand, bool agentPort) {
        if (request.header.command == sqlCommand) {
            return runSql(request);
        }
        if (agentPort && request.header.command == wire::kPasswordCheck) {
            return checkPassword(request);
        }
        if (agentPort && request.header.command == wire::kConfirmChange) {
            return confirm(request);
        }
        return failure(wire::kStatusUnknownCommand);
    }

    Reply checkPassword(const Request& request) {
        ns::CMD_NSVR_MNG_PASSWORDCHECK_request check;
        if (!parseBody(request, check)) {
            return failure(wire::kStatusBadRequest);
        }
        ns::CMD_NSVR_MNG_PASSWORDCHECK_response response;
        response.set_success(check.passwordtype() == kPasswordType &&
                             check.password() == options.password);
        return messageReply(response);
    }

    Reply confirm(const Request& request) {
        ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request confirm;
        if (!parseBody(request, confirm)) {
            return failure(wire::kStatusBadRequest);
        }
        const std::vector<std::string> names(confirm.clientname().begin(),
                                             confirm.clientname().end());
        if (!database.acceptChanges(names, nullptr, request.serving)) {
            return failure(wire::kStatusSqlError);
        }
        Reply reply;
        reply.kind = Reply::Kind::Message;  // an empty body behind its size word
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
        if (!database.readOnlyQuery(utf16ToUtf8(sql), reply.resultSet, nullptr, request.wanted)) {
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
    // Both first: a statement of one port's client holds the database for
    // the other's.
    impl_->agent.requestStop();
    impl_->baseInfo.requestStop();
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

const std::string& ServiceSimulator::databaseError() const {
    return impl_->database.openError();
}

bool ServiceSimulator::exec(const std::string& sql) {
    return impl_->database.exec(sql);
}

bool ServiceSimulator::query(const std::string& sql,
                             std::vector<std::vector<std::string>>& rows) const {
    rows.clear();
    wire::ResultSet result;
    if (!impl_->database.query(sql, result)) {
        return false;
    }
    for (const auto& cells : result.rows) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            row.push_back(result.columns[c] == wire::CellType::Text
                              ? utf16ToUtf8(cells[c].text)
                              : std::to_string(cells[c].number));
        }
        rows.push_back(std::move(row));
    }
    return true;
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
