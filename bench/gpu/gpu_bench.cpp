// Frames of the sky plus the Medium depth mesh (depth on) at 1280 x 720, and the panorama to
// cube conversion as a compute kernel against the CPU path, on one headless EGL context.
//
//   bench_gpu --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>

#include "bench/generation/bench_panorama.hpp"
#include "engine/app/egl_headless_context.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/gpu/gl_framebuffer.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace {
using engine::Ref;
namespace shaders = engine::builtin_shaders;

// Times rendering a sky with a depth mesh, and converting a panorama into a cube map with a
// compute kernel or on the CPU. The benchmarks share one lazily built set of GPU objects, reached
// through TheGpu, so context creation and kernel setup fall outside every timed loop. main forces
// that setup first, runs the registered benchmarks, then releases the objects in dependency order
// while the context still exists. GPU timings end in glFinish, because GL calls may return before
// their work is done.
struct Gpu {
    std::unique_ptr<engine::EglHeadlessContext> context;
    std::shared_ptr<engine::GlGraphicsDevice> device;
    Ref<engine::Texture2D> panorama;
    Ref<engine::ComputeShader> kernel;
};

// The function-local static is built by the first call and reused afterwards. The context comes
// first because the device and the kernel need GL to work with. If a step throws, the static stays
// unbuilt and the exception reaches the caller, which is why main makes the first call inside its
// try block.
Gpu& TheGpu() {
    static Gpu gpu = [] {
        Gpu made;
        made.context = engine::EglHeadlessContext::Create();
        made.device = engine::GlGraphicsDevice::Install();
        made.panorama = engine::Texture2D::FromPixels(vellacor::bench::kPanoramaWidth, vellacor::bench::kPanoramaHeight,
                                                      engine::TextureFormat::RGBA32, vellacor::bench::MakeBenchPanorama());
        made.kernel = engine::GlKernels::PanoramicToCubemap();
        return made;
    }();
    return gpu;
}

