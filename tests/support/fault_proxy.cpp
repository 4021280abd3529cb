/*
 * Stands between a test's HTTP client and an upstream server on loopback, passing each request on
 * or spoiling it as the first matching rule says. One background thread runs all the networking as
 * coroutines: Accept starts a Serve for each connection, Serve reads one request and asks Take for
 * its fault, and Forward fetches the whole upstream answer before any of it goes to the client.
 * The test's thread shares rules, recorded requests and stall state with it under one mutex, and
 * changes to sockets or timers are posted to the proxy's thread. Any exception while serving ends
 * in a reset of the client's connection.
 */
#include "tests/support/fault_proxy.hpp"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace support {
namespace {

using asio::ip::tcp;
using Socket = std::shared_ptr<tcp::socket>;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for a negative value other than
    // EOF, which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The head's lines after the first, as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& head) {
    // Starting at the first line break skips the request or status line. From "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\n" comes the single pair ("Host", "a"); the empty line ends the
    // loop, and a line without a colon is passed over.
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t begin = at + 2;
        const std::size_t end = head.find("\r\n", begin);
        const std::string line = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            headers.emplace_back(line.substr(0, colon), line.substr(value));
        }
        at = end;
    }
    return headers;
}

// Names compare without regard to case and the first match wins. An absent header and an empty one
// both give an empty string.
std::string HeaderValue(const std::string& head, const std::string& name) {
    for (const auto& [key, value] : HeaderLines(head)) {
        if (Lower(key) == Lower(name)) return value;
    }
    return {};
}

// The head with its first line kept and the connection headers replaced by "Connection: close"
// (and, for an answer, a Content-Length of `length`).
std::string RewriteHead(const std::string& head, std::optional<std::size_t> length) {
    // The head must hold at least one line break; both callers pass one that runs through its
    // closing blank line.
    std::string out = head.substr(0, head.find("\r\n") + 2);
    for (const auto& [name, value] : HeaderLines(head)) {
        const std::string key = Lower(name);
        if (key == "connection" || key == "keep-alive" || key == "proxy-connection") continue;
        // The body passed on is already dechunked and perhaps rewritten, so the old framing
        // headers would misstate it. Without a length, as for a request, they stay as they came.
        if (length && (key == "content-length" || key == "transfer-encoding")) continue;
        out += name + ": " + value + "\r\n";
    }
    if (length) out += "Content-Length: " + std::to_string(*length) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

// The bytes of a chunked body.
std::string Dechunk(const std::string& body) {
    // For "4\r\nabcd\r\n0\r\n\r\n" the size line ends at 1, so the data is the 4 bytes from 3, and
    // the next size line starts at 1 + 2 + 4 + 2 = 9, where the zero chunk ends the loop. A size
    // that isn't hexadecimal makes stoul throw.
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t line = body.find("\r\n", at);
        if (line == std::string::npos) break;
        const std::size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
        if (size == 0) break;
        out += body.substr(line + 2, size);
        at = line + 2 + size + 2;
    }
    return out;
}

// Every "http://127.0.0.1:FROM" that is not the start of a longer port becomes ":TO".
std::string RewriteAddress(std::string text, int from, int to) {
    const std::string old = "http://127.0.0.1:" + std::to_string(from);
    const std::string now = "http://127.0.0.1:" + std::to_string(to);
    for (std::size_t at = text.find(old); at != std::string::npos; at = text.find(old, at)) {
        const std::size_t end = at + old.size();
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            at = end;
            continue;
        }
        text.replace(at, old.size(), now);
        // Going on behind the replacement keeps the search from finding its own output, which
        // would never end if both ports were equal.
        at += now.size();
    }
    return text;
}

const char* Reason(int status) {
    switch (status) {
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Injected";
    }
}

