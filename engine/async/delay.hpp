#pragma once
// Timed waits on the main context. Delay fails with TaskCanceledError when `token` is cancelled
// before the time is up (or already was); otherwise it completes on the main thread.

#include <chrono>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"

namespace engine {

Task<void> Delay(std::chrono::milliseconds duration, CancellationToken token = {});
inline Task<void> Delay(int milliseconds, CancellationToken token = {}) {
    return Delay(std::chrono::milliseconds(milliseconds), std::move(token));
}

}  // namespace engine
