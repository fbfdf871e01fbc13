#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// Faults injected into replies; a default-constructed value injects nothing.
// The request is still carried out, except with closeWithoutReply.
struct Faults {
    int delayMs = 0;                 // wait before replying
    std::size_t pieceSize = 0;       // > 0: send the reply in pieces of this many bytes
    int pieceGapMs = 0;              // pause between pieces
    bool closeWithoutReply = false;  // read the request, then close the connection
    std::uint32_t status = 0;        // non-zero status word in the reply header
    bool oversizeLength = false;   // length word larger than 65536 (bytes sent as far as sensible)
    bool malformedBody = false;    // a reply whose body contradicts its counts (truncated cells)
    bool longTextCell = false;     // one text cell with a count of 80 units (result sets)
    bool undecodableTail = false;  // a stray byte after the message's fields, counted in its
                                   // size word, so that decoding fails there (message replies)
    int onlyRequest = -1;    // -1: every request; n >= 0: only the n-th request (0-based, counted
                             // per server since setFaults, among those onlySql picks)
    int requestsInARow = 1;  // with onlyRequest: the n-th request and this many - 1 after it
    std::string onlySql;     // non-empty: only SQL requests whose statement (UTF-8) contains it,
                             // such as one query, or one page of it by its "offset 50;"
};

}  // namespace sim