// A linger time of zero makes close drop unsent data and send RST, so the peer sees a connection
// error and not an orderly end.
void Reset(tcp::socket& socket) {
    std::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

// Ends the stream in order: the peer receives what was already written and then end of file.
// Errors are ignored because the peer may have gone first.
void Close(tcp::socket& socket) {
    std::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

}  // namespace

// The proxy's state, split between two threads: `mutex` guards the rules, the requests seen,
// `stalls` and `released`, while sockets and timers belong to the proxy's thread once it runs.
struct FaultProxy::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    int port = 0;
    std::atomic<int> upstream{0};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<FaultRule> rules;
    std::vector<Seen> seen;
    int stalls = 0;
    bool released = false;

    // Only touched on the proxy's thread.
    std::set<Socket> open;
    std::set<std::shared_ptr<asio::steady_timer>> stalled;

    std::thread thread;

    // Runs `work` on the proxy's thread and waits for it.
    template <class Work>
    void OnThread(Work work) {
        // The lambda borrows this frame's locals, which stay alive because the caller waits below.
        // Calling this from the proxy's own thread would wait forever, and so could calling it
        // with `mutex` held, since handlers there take that lock.
        std::promise<void> done;
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    void Listen() {
        // Port 0 lets the system choose at first; the chosen port is stored below, so listening
        // again after a refusal takes the same one and the base URL stays valid.
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        acceptor.open(endpoint.protocol());
        // Lets the same port be bound again while earlier connections on it linger in TIME_WAIT.
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(64);
        port = acceptor.local_endpoint().port();
        asio::co_spawn(io, Accept(), asio::detached);
    }

    asio::awaitable<void> Accept() {
        for (;;) {
            auto client = std::make_shared<tcp::socket>(io);
            std::error_code error;
            co_await acceptor.async_accept(*client, asio::redirect_error(asio::use_awaitable, error));
            // The aborted error is tested as well as is_open because the acceptor may have been
            // reopened, with an Accept loop of its own, before this one resumes.
            if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;  // refusing, or stopping
            if (error) continue;  // a connection that went before it was taken
            // A coroutine for each connection, so a stalled one doesn't hold up the others.
            asio::co_spawn(io, Serve(client), asio::detached);
        }
    }

    // The fault of the first rule that matches (using up one of its times), recorded as seen.
    Fault Take(const std::string& method, const std::string& target) {
        std::lock_guard lock(mutex);
        Fault fault;
        for (auto& rule : rules) {
            // Zero means used up, while a negative count never runs out: a rule with 2 applies
            // twice and is then skipped in favour of later ones.
            if (rule.times == 0) continue;
            if (!rule.method.empty() && rule.method != method) continue;
            if (!target.starts_with(rule.pathPrefix)) continue;
            if (rule.times > 0) --rule.times;
            fault = rule.fault;
            break;
        }
        // Recorded before the fault is carried out, so a request counts even if it is reset or its
        // upstream refuses.
        seen.push_back({method, target, fault.kind});
        changed.notify_all();
        return fault;
    }

    asio::awaitable<void> Serve(Socket client) {
        open.insert(client);
        Socket server;
        try {
            std::string head;
            const std::size_t headEnd =
                co_await asio::async_read_until(*client, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
            // The read may run past the blank line, so whatever follows it is already the start of
            // the body.
            std::string body = head.substr(headEnd);
            head.resize(headEnd);
            const std::string lengthText = HeaderValue(head, "Content-Length");
            const std::size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
            if (body.size() < length) {
                co_await asio::async_read(*client, asio::dynamic_buffer(body), asio::transfer_exactly(length - body.size()),
                                          asio::use_awaitable);
            }
            const std::string requestLine = head.substr(0, head.find("\r\n"));
            const std::size_t space = requestLine.find(' ');
            const std::string method = requestLine.substr(0, space);
            // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
            // characters from 4, "/a".
            const std::string target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
            const Fault fault = Take(method, target);

            if (fault.kind == Fault::Kind::Reset) {
                Reset(*client);
            } else if (fault.kind == Fault::Kind::Answer) {
                std::string answer = "HTTP/1.1 " + std::to_string(fault.status) + " " + Reason(fault.status) + "\r\n";
                answer += "Content-Type: application/json\r\n";
                for (const auto& [name, value] : fault.headers) answer += name + ": " + value + "\r\n";
                answer += "Content-Length: " + std::to_string(fault.body.size()) + "\r\nConnection: close\r\n\r\n";
                answer += fault.body;
                co_await asio::async_write(*client, asio::buffer(answer), asio::use_awaitable);
                Close(*client);
            } else {
                co_await Forward(client, server, head, body, fault);
            }
        } catch (const std::exception&) {
            // The client went, the upstream refused or the proxy stops: the client sees a reset.
            Reset(*client);
        }
        // Forward sets `server` through a reference, so it is dropped from the set here even when
        // Forward threw.
        if (server) open.erase(server);
        open.erase(client);
    }

    asio::awaitable<void> Forward(const Socket& client, Socket& server, const std::string& head,
                                  const std::string& body, const Fault& fault) {
        server = std::make_shared<tcp::socket>(io);
        open.insert(server);
        // Loaded once, so the connection and the address rewriting below agree even if the test
        // changes the upstream meanwhile.
        const int upstreamPort = upstream.load();
        co_await server->async_connect(
            tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(upstreamPort)),
            asio::use_awaitable);
        const std::string forwardHead = RewriteHead(head, std::nullopt);
        co_await asio::async_write(*server, std::array<asio::const_buffer, 2>{asio::buffer(forwardHead), asio::buffer(body)},
                                   asio::use_awaitable);
        std::string reply;
        std::error_code error;
        co_await asio::async_read(*server, asio::dynamic_buffer(reply), asio::redirect_error(asio::use_awaitable, error));
        // The forwarded "Connection: close" makes the upstream end its answer by closing, so end
        // of file is the expected outcome and anything else, success included, is a failure.
        if (error != asio::error::eof) throw std::system_error(error);
        Close(*server);

        const std::size_t headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) throw std::runtime_error("the upstream answered no head");
        std::string replyHead = reply.substr(0, headEnd + 4);
        std::string replyBody = reply.substr(headEnd + 4);
        if (Lower(HeaderValue(replyHead, "Transfer-Encoding")).find("chunked") != std::string::npos) {
            replyBody = Dechunk(replyBody);
        } else if (const std::string promised = HeaderValue(replyHead, "Content-Length");
                   !promised.empty() && replyBody.size() < std::stoul(promised)) {
            // The upstream went half way through its answer (killed, say): so does the proxy.
            throw std::runtime_error("the upstream's answer was cut short");
        }
        // Links in textual answers are turned to the proxy, so that following them also passes
        // through the rules; other bodies, such as images, keep their bytes.
        const std::string type = Lower(HeaderValue(replyHead, "Content-Type"));
        if (type.find("json") != std::string::npos || type.find("text") != std::string::npos) {
            replyBody = RewriteAddress(std::move(replyBody), upstreamPort, port);
        }

        // A cut or a stall always holds some of the body back, however short it is.
        const std::size_t sent = fault.kind == Fault::Kind::Pass ? replyBody.size()
                                                                 : std::min(fault.bodyBytes, replyBody.size() / 2);
        const bool shortFile = fault.kind == Fault::Kind::CutBody && fault.cut == Fault::Cut::ShortFile;
        // A short file announces only what is sent, so the client sees a complete but smaller
        // answer. With bodyBytes 100 and a 10-byte body, 5 bytes go out, announced as 5; other
        // faults announce all 10.
        const std::string clientHead = RewriteHead(replyHead, shortFile ? sent : replyBody.size());
        co_await asio::async_write(*client, std::array<asio::const_buffer, 2>{asio::buffer(clientHead), asio::buffer(replyBody.data(), sent)},
                                   asio::use_awaitable);
        if (fault.kind == Fault::Kind::CutBody) {
            if (fault.cut == Fault::Cut::Reset) {
                Reset(*client);
            } else {
                Close(*client);
            }
            co_return;
        }
        if (fault.kind == Fault::Kind::Stall) {
            bool wait = false;
            {
                std::lock_guard lock(mutex);
                ++stalls;
                // Read under the lock that Release takes to set the flag. Release cancels on this
                // thread afterwards, so a stall either sees the flag or has its timer in the set
                // by then.
                wait = !released;
                changed.notify_all();
            }
            if (wait) {
                // This timer never expires in practice; only cancelling it wakes the coroutine,
                // and the redirected error lets it go on to send the rest.
                auto timer = std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
                stalled.insert(timer);
                std::error_code cancelled;
                co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
                stalled.erase(timer);
            }
            co_await asio::async_write(*client, asio::buffer(replyBody.data() + sent, replyBody.size() - sent),
                                       asio::use_awaitable);
        }
        Close(*client);
    }
};

