/*
 * Adds up frame times and clears on reaching the interval; any overshoot is dropped, not carried
 * over.
 */
#include "game/shell/console_clear.hpp"

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"

namespace game {

void ConsoleClear::Update() {
    timeSinceLastClear += engine::Time::DeltaTime();
    if (timeSinceLastClear >= clearInterval) {
        engine::Log::ClearDeveloperConsole();
        timeSinceLastClear = 0.0f;
    }
}

}  // namespace game
