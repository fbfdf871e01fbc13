#pragma once

#include "Acceptor.h"

#include <cstdint>
#include <string>
#include <vector>

// A server on 127.0.0.1 that answers each SQL request with a page prepared
// in memory, chosen by the request's offset, so that it costs next to
// nothing. Each connection is served on a thread of its own.
class PageServer {
public:
    // How a reply is chosen.
    enum class Choice {
        ByOffset,  // the offset read from the request's text
        InTurn,    // the next of pages and then `empty`, again and again, the request unread
    };
    // `pages[i]` answers offset 50 * i; later offsets get `empty`.
    PageServer(std::vector<std::string> pages, std::string empty, Choice choice = Choice::ByOffset);
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::uint16_t port() const { return acceptor_.port(); }

private:
    void serve(int fd);
    const std::string& answer(const std::string& request) const;

    std::vector<std::string> pages_;
    std::string empty_;
    Choice choice_;
    // Last: destroyed first, it joins every thread that serves before the
    // members above go.
    bench::Acceptor acceptor_;
};

// The reply bytes of a result set of `rows` rows of `columns` columns whose
// cells `body` holds.
std::string resultPage(std::int32_t rows, std::uint32_t columns, const std::string& body);
void appendText(std::string& out, const std::u16string& text);
void appendInt(std::string& out, std::uint32_t v);
// Blocking loopback connection and one request/reply on it.
int connectBlocking(std::uint16_t port);
bool requestReply(int fd, const std::string& request, std::string& reply);
