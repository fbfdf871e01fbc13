#include "service/PacketExchange.h"

#include "service/Waits.h"

#include <cstring>

PacketExchange::PacketExchange(std::uint64_t until)
    : request_(new std::uint8_t[PACKAGE_BUFFER_SIZE]),
      reply_(PACKAGE_BUFFER_SIZE),
      writer_(request_.get(), PACKAGE_BUFFER_SIZE),
      until_(until) {}

PackageWriter& PacketExchange::begin(std::uint32_t command, std::uint32_t commandArg) {
    std::memset(request_.get(), 0, PACKAGE_BUFFER_SIZE);
    reply_.assign(PACKAGE_BUFFER_SIZE, 0);
    writer_.Begin(command, commandArg);
    return writer_;
}

bool PacketExchange::send(socket_pool& pool, socket_pool::resend policy) {
    std::uint32_t replyLength = 0;
    return pool.request(writer_.data(), writer_.length(), reply_, &replyLength, waits::kIdleSteps,
                        policy, until_) == 0;
}

PackageReader PacketExchange::reply() const {
    return PackageReader(reply_.data(), reply_.size());
}
