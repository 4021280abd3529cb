// The world export of an Epic sphere (7,096,332 vertices) against its anchor: the same number of
// bytes written with a plain buffered fwrite of a buffer already in memory. Both write into a
// temporary folder (page cache; fsync included in both). The "extra_MB" counter is the peak
// resident memory the run added above what it started with (VmHWM after resetting it through
// /proc/self/clear_refs): the streaming writer should add a few MB, not a second copy of the
// mesh (~230 MB).
//
//   bench_gltf_export [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/io/image_codec.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "sdk/generation/world_gltf_writer.hpp"

namespace {

using namespace vellacor;

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct World {
    engine::Ref<engine::Mesh> mesh;
    std::vector<std::uint8_t> picture;
    std::filesystem::path folder;

    World() {
        mesh = TetrahedronMesh::GenerateMesh(SubdivisionsFor(MeshDensity::Epic));
        std::vector<std::uint8_t> depth(256 * 128 * 3);
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = std::uint8_t(60 + (i * 13) % 190);
        BakeDepth::BakeInPlace(*mesh, engine::Texture2D::FromPixels(256, 128, engine::TextureFormat::RGB24, std::move(depth)),
                               6.0f);
        std::vector<std::uint8_t> rgb(4096 * 2048 * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 7) ^ (i >> 11));
        picture = engine::EncodeJpeg(rgb.data(), 4096, 2048, 3, 90);
        folder = std::filesystem::temp_directory_path() / ("vellacor-gltf-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~World() { std::filesystem::remove_all(folder); }
};

World& Shared() {
    static World world;
    return world;
}

void BM_ExportEpicGlb(benchmark::State& state) {
    World& world = Shared();
    GltfWorld content{world.mesh.Get(), world.picture, "bench", "bench", "{}"};
    const auto path = world.folder / "epic.glb";
    long extra = 0;
    for (auto _ : state) {
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        WorldGltfWriter::Write(content, path, GltfFormat::Binary);
        extra = std::max(extra, StatusKb("VmHWM:") - before);
    }
    const auto bytes = std::filesystem::file_size(path);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["extra_MB"] = double(extra) / 1024.0;
}
BENCHMARK(BM_ExportEpicGlb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The anchor: as many bytes, from memory, through stdio's buffer, then fsync.
void BM_PlainBufferedWriteSameBytes(benchmark::State& state) {
    World& world = Shared();
    const auto path = world.folder / "epic.glb";
    if (!std::filesystem::exists(path)) {
        GltfWorld content{world.mesh.Get(), world.picture, "bench", "bench", "{}"};
        WorldGltfWriter::Write(content, path, GltfFormat::Binary);
    }
    const std::size_t bytes = std::filesystem::file_size(path);
    std::vector<char> data(bytes, 'x');
    const auto target = world.folder / "plain.bin";
    for (auto _ : state) {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
        for (std::size_t at = 0; at < bytes; at += 1 << 20) std::fwrite(data.data() + at, 1, std::min<std::size_t>(1 << 20, bytes - at), file);
        std::fflush(file);
        ::fsync(::fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_PlainBufferedWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
