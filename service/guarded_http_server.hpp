#pragma once
// The service's HTTP server: cpp-httplib's routing and handlers on a connection loop of our own,
// which holds where the library (0.11) is lenient or has no bound:
// - the whole request head must arrive within a deadline (the library only times each read, so
//   a client sending a byte now and then held a thread for as long as it liked), and no larger
//   than a bound;
// - the head's framing is checked before the library reads it (request_head.hpp);
// - a request answered before its body was read (a refused key, a rate limit, a size limit)
//   closes its connection, saying so in the reply: the library would read the body as the next
//   request, so a body that was itself a request was answered as one;
// - each client address holds a bounded number of connections at once;
// - a connection closed with bytes still coming is drained for a moment first, so that the
//   client reads the refusal instead of a reset.
// Its post-routing handler marks such replies; one set through this class runs before that.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include <httplib.h>

namespace service {

struct ConnectionRules {
    double headSeconds = 10;                 // the whole request head arrives within this
    std::size_t maxHeadBytes = 64 * 1024;    // request line and headers, at most
    int perAddress = 64;                     // connections one client address holds; 0: no bound
    double lingerSeconds = 10;               // draining before closing on unread bytes, at most
    // Addresses the bound does not count (a trusted reverse proxy: all its clients come from it).
    std::function<bool(const std::string& address)> unbounded;
};

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(ConnectionRules rules);

    // Hides the library's: `handler` runs for every reply before this class marks it.
    GuardedHttpServer& set_post_routing_handler(Handler handler);

    // One accepted socket as the library reads it; defined in the .cpp.
    class Connection;

private:
    bool process_and_close_socket(socket_t sock) override;
    void Serve(Connection& connection);
    bool Stopping() const;
    // Counts a connection of `address`; false when the address holds its bound already.
    bool EnterAddress(const std::string& address);
    void LeaveAddress(const std::string& address);

    ConnectionRules rules_;
    Handler beforeReply_;
    std::mutex addressMutex_;
    std::unordered_map<std::string, int> addressCounts_;
};

}  // namespace service
