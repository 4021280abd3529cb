#pragma once
// An HTTP server in the test process on 127.0.0.1 on a free port. It records every request it
// receives (method, target, query, headers, raw body bytes, arrival time) and answers each with
// what the test's script returns. Tests may add routes of their own to `server` before Start();
// those come before the script, which takes every request no route took.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // decoded path
    std::map<std::string, std::string> query;  // decoded query fields
    std::string body;    // raw bytes, multipart bodies included
    httplib::Headers headers;  // names compared without letter case
    std::chrono::steady_clock::time_point time;

    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

struct ScriptedReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    httplib::Headers headers{};
};

class ScriptedServer {
public:
    using Script = std::function<ScriptedReply(const ReceivedRequest&)>;

    struct Options {
        // Off: one request per connection, so stopping never waits on an idle connection and
        // every request opens a connection of its own.
        bool keepAlive = true;
        int threads = 24;  // enough for the concurrent cases
    };

    ScriptedServer() : ScriptedServer(Options{}) {}
    explicit ScriptedServer(Options options);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Binds, adds the script's routes after the test's own and serves. Without a script every
    // request the test's routes do not take gets 404.
    void Start(Script script = {});
    void Stop();
    // Replaces the script and forgets what was received (for tables of cases on one server).
    void Reset(Script script);

    // Streams 1 KiB every 10 ms, 500 KiB in all (about 5 s), or until the client goes away.
    void AddSlowStream(const std::string& path);

    // Puts a request on record: for the test's own routes (the script's are recorded already).
    void Record(const httplib::Request& request, std::string body);
    std::vector<ReceivedRequest> Requests() const;
    // "METHOD target" of every request, in arrival order.
    std::vector<std::string> Lines() const;
    // True once `count` requests have arrived (waits up to `timeout`).
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A script or route that holds its reply waits here until Release() (or `timeout`).
    void WaitForRelease(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Release();

    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    httplib::Server server;

private:
    void Answer(const httplib::Request& request, httplib::Response& response, std::string body);
    void Keep(ReceivedRequest received);

    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::condition_variable release_;
    bool released_ = false;
    std::vector<ReceivedRequest> requests_;
    Script script_;
};

}  // namespace support
