#pragma once
// The shared scripted server with the routes of the transport tests. It records exactly what it
// receives and answers:
//   /echo...           200 {"ok":true} with rate-limit headers (GET, POST, DELETE)
//   /status/N          status N with the body "status body N"
//   /hold              waits until Release() (or 10 s), then 200 "late"
//   /files/NAME        the bytes put with PutFile(NAME), counted per name; 404 when absent
//   /partial/NAME      half of NAME's bytes, then waits until Release() before the rest
// Connections are not kept alive, so stopping never waits on an idle connection.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scripted_server.hpp"

namespace vellacor::testing {

using RecordedRequest = support::ReceivedRequest;

class ClientServer {
public:
    ClientServer() : server_(support::ScriptedServer::Options{.keepAlive = false}) {
        server_.server.Get(R"(/partial/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            server_.Record(request, request.body);
            std::string bytes;
            {
                std::lock_guard lock(mutex_);
                bytes = files_[request.matches[1]];
            }
            response.set_content_provider(
                bytes.size(), "application/octet-stream",
                [this, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        sink.write(bytes.data(), bytes.size() / 2);
                        return true;
                    }
                    server_.WaitForRelease();
                    sink.write(bytes.data() + offset, bytes.size() - offset);
                    return true;
                });
        });
        server_.Start([this](const support::ReceivedRequest& request) { return Answer(request); });
    }

    std::string Url(const std::string& path) const { return server_.Url(path); }

    void PutFile(const std::string& name, std::string bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = std::move(bytes);
    }
    int Hits(const std::string& name) const {
        std::lock_guard lock(mutex_);
        auto it = hits_.find(name);
        return it == hits_.end() ? 0 : it->second;
    }
    std::vector<RecordedRequest> Requests() const { return server_.Requests(); }
    // True once `count` requests have arrived (waits up to 10 s).
    bool WaitForRequests(std::size_t count) const { return server_.WaitForRequests(count); }
    // Lets held replies finish.
    void Release() { server_.Release(); }

private:
    support::ScriptedReply Answer(const support::ReceivedRequest& request) {
        const std::string& path = request.path;
        const bool get = request.method == "GET";
        auto after = [&](std::string_view prefix) {
            return path.starts_with(prefix) ? std::optional<std::string>(path.substr(prefix.size())) : std::nullopt;
        };
        if ((get || request.method == "POST" || request.method == "DELETE") && path.starts_with("/echo")) {
            return {200, R"({"ok":true})", "application/json",
                    {{"X-RateLimit-Limit", "100"}, {"X-RateLimit-Remaining", "99"}}};
        }
        if (auto code = after("/status/"); get && code && !code->empty() &&
                                           code->find_first_not_of("0123456789") == std::string::npos) {
            return {std::stoi(*code), "status body " + *code, "text/plain"};
        }
        if (get && path == "/hold") {
            server_.WaitForRelease();
            return {200, "late", "text/plain"};
        }
        if (auto file = after("/files/"); get && file && !file->empty()) {
            std::lock_guard lock(mutex_);
            const std::string name = *file;
            ++hits_[name];
            auto it = files_.find(name);
            if (it == files_.end()) return {404, "no such file", "text/plain"};
            return {200, it->second, "application/octet-stream"};
        }
        return {404, "", "text/plain"};
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
    support::ScriptedServer server_;  // last: it stops before the files its routes read go
};

}  // namespace vellacor::testing
