#include "service/NServiceInterface.h"

#include "service/PacketExchange.h"
#include "service/SocketPool.h"
#include "source/include/nservice/nservicemsg.pb.h"

#include <stdexcept>

namespace {

namespace ns = vzq_nservice::msg;

// The password type the service expects with every check.
constexpr char kPasswordType[] = "iqudgbplecielimx";

}  // namespace

bool NServiceInterface::CheckPassword(const std::string& password,
                                      ns::CMD_NSVR_MNG_PASSWORDCHECK_response& reply) {
    if (!pool_) {
        return false;
    }
    ns::CMD_NSVR_MNG_PASSWORDCHECK_request request;
    request.set_passwordtype(kPasswordType);
    request.set_password(password);
    try {
        PacketExchange exchange;
        exchange.begin(CMD_NSVR_MNG_PASSWORDCHECK, CMD_NSVR_MNG_PASSWORDCHECK_ARG)
            .PushMessage(request);
        if (!exchange.send(*pool_)) {
            return false;
        }
        PackageReader reader = exchange.reply();
        if (reader.Status() != 0) {
            return false;
        }
        // Checks the framing before it decodes anything into `reply`.
        reader.PopMessage(reply);
        return true;
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    return false;
}