FaultProxy::FaultProxy(int upstreamPort) : impl_(std::make_unique<Impl>()) {
    impl_->upstream = upstreamPort;
    // Listening before the thread starts means the port is known when the constructor returns, and
    // a failure to bind throws with no thread to join.
    impl_->Listen();
    impl_->thread = std::thread([this] {
        // Keeps run() from returning when nothing is pending, as after listening stops; work
        // posted later would otherwise never run and OnThread would hang.
        auto work = asio::make_work_guard(impl_->io);
        impl_->io.run();
    });
}

FaultProxy::~FaultProxy() {
    impl_->OnThread([this] {
        std::error_code ignored;
        impl_->acceptor.close(ignored);
        // Cancelling or closing only queues the waiting handlers, so no coroutine erases from
        // these sets while they are walked.
        for (const auto& timer : impl_->stalled) timer->cancel();
        for (const auto& socket : impl_->open) socket->close(ignored);
    });
    impl_->io.stop();
    impl_->thread.join();
}

int FaultProxy::Port() const { return impl_->port; }

std::string FaultProxy::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FaultProxy::SetUpstream(int port) { impl_->upstream = port; }

void FaultProxy::Add(FaultRule rule) {
    std::lock_guard lock(impl_->mutex);
    // Makes new stalls hold again after an earlier Release. The `stalls` count isn't reset: it
    // runs over the proxy's whole life.
    if (rule.fault.kind == Fault::Kind::Stall) impl_->released = false;
    impl_->rules.push_back(std::move(rule));
}

