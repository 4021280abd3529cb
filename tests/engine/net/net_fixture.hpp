#pragma once
// Web-request tests run on the shared main-loop fixture with the shared scripted server; this
// adds the one helper they all use: run a request to its end.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

#include "engine/async/main_thread.hpp"
#include "engine/net/web_request.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/raw_server.hpp"
#include "tests/support/scripted_server.hpp"

using support::FreeLoopbackPort;
using support::RawServer;
using TestServer = support::ScriptedServer;

class NetTest : public support::MainLoopTest {
protected:
    // Sends `request` and runs the loop until it is done; fails the test on a time-out.
    void Run(engine::WebRequest& request) {
        auto task = request.SendWebRequest();
        ASSERT_TRUE(engine::MainThread::RunUntil([&] { return task.IsCompleted(); },
                                                 std::chrono::seconds(20)))
            << "request to " << request.Url() << " did not finish";
        task.Result();
        ASSERT_TRUE(request.IsDone());
    }
};
