#include "service/NServiceInterface.h"

#include "common/TextConversions.h"
#include "service/PacketExchange.h"
#include "service/SocketPool.h"
#include "source/include/nservice/nservicemsg.pb.h"

#include <stdexcept>

namespace {

namespace ns = vzq_nservice::msg;

// Room for a name's UTF-8 form and its terminator.
constexpr int kNameBufferBytes = 260;

}  // namespace

bool NServiceInterface::ConfirmChange(const std::vector<std::wstring>& clientNames) {
    ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request request;
    for (const std::wstring& name : clientNames) {
        // A name that does not fit leaves the buffer empty and keeps its place.
        char utf8[kNameBufferBytes] = {};
        int size = kNameBufferBytes;
        wideToUtf8(name.c_str(), utf8, &size);
        request.add_clientname(utf8);
    }
    if (!pool_) {
        return false;
    }
    try {
        PacketExchange exchange;
        exchange.begin(CMD_NSVR_CONSL_CONFIRMCHANGE, CMD_NSVR_CONSL_CONFIRMCHANGE_ARG)
            .PushMessage(request);
        return exchange.send(*pool_) && exchange.reply().Status() == 0;
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    return false;
}
