#pragma once
// A fresh main loop per test (as tests/engine/async does) plus the helpers web-request tests
// share: run a request to its end, and a cpp-httplib server on a free loopback port.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/net/web_request.hpp"

// An HTTP server in the test process on 127.0.0.1; routes are added before Start().
class TestServer {
public:
    TestServer() {
        // Enough threads for the concurrent cases; short keep-alive so that stopping is quick.
        server.new_task_queue = [] { return new httplib::ThreadPool(24); };
        server.set_keep_alive_timeout(1);
        // Headers and body go out as two writes; without this, Nagle holds the body for the
        // client's delayed ACK (40 ms a request).
        server.set_tcp_nodelay(true);
    }
    ~TestServer() { Stop(); }

    void Start() {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(server.is_running());
    }
    void Stop() {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    // Streams 1 KiB every 10 ms, 500 KiB in all (about 5 s), or until the client goes away.
    void AddSlowStream(const std::string& path) {
        server.Get(path, [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink& sink) {
                                                 static const std::string piece(1024, 's');
                                                 if (offset >= 500 * piece.size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
};

class NetTest : public ::testing::Test {
protected:
    void SetUp() override { engine::MainThread::Initialize(io.emplace()); }
    // The loop goes before the test's servers: its connections close, so that the servers do not
    // wait out their keep-alive time when they stop.
    void TearDown() override {
        io->poll();
        engine::MainThread::Shutdown();
        io.reset();
    }

    // Sends `request` and runs the loop until it is done; fails the test on a time-out.
    void Run(engine::WebRequest& request) {
        auto task = request.SendWebRequest();
        ASSERT_TRUE(engine::MainThread::RunUntil([&] { return task.IsCompleted(); },
                                                 std::chrono::seconds(20)))
            << "request to " << request.Url() << " did not finish";
        task.Result();
        ASSERT_TRUE(request.IsDone());
    }

    std::optional<asio::io_context> io;
};
