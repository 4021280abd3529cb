/*
 * Checks the state that render components and global render settings keep between calls. A
 * property block must be copied into its renderer, a probe's render request must be handed out
 * once, and an environment update must reach the registered handler. Skybox and handler are static
 * and outlive a test, so the last test clears both.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"

namespace engine {
namespace {

TEST(MeshRendererTest, KeepsACopyOfThePropertyBlock) {
    auto object = GameObject::Create("sphere");
    auto renderer = object->AddComponent<MeshRenderer>();
    auto filter = object->AddComponent<MeshFilter>();
    auto mesh = MakeObject<Mesh>("m");
    filter->SetSharedMesh(mesh);
    EXPECT_EQ(object->GetComponent<MeshFilter>()->SharedMesh(), mesh);
    auto material = MakeObject<Material>(Shader::Find(builtin_shaders::kDepthMesh));
    renderer->SetSharedMaterial(material);

    MaterialPropertyBlock block;
    block.SetFloat("_DepthScale", 6.0f);
    renderer->SetPropertyBlock(block);
    block.SetFloat("_DepthScale", 9.0f);  // not seen until set again

    MaterialPropertyBlock read;
    renderer->GetPropertyBlock(read);
    EXPECT_EQ(read.GetFloat("_DepthScale"), 6.0f);
    // 3 is the shader's default for this property, so the override of 6 stayed in the renderer.
    EXPECT_EQ(material->GetFloat("_DepthScale"), 3.0f);  // the shared material is untouched

    renderer->ClearPropertyBlock();
    EXPECT_FALSE(renderer->HasPropertyBlock());
    // The block still holds 6 from the earlier read, so finding it empty shows that the call
    // replaces the old contents and does not merge into them.
    renderer->GetPropertyBlock(read);
    EXPECT_TRUE(read.IsEmpty());
    Object::DestroyImmediate(object);
}

TEST(ReflectionProbeTest, EachRequestIsTakenOnce) {
    auto object = GameObject::Create("probe");
    auto probe = object->AddComponent<ReflectionProbe>();
    probe->SetMode(ReflectionProbeMode::Realtime);
    probe->SetRefreshMode(ReflectionProbeRefreshMode::ViaScripting);
    // Being in realtime mode is not a request in itself; with scripted refresh one exists only
    // after RenderProbe.
    EXPECT_FALSE(probe->TakeRenderRequest());
    EXPECT_EQ(probe->RenderProbe(), 1);
    EXPECT_TRUE(probe->TakeRenderRequest());
    EXPECT_FALSE(probe->TakeRenderRequest());
    // This counts requests made, not requests waiting, so it stays at 1 after the request was
    // taken.
    EXPECT_EQ(probe->RenderRequests(), 1);
    Object::DestroyImmediate(object);
}

TEST(RenderSettingsTest, SkyAndEnvironmentRefresh) {
    auto sky = MakeObject<Material>(Shader::Find(builtin_shaders::kSkyboxCubemap));
    RenderSettings::SetSkybox(sky);
    EXPECT_EQ(RenderSettings::Skybox(), sky);
    int handled = 0;
    DynamicGI::SetEnvironmentUpdateHandler([&] { ++handled; });
    auto before = DynamicGI::EnvironmentUpdateCount();
    DynamicGI::UpdateEnvironment();
    // Compared with an earlier reading because the counter is static and may not start at zero.
    EXPECT_EQ(DynamicGI::EnvironmentUpdateCount(), before + 1);
    EXPECT_EQ(handled, 1);
    // The handler holds a reference to the local counter, so it must be removed before the test
    // returns.
    DynamicGI::SetEnvironmentUpdateHandler(nullptr);
    RenderSettings::SetSkybox(nullptr);
}

}  // namespace
}  // namespace engine
