#pragma once

#include <cstdint>
#include <string>

namespace platform {

// inet_addr: a dotted IPv4 address (parts in decimal, octal or hex, as the C
// library reads them) to a 32-bit address in network byte order; all ones for
// an invalid text.
std::uint32_t inetAddr(const char* text);
// inet_ntoa: a 32-bit address in network byte order to its dotted text.
std::string inetNtoa(std::uint32_t address);

}  // namespace platform