void FaultProxy::ClearRules() {
    std::lock_guard lock(impl_->mutex);
    impl_->rules.clear();
}

void FaultProxy::SetListening(bool listening) {
    impl_->OnThread([this, listening] {
        // Already in the wanted state: opening an open acceptor would throw. Connections already
        // accepted carry on when listening stops.
        if (listening == impl_->acceptor.is_open()) return;
        if (listening) {
            impl_->Listen();
        } else {
            impl_->acceptor.close();
        }
    });
}

void FaultProxy::Release() {
    {
        // The flag is set before the timers are cancelled, and the lock is given up before waiting
        // on the proxy's thread. Later stalls also pass straight through until another stall rule
        // is added.
        std::lock_guard lock(impl_->mutex);
        impl_->released = true;
    }
    impl_->OnThread([this] {
        for (const auto& timer : impl_->stalled) timer->cancel();
    });
}

std::vector<FaultProxy::Seen> FaultProxy::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

int FaultProxy::Count(const std::string& prefix) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(std::count_if(impl_->seen.begin(), impl_->seen.end(),
                                          [&](const Seen& s) { return s.target.starts_with(prefix); }));
}

bool FaultProxy::WaitForStalls(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Counts stalls that were reached, whether or not they had to wait, and returns false if the
    // timeout passes first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->stalls >= count; });
}

bool FaultProxy::WaitForRequests(const std::string& prefix, int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return std::count_if(impl_->seen.begin(), impl_->seen.end(),
                             [&](const Seen& s) { return s.target.starts_with(prefix); }) >= count;
    });
}

}  // namespace support
