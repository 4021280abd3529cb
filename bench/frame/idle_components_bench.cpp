// What the frame loop costs with nothing to do: 5,000 idle components (no moment of their own)
// on 500 objects ten deep, one headless frame each iteration (no render hook), beside the same
// loop over an empty scene as the peer in the same run. The component passes are the difference.
//
//   bench_idle_components --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "engine/app/frame_loop.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"

namespace {

class Idle : public engine::Component {};

void BuildIdle(int objects, int componentsEach) {
    engine::Ref<engine::GameObject> parent;
    for (int k = 0; k < objects; ++k) {
        // Chains ten deep, so that a walk of the tree has parents to climb.
        auto object = engine::GameObject::Create("Idle " + std::to_string(k), k % 10 != 0 ? parent.Get() : nullptr);
        for (int c = 0; c < componentsEach; ++c) object->AddComponent<Idle>();
        parent = object;
    }
}

void Frame(benchmark::State& state, int objects) {
    engine::SceneManager::Reset();
    {
        engine::FrameLoop loop;
        BuildIdle(objects, 10);
        loop.Step(2);  // every component started
        for (auto _ : state) loop.RunFrame(1.0 / 60.0);
        state.counters["components"] = double(objects * 10);
    }
    engine::SceneManager::Reset();
}

void BM_IdleComponents5000(benchmark::State& state) { Frame(state, 500); }
void BM_EmptyScene(benchmark::State& state) { Frame(state, 0); }

BENCHMARK(BM_IdleComponents5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