void BM_SkyAndMediumDepthMesh1280x720(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    auto cube = vellacor::PanoramicToCubemap::Convert(gpu.panorama, gpu.kernel, vellacor::bench::kFaceSize);
    auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    engine::RenderSettings::SetSkybox(sky);
    // Depth from the panorama's own green channel: enough to push every vertex around.
    auto depth = engine::Texture2D::FromPixels(vellacor::bench::kPanoramaWidth / 4, vellacor::bench::kPanoramaHeight / 4,
                                               engine::TextureFormat::RGBA32, [] {
                                                   std::vector<std::uint8_t> p(std::size_t(1536) * 768 * 4);
                                                   for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t((i * 7) % 251);
                                                   return p;
                                               }());
    auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
    material->SetTexture("_MainTex", cube);
    material->SetTexture("_DepthMap", depth);
    auto meshObject = engine::GameObject::Create("Depth Mesh");
    meshObject->AddComponent<engine::MeshFilter>()->SetSharedMesh(vellacor::TetrahedronMesh::GenerateMesh(128));
    auto renderer = meshObject->AddComponent<engine::MeshRenderer>();
    renderer->SetSharedMaterial(material);
    engine::MaterialPropertyBlock block;
    block.SetFloat("_DepthScale", 6.0f);
    block.SetInt("_DepthMode", 1);
    renderer->SetPropertyBlock(block);
    auto cameraObject = engine::GameObject::Create("Camera");
    cameraObject->Transform().SetPosition({0, 0, -0.5f});
    auto camera = cameraObject->AddComponent<engine::Camera>();
    engine::GlFramebuffer target(1280, 720);
    gpu.device->Render(*camera, target);  // uploads
    glFinish();
    float yaw = 0;
    for (auto _ : state) {
        cameraObject->Transform().SetEulerAngles({5, yaw += 1.0f, 0});
        gpu.device->Render(*camera, target);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vertices"] = double(meshObject->GetComponent<engine::MeshFilter>()->SharedMesh()->VertexCount());
    engine::SceneManager::Reset();
    engine::RenderSettings::SetSkybox(nullptr);
}
BENCHMARK(BM_SkyAndMediumDepthMesh1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// GPU Convert: format check, render texture array, dispatch and six GPU copies; the cube's
// faces stay on the GPU (nothing reads them back).
void BM_ConvertGpu(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    // Called for its side effect, with the result dropped; otherwise the first iteration would pay
    // for the upload.
    gpu.device->TextureName(*gpu.panorama);  // the panorama is on the GPU already, as after a download
    for (auto _ : state) {
        auto cube = vellacor::PanoramicToCubemap::Convert(gpu.panorama, gpu.kernel, vellacor::bench::kFaceSize);
        glFinish();
        // Destroyed inside the loop, so cubes don't pile up over the iterations; the cost of
        // destroying them is part of the measured time.
        engine::Object::Destroy(cube);
    }
}
BENCHMARK(BM_ConvertGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, then the CPU asks for the pixels: the read-back of all six faces, as the conversion
// did every time before it was made lazy.
void BM_ConvertGpuAndReadBack(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    gpu.device->TextureName(*gpu.panorama);
    for (auto _ : state) {
        auto cube = vellacor::PanoramicToCubemap::Convert(gpu.panorama, gpu.kernel, vellacor::bench::kFaceSize);
        benchmark::DoNotOptimize(cube->FacePixels(0).data());
        engine::Object::Destroy(cube);
    }
}
BENCHMARK(BM_ConvertGpuAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// An RGB24 panorama, as a JPEG decodes: the GPU converts it to RGBA first (a texture that stays on
// the GPU too), then the kernel runs.
void BM_ConvertGpuRgb(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    auto rgb = [&] {
        auto rgba = gpu.panorama->RawData();
        std::vector<std::uint8_t> pixels(rgba.size() / 4 * 3);
        for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) std::memcpy(&pixels[o], &rgba[i], 3);
        return engine::Texture2D::FromPixels(gpu.panorama->Width(), gpu.panorama->Height(), engine::TextureFormat::RGB24,
                                             std::move(pixels));
    }();
    gpu.device->TextureName(*rgb);
    for (auto _ : state) {
        auto cube = vellacor::PanoramicToCubemap::Convert(rgb, gpu.kernel, vellacor::bench::kFaceSize);
        glFinish();
        engine::Object::Destroy(cube);
    }
    engine::Object::Destroy(rgb);
}
BENCHMARK(BM_ConvertGpuRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel alone on a ready render texture array: what the dispatch itself costs.
void BM_KernelDispatchOnly(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    int size = vellacor::bench::kFaceSize;
    auto target = engine::RenderTexture::GetTemporary(size, size);
    // The shape, depth and write access are set before Create, which is to make the texture with
    // them. The six layers match the six groups in z at the dispatch.
    target->SetDimension(engine::TextureDimension::Tex2DArray);
    target->SetVolumeDepth(6);
    target->SetEnableRandomWrite(true);
    target->Create();
    int kernel = gpu.kernel->FindKernel("CSMain");
    gpu.kernel->SetTexture(kernel, "_PanoramicTexture", gpu.panorama);
    gpu.kernel->SetTexture(kernel, "_CubemapTexture", target);
    gpu.kernel->SetInt("_Size", size);
    for (auto _ : state) {
        // Group counts are whole numbers: a size of 1024 gives 128 x 128 x 6 groups, and 1030
        // would also give 128 because the division drops the remainder.
        gpu.kernel->Dispatch(kernel, size / 8, size / 8, 6);
        glFinish();
    }
    engine::RenderTexture::ReleaseTemporary(target);
}
BENCHMARK(BM_KernelDispatchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertCpu(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    for (auto _ : state) {
        // The overload without a kernel takes the CPU path. It reads the same panorama and makes
        // the same face size as the GPU benchmark, so the two times compare directly.
        auto cube = vellacor::PanoramicToCubemap::Convert(gpu.panorama, vellacor::bench::kFaceSize);
        engine::Object::Destroy(cube);
    }
}
BENCHMARK(BM_ConvertCpu)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    try {
        // Building the GPU objects here turns a setup failure into one message and exit code 1,
        // before any benchmark starts.
        TheGpu();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gpu: %s\n", error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The static inside TheGpu outlives main, so its members are emptied by hand: GPU resources
    // first, then the device, and the context last. The static's own destructor then finds only
    // null pointers.
    TheGpu().panorama = nullptr;
    TheGpu().kernel = nullptr;
    engine::GlGraphicsDevice::Uninstall();
    TheGpu().device.reset();
    TheGpu().context.reset();
    return 0;
}
