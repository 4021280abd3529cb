/*
 * Gives each test its own folder as the engine's temporary cache path, so that a file downloaded
 * in one test cannot answer a request in the next.
 */
#pragma once
// The shared main loop per test with a fresh download cache folder, and Await on that loop.

#include <filesystem>
#include <optional>

#include "engine/core/application.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/scripted_server.hpp"
#include "tests/support/temp_folder.hpp"

using support::ReceivedRequest;
using support::ScriptedReply;
using support::ScriptedServer;

class SkyboxTest : public support::MainLoopTest {
protected:
    void SetUp() override {
        support::MainLoopTest::SetUp();
        temp.emplace("skybox-test");
        cacheDir = temp->Path();
        engine::Application::SetTemporaryCachePath(cacheDir);
    }
    void TearDown() override {
        // The base goes first, while the folder is still there for whatever it winds down; the
        // path is cleared before the folder is released.
        support::MainLoopTest::TearDown();
        engine::Application::SetTemporaryCachePath({});
        temp.reset();
    }

    using support::MainLoopTest::RunUntil;
    template <class T>
    static T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = support::kAwaitTimeout) {
        return support::Await(task, timeout);
    }

    std::filesystem::path cacheDir;

private:
    std::optional<support::TempFolder> temp;
};
