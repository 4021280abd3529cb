// One 0.02 s step of the driving world: BM_WorldFixedStep runs what the frame loop runs per
// fixed step (every component's FixedUpdate, then the physics step) with all three cars driving
// (engine on, gas held, alternating steering) and the walker moving, so the wheels, the
// vehicles and the character's sweeps all work; BM_PhysicsStepOnly is the physics step alone on
// the same world, the peer that says how much of the step is ours. Goal: under 1 ms per step.

#include <benchmark/benchmark.h>

#include "engine/core/object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/fixed_joystick.hpp"
#include "game/world/world_scene.hpp"

namespace {

class DrivenWorld {
public:
    DrivenWorld() {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Physics::Reset();
        game::WorldSettings settings;
        settings.withSounds = false;
        world_ = game::BuildWorld(settings);
        engine::Time::BeginFrame(engine::Time::FixedDeltaTime());
        engine::PlayerLoop::RunStart();
        for (auto& car : world_.cars) {
            car.controller->SetActiveCar(true);
            car.controller->carMove = true;
            car.controller->ShiftToDrive();
            car.controller->OnGasPressed(true);
        }
        world_.controls.joystick->SetInput({0.3f, 1.0f});
        for (int i = 0; i < 100; ++i) Step(true);  // settled and rolling
    }
    ~DrivenWorld() {
        engine::SceneManager::Reset();
        engine::Physics::Reset();
    }

    void Step(bool components) {
        ++steps_;
        for (auto& car : world_.cars) car.controller->steeringAngle = (steps_ / 50) % 2 ? 15.0f : -15.0f;
        engine::Time::BeginFrame(engine::Time::FixedDeltaTime());
        engine::Time::BeginFixedStep(0);
        if (components) engine::PlayerLoop::RunFixedUpdate();
        engine::Physics::SimulateFixedStep();
        engine::Time::EndFixedSteps();
        // The walker moves in Update; its sweeps are part of a world step's cost.
        if (components) engine::PlayerLoop::RunUpdate();
    }

private:
    game::World world_;
    long steps_ = 0;
};

void BM_WorldFixedStep(benchmark::State& state) {
    DrivenWorld world;
    for (auto _ : state) world.Step(true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldFixedStep)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepOnly(benchmark::State& state) {
    DrivenWorld world;
    for (auto _ : state) world.Step(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
