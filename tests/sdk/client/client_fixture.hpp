#pragma once
// The fixture of the service client's tests: the shared main loop, a fresh temporary cache
// folder, and no cached default authentication or settings left over from another test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/application.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace vellacor::testing {

class ClientTest : public support::MainLoopTest {
protected:
    void SetUp() override {
        support::MainLoopTest::SetUp();
        engine::Application::SetTemporaryCachePath(temp.Path() / "cache");
        engine::Application::SetAssetsPath(temp.Path() / "no-assets");
        VellacorAuthentication::cachedDefault.reset();
        VellacorClientSettings::cachedDefault.reset();
    }
    void TearDown() override {
        support::MainLoopTest::TearDown();
        engine::Application::SetTemporaryCachePath({});
        engine::Application::SetAssetsPath({});
        VellacorAuthentication::cachedDefault.reset();
        VellacorClientSettings::cachedDefault.reset();
    }

    template <class T>
    static T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return support::Await(task, timeout);
    }

    support::TempFolder temp{"client"};
};

using support::ScopedEnvironment;
using support::ScopedWorkingDirectory;

}  // namespace vellacor::testing
