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
// Room for the request's message behind the header and its size word.
constexpr std::size_t kMessageBytes = PACKAGE_BUFFER_SIZE - PACKAGE_HEADER_SIZE - 4;

// A name as the request carries it: one that does not fit the buffer goes
// empty and keeps its place.
std::string requestName(const std::wstring& name) {
    char utf8[kNameBufferBytes] = {};
    int size = kNameBufferBytes;
    wideToUtf8(name.c_str(), utf8, &size);
    return utf8;
}

}  // namespace

std::size_t NServiceInterface::ConfirmBatchLength(const std::vector<std::wstring>& names,
                                                  std::size_t first, std::size_t most) {
    // The names of a request are encoded one after the other, each as a
    // request holding only that name would encode it.
    ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request one;
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (; count < most && first + count < names.size(); ++count) {
        one.clear_clientname();
        one.add_clientname(requestName(names[first + count]));
        bytes += one.ByteSizeLong();
        if (bytes > kMessageBytes) {
            break;
        }
    }
    return count;
}

bool NServiceInterface::ConfirmChange(const std::vector<std::wstring>& clientNames) {
    ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request request;
    for (const std::wstring& name : clientNames) {
        request.add_clientname(requestName(name));
    }
    if (!pool_) {
        return false;
    }
    try {
        PacketExchange exchange;
        exchange.begin(CMD_NSVR_CONSL_CONFIRMCHANGE, CMD_NSVR_CONSL_CONFIRMCHANGE_ARG)
            .PushMessage(request);
        // The service may have carried out a request it read whole: a confirm
        // goes once, or it could accept a change that came in between.
        return exchange.send(*pool_, socket_pool::resend::never) && exchange.reply().Status() == 0;
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    return false;
}
