// CPU cube-map conversion, sphere generation and depth baking, each with its anchor: a plain
// memcpy of as many bytes as the kernel produces (one thread, into memory already touched).
// Arguments are thread counts: 1 and every CPU the process may run on (2 under taskset -c 0,1).

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/async/usable_cpus.hpp"
#include "bench/generation/bench_panorama.hpp"
#include "engine/async/worker_pool.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace {
using namespace vellacor;

int AllThreads() { return int(engine::UsableCpus()); }

void ThreadArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (AllThreads() > 1) b->Arg(AllThreads());
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Bytes of a mesh with positions, uv, normals, tangents and 32-bit indices.
std::size_t MeshBytes(std::size_t vertices) { return vertices * (12 + 8 + 12 + 16 + 4); }

const engine::Ref<engine::Texture2D>& Panorama() {
    static auto texture = engine::Texture2D::FromPixels(bench::kPanoramaWidth, bench::kPanoramaHeight,
                                                        engine::TextureFormat::RGBA32, bench::MakeBenchPanorama());
    return texture;
}

// The same pixels as RGB24, as a JPEG panorama decodes.
const engine::Ref<engine::Texture2D>& PanoramaRgb() {
    static auto texture = engine::Texture2D::FromPixels(bench::kPanoramaWidth, bench::kPanoramaHeight,
                                                        engine::TextureFormat::RGB24,
                                                        bench::WithoutAlpha(bench::MakeBenchPanorama()));
    return texture;
}

// Each call allocates its new cube map (its first-touch page faults are part of the time); the
// tables of the face and panorama size are built by a first call outside the timing.
void ConvertFaces(benchmark::State& state, const engine::Ref<engine::Texture2D>& panorama) {
    engine::WorkerPool::SetThreadCount(unsigned(state.range(0)));
    engine::Object::DestroyImmediate(PanoramicToCubemap::Convert(panorama, bench::kFaceSize));  // tables
    for (auto _ : state) {
        auto cube = PanoramicToCubemap::Convert(panorama, bench::kFaceSize);
        benchmark::DoNotOptimize(cube->FacePixels(0).data());
        engine::Object::DestroyImmediate(cube);
    }
    state.SetItemsProcessed(state.iterations() * 6 * bench::kFaceSize * bench::kFaceSize);
}

void BM_ConvertCpu(benchmark::State& state) { ConvertFaces(state, Panorama()); }
BENCHMARK(BM_ConvertCpu)->Apply(ThreadArgs);

void BM_ConvertCpuRgb(benchmark::State& state) { ConvertFaces(state, PanoramaRgb()); }
BENCHMARK(BM_ConvertCpuRgb)->Apply(ThreadArgs);

void BM_GenerateMeshEpic(benchmark::State& state) {
    engine::WorkerPool::SetThreadCount(unsigned(state.range(0)));
    int s = SubdivisionsFor(MeshDensity::Epic);
    for (auto _ : state) {
        auto mesh = TetrahedronMesh::GenerateMesh(s);
        benchmark::DoNotOptimize(mesh->Vertices().data());
        engine::Object::DestroyImmediate(mesh);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(MeshBytes(7'096'332)));
}
BENCHMARK(BM_GenerateMeshEpic)->Apply(ThreadArgs);

void BM_BakeEpic(benchmark::State& state) {
    engine::WorkerPool::SetThreadCount(unsigned(state.range(0)));
    static auto sphere = TetrahedronMesh::GenerateMesh(SubdivisionsFor(MeshDensity::Epic));
    static auto depth = [] {
        std::vector<std::uint8_t> pixels(std::size_t(2048) * 1024 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 2654435761u >> 24);
        return engine::Texture2D::FromPixels(2048, 1024, engine::TextureFormat::RGBA32, std::move(pixels));
    }();
    for (auto _ : state) {
        auto baked = BakeDepth::Bake(sphere, depth, 5.0f);
        benchmark::DoNotOptimize(baked->Vertices().data());
        engine::Object::DestroyImmediate(baked);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(MeshBytes(sphere->VertexCount())));
}
BENCHMARK(BM_BakeEpic)->Apply(ThreadArgs);

// The anchor: one memcpy of the mesh's bytes between two buffers that are already mapped.
void BM_MemcpyMeshBytes(benchmark::State& state) {
    std::size_t bytes = MeshBytes(7'096'332);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_MemcpyMeshBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copy into fresh memory, as the kernels write into new meshes and textures.
void BM_MemcpyMeshBytesFresh(benchmark::State& state) {
    std::size_t bytes = MeshBytes(7'096'332);
    std::vector<char> from(bytes, 1);
    for (auto _ : state) {
        std::unique_ptr<char[]> to(new char[bytes]);
        std::memcpy(to.get(), from.data(), bytes);
        benchmark::DoNotOptimize(to.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_MemcpyMeshBytesFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
