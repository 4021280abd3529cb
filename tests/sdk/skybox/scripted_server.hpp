#pragma once
// A small HTTP server for wire tests: it records every request it receives (method, target,
// headers, body, arrival time) and answers each with what the test's script returns.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // decoded path
    std::string body;
    httplib::Headers headers;
    std::chrono::steady_clock::time_point time;

    std::string Header(const std::string& name) const {
        auto found = headers.find(name);  // httplib compares names without case
        return found == headers.end() ? std::string() : found->second;
    }
    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

struct ScriptedReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
};

class ScriptedServer {
    static constexpr const char* kOriginalType = "X-Scripted-Original-Content-Type";

public:
    using Script = std::function<ScriptedReply(const ReceivedRequest&)>;

    ScriptedServer() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.set_keep_alive_timeout(1);
        // Routes (not the pre-routing hook) so that bodies have been read.
        auto handler = [this](const httplib::Request& request, httplib::Response& response,
                              const std::string& body) {
            ReceivedRequest received{request.method, request.target, request.path, body,
                                     request.headers, std::chrono::steady_clock::now()};
            if (auto original = received.headers.find(kOriginalType); original != received.headers.end()) {
                auto type = received.headers.find("Content-Type");
                if (type != received.headers.end()) type->second = original->second;
                received.headers.erase(original);
            }
            Script script;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(received);
                script = script_;
            }
            ScriptedReply reply = script ? script(received) : ScriptedReply{404, "{}"};
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        };
        auto simple = [handler](const httplib::Request& request, httplib::Response& response) {
            handler(request, response, request.body);
        };
        // The raw bytes, multipart bodies included (httplib would parse those into parts).
        auto raw = [handler](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
            std::string body;
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            handler(request, response, body);
        };
        // httplib parses multipart bodies itself and has no raw form of them: relabel such a
        // request before routing (the object is httplib's own, non-const) and put the type back
        // in the record.
        server_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
            auto& writable = const_cast<httplib::Request&>(request);
            auto type = writable.headers.find("Content-Type");
            if (type != writable.headers.end() && type->second.rfind("multipart/", 0) == 0) {
                writable.headers.emplace(kOriginalType, type->second);
                type->second = "application/octet-stream";
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Get(".*", simple);
        server_.Delete(".*", simple);
        server_.Post(".*", raw);
        server_.Put(".*", raw);
    }
    ~ScriptedServer() { Stop(); }

    void Start(Script script) {
        {
            std::lock_guard lock(mutex_);
            script_ = std::move(script);
        }
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    // Replaces the script and forgets what was received (for tables of cases on one server).
    void Reset(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
        requests_.clear();
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<ReceivedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // "METHOD target" of every request, in arrival order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& request : Requests()) lines.push_back(request.method + " " + request.target);
        return lines;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    Script script_;
};
