/*
 * Runs a real HTTP server on its own thread, on a loopback port the system picks, so a test can
 * send requests and then inspect what arrived. Handlers run on the server's threads: they store
 * the request through Record first and then build the scripted answer. One mutex guards the
 * request list, the files, the hit counts and the release flag. One condition variable wakes a
 * test that waits for requests, the other wakes handlers that wait to be let go. Release is
 * one-way: the flag is not cleared again, so later held routes answer without waiting.
 */
#pragma once
// A small HTTP server on loopback for the transport tests. It records exactly what it receives
// (method, path, query, headers, body bytes) and answers from a fixed script:
//   /echo...           200 {"ok":true} with rate-limit headers
//   /status/N          status N with the body "status body N"
//   /hold              waits until Release() (or 10 s), then 200 "late"
//   /files/NAME        the bytes put with PutFile(NAME), counted per name; 404 when absent
//   /partial/NAME      half of NAME's bytes, then waits until Release() before the rest
// Connections are not kept alive, so stopping never waits on an idle connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vellacor::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    // Holds one value per name; when a parameter is repeated, Record keeps the last one it meets.
    std::map<std::string, std::string> query;
    httplib::Headers headers;  // names compared without letter case
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // An absent header and an empty one both give an empty string; HasHeader tells them apart.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class ScriptedServer {
public:
    ScriptedServer() {
        server_.set_keep_alive_max_count(1);
        // cpp-httplib parses multipart bodies itself and then no longer hands out the raw bytes;
        // the server is told the body is opaque and the real content type is put back on record.
        server_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
            // The handler gets a const request, but the change must be made in place: the body is
            // read after this step, according to the header found then.
            auto& headers = const_cast<httplib::Request&>(request).headers;
            auto it = headers.find("Content-Type");
            if (it != headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
                // The original value is saved before the next line overwrites it; Record later
                // moves it back.
                headers.emplace(kRecordedContentType, it->second);
                it->second = "application/octet-stream";
            }
            // Unhandled lets the request go on to the routes below.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Get(R"(/echo.*)", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, {});
            Echo(response);
        });
        server_.Delete(R"(/echo.*)", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, {});
            Echo(response);
        });
        server_.Post(R"(/echo.*)", [this](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader& reader) {
            std::string body;
            // The body arrives in pieces, and returning true asks for the next one. Recording
            // waits for the last piece, so a counted POST has its whole body.
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            Record(request, body);
            Echo(response);
        });
        server_.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, {});
            // The pattern lets only digits through: /status/503 gives status 503 and the body
            // "status body 503".
            response.status = std::stoi(request.matches[1]);
            response.set_content("status body " + std::string(request.matches[1]), "text/plain");
        });
        server_.Get("/hold", [this](const httplib::Request& request, httplib::Response& response) {
            // Recorded before the wait, so a test can use WaitForRequests to learn that the
            // request is being held and only then call Release.
            Record(request, {});
            WaitForRelease();
            response.set_content("late", "text/plain");
        });
        server_.Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, {});
            // Taken after Record has returned, because Record locks the same non-recursive mutex.
            std::lock_guard lock(mutex_);
            const std::string name = request.matches[1];
            // Counted before the lookup, so requests answered with 404 count as hits too.
            ++hits_[name];
            auto it = files_.find(name);
            if (it == files_.end()) {
                response.status = 404;
                response.set_content("no such file", "text/plain");
                return;
            }
            response.set_content(it->second, "application/octet-stream");
        });
        server_.Get(R"(/partial/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, {});
            // The provider below runs after this handler has returned, so it captures its own
            // copy; a later PutFile cannot change a reply under way.
            std::string bytes;
            {
                std::lock_guard lock(mutex_);
                bytes = files_[request.matches[1]];
            }
            response.set_content_provider(
                bytes.size(), "application/octet-stream",
                [this, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // With 10 bytes, the first call has offset 0 and sends 5; the next has offset
                    // 5, waits, and sends the other 5.
                    if (offset == 0) {
                        sink.write(bytes.data(), bytes.size() / 2);
                        return true;
                    }
                    WaitForRelease();
                    sink.write(bytes.data() + offset, bytes.size() - offset);
                    return true;
                });
        });
        // Binding comes before the thread starts, so the port is known by the time Url can be
        // called. The loop after the thread start holds the constructor until the server runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        // Held handlers must be let go first, or shutdown would wait for their timeout. The thread
        // must be joined before its member is destroyed, since destroying a joinable std::thread
        // ends the program.
        Release();
        server_.stop();
        thread_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void PutFile(const std::string& name, std::string bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = std::move(bytes);
    }
    int Hits(const std::string& name) const {
        std::lock_guard lock(mutex_);
        auto it = hits_.find(name);
        return it == hits_.end() ? 0 : it->second;
    }
    // Returns a copy, so a test can read it while handlers go on adding requests.
    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // True once `count` requests have arrived (waits up to 10 s).
    bool WaitForRequests(std::size_t count) const {
        // The count covers everything since construction, not since the last call; if enough have
        // arrived already, this returns at once.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
    }
    // Lets held replies finish.
    void Release() {
        {
            // Set under the mutex, so a handler between its check of the flag and its sleep cannot
            // miss the wake-up.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
    }

private:
    void Record(const httplib::Request& request, std::string body) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        for (const auto& [name, value] : request.params) recorded.query[name] = value;
        recorded.headers = request.headers;
        if (auto it = recorded.headers.find(kRecordedContentType); it != recorded.headers.end()) {
            // Copied out because erasing the entry destroys the string.
            const std::string original = it->second;
            recorded.headers.erase(it);
            recorded.headers.find("Content-Type")->second = original;
        }
        recorded.body = body.empty() ? request.body : std::move(body);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(recorded));
        }
        arrived_.notify_all();
    }
    static void Echo(httplib::Response& response) {
        response.set_header("X-RateLimit-Limit", "100");
        response.set_header("X-RateLimit-Remaining", "99");
        response.set_content("{\"ok\":true}", "application/json");
    }
    void WaitForRelease() {
        std::unique_lock lock(mutex_);
        // The outcome is ignored: after 10 s the handler answers anyway, so a forgotten Release
        // slows a test but does not hang it.
        release_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }

    static constexpr const char* kRecordedContentType = "X-Scripted-Original-Content-Type";

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    // Mutable, like the mutex, because the const WaitForRequests waits on it.
    mutable std::condition_variable arrived_;
    std::condition_variable release_;
    bool released_ = false;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
};

}  // namespace vellacor::testing
