#include "service/PacketExchange.h"

#include "service/SocketPool.h"
#include "service/Waits.h"

#include <cstring>

PacketExchange::PacketExchange()
    : request_(new std::uint8_t[PACKAGE_BUFFER_SIZE]),
      reply_(new std::uint8_t[PACKAGE_BUFFER_SIZE]),
      writer_(request_.get(), PACKAGE_BUFFER_SIZE) {}

PackageWriter& PacketExchange::begin(std::uint32_t command, std::uint32_t commandArg) {
    std::memset(request_.get(), 0, PACKAGE_BUFFER_SIZE);
    std::memset(reply_.get(), 0, PACKAGE_BUFFER_SIZE);
    writer_.Begin(command, commandArg);
    return writer_;
}

bool PacketExchange::send(socket_pool& pool) {
    std::uint32_t replyLength = PACKAGE_BUFFER_SIZE;
    return pool.request(writer_.data(), writer_.length(), reply_.get(), &replyLength,
                        waits::kIdleSteps) == 0;
}

PackageReader PacketExchange::reply() const {
    return PackageReader(reply_.get(), PACKAGE_BUFFER_SIZE);
}
