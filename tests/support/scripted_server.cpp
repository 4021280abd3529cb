#include "tests/support/scripted_server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace support {
namespace {

// Carries the true Content-Type of a relabelled multipart request from the pre-routing handler to
// Received, which removes it again.
constexpr const char* kOriginalType = "X-Scripted-Original-Content-Type";

ReceivedRequest Received(const httplib::Request& request, std::string body) {
    ReceivedRequest received{request.method, request.target, request.path, {}, std::move(body),
                             request.headers, std::chrono::steady_clock::now()};
    // The map holds one value per name, so "a=1&a=2" leaves a single entry for a.
    for (const auto& [name, value] : request.params) received.query[name] = value;
    if (auto original = received.headers.find(kOriginalType); original != received.headers.end()) {
        auto type = received.headers.find("Content-Type");
        if (type != received.headers.end()) type->second = original->second;
        received.headers.erase(original);
    }
    return received;
}

}  // namespace

ScriptedServer::ScriptedServer(Options options) {
    const int threads = options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    if (options.keepAlive) {
        server.set_keep_alive_timeout(1);  // short, so that stopping is quick
    } else {
        server.set_keep_alive_max_count(1);
    }
    // The library closes a connection whose first request is not there within the keep-alive
    // time-out, without a reply; a loaded machine can take that long between a client's connect
    // and its send. The kernel hands a connection over only once its first bytes are in
    // (TCP_DEFER_ACCEPT). Only SO_REUSEADDR besides: the library's SO_REUSEPORT would let another
    // server share the port.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        int deferSeconds = 60;
        setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    });
    // Headers and body go out as two writes; without this, Nagle holds the body for the client's
    // delayed ACK (40 ms a request).
    server.set_tcp_nodelay(true);
    // httplib parses multipart bodies itself and then no longer hands out the raw bytes: relabel
    // such a request before routing (the object is httplib's own, non-const) and put the type
    // back in the record.
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        auto& writable = const_cast<httplib::Request&>(request);
        auto type = writable.headers.find("Content-Type");
        if (type != writable.headers.end() && type->second.rfind("multipart/", 0) == 0) {
            writable.headers.emplace(kOriginalType, type->second);
            type->second = "application/octet-stream";
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

ScriptedServer::~ScriptedServer() { Stop(); }

void ScriptedServer::Start(Script script) {
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    auto simple = [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response, request.body);
    };
    // Routes (not the pre-routing hook) so that bodies have been read, raw.
    auto raw = [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) {
        std::string body;
        reader([&](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        Answer(request, response, std::move(body));
    };
    server.Get(".*", simple);
    server.Delete(".*", simple);
    server.Post(".*", raw);
    server.Put(".*", raw);
    port_ = server.bind_to_any_port("127.0.0.1");
    // A failed ASSERT returns from Start only; the calling test runs on unless it checks for the
    // failure.
    ASSERT_GT(port_, 0) << "no free loopback port";
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // Up to 2500 waits of 2 ms, about 5 s, for the listening thread to come up.
    for (int i = 0; i < 2500 && !server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(server.is_running());
}

void ScriptedServer::Stop() {
    // Handlers parked in WaitForRelease must go first, or the join below would wait for their
    // timeouts.
    Release();
    if (thread_.joinable()) {
        server.stop();
        thread_.join();
    }
}

// The server keeps its port and routes, and a release already given stays in force.
void ScriptedServer::Reset(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
    requests_.clear();
}

void ScriptedServer::AddSlowStream(const std::string& path) {
    server.Get(path, [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            static const std::string piece(1024, 's');
            // The offset counts bytes sent so far: 500 pieces of 1024 bytes end the stream at
            // 512000.
            if (offset >= 500 * piece.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A failed write returns false, which ends the stream when the client has gone.
            return sink.write(piece.data(), piece.size());
        });
    });
}

void ScriptedServer::Record(const httplib::Request& request, std::string body) {
    Keep(Received(request, std::move(body)));
}

void ScriptedServer::Keep(ReceivedRequest received) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(received));
    }
    arrived_.notify_all();
}

void ScriptedServer::Answer(const httplib::Request& request, httplib::Response& response, std::string body) {
    ReceivedRequest received = Received(request, std::move(body));
    Keep(received);
    Script script;
    {
        std::lock_guard lock(mutex_);
        // The script runs on a copy outside the lock, so it may call Requests, WaitForRelease or
        // Reset without deadlock. Requests on several connections can run it at once, so state it
        // captures by reference needs its own locking.
        script = script_;
    }
    ScriptedReply reply = script ? script(received) : ScriptedReply{404, "{}"};
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.contentType);
}

std::vector<ReceivedRequest> ScriptedServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> ScriptedServer::Lines() const {
    std::vector<std::string> lines;
    // A request for /a with a query gives a line such as "GET /a?x=1".
    for (const auto& request : Requests()) lines.push_back(request.method + " " + request.target);
    return lines;
}

bool ScriptedServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts records since the last Reset, including those already there before the call.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void ScriptedServer::WaitForRelease(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    release_.wait_for(lock, timeout, [&] { return released_; });
}

void ScriptedServer::Release() {
    {
        std::lock_guard lock(mutex_);
        // The flag is never cleared, so later calls to WaitForRelease return at once.
        released_ = true;
    }
    release_.notify_all();
}

}  // namespace support
