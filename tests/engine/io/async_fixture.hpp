#pragma once
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"

// Records a fresh io_context as the main thread's for each test.
class AsyncTest : public ::testing::Test {
protected:
    void SetUp() override { engine::MainThread::Initialize(io); }
    void TearDown() override {
        io.poll();
        engine::MainThread::Shutdown();
    }
    asio::io_context io;
};
