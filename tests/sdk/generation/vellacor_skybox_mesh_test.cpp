// The depth-mesh component: density spheres built after one loading frame and cached, the
// property block with "_DepthScale" and "_DepthMode", baking and its loading state, and the
// saved-asset and pipeline-material helpers beside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/log_capture.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/null_graphics_device.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"
#include "sdk/generation/dynamic_material.hpp"
#include "sdk/generation/zenithor.hpp"

using generator_test::SolidTexture;
using vellacor::MeshDensity;
using vellacor::VellacorSkyboxMesh;

namespace {

// Exercises the depth mesh on a small object of its own, where work is requested by a call and
// done when the loop takes a step. Tests therefore check twice: right after the call for the
// loading state and the mesh still shown, and after the step for the result. Meshes are recognised
// by name, whose number is also the key of the sphere cache. The later tests cover the same
// component without a running loop, the text form of the saved asset, and the choice of a material
// from the name of the render pipeline.
std::string ShownName(const engine::Ref<engine::MeshFilter>& filter) {
    return filter->SharedMesh() ? filter->SharedMesh()->Name() : "(none)";
}

}  // namespace

// Replaces the generator scene with a single object and records what the mesh raises. Tests call
// Build or BuildLow first, since the component does not exist before that.
class SkyboxMeshTest : public GeneratorTest {
protected:
    // A depth-mesh object whose material is made from `shader`, with a depth map when asked.
    void Build(std::string_view shader = engine::builtin_shaders::kDepthMesh, bool withDepthMap = true) {
        // Holds back enabling until the object is complete. The material is then in place and the
        // handlers below are subscribed when the component starts, so the first loading event is
        // recorded too.
        engine::BuildScope scope;
        material = engine::MakeObject<engine::Material>(engine::Shader::Find(shader));
        // The lit shader is also used with this helper, so the texture is set only where the
        // property exists.
        if (withDepthMap && material->HasProperty("_DepthMap")) {
            // One grey over the whole map gives the same depth in all directions, which lets the
            // bake test expect a single radius.
            material->SetTexture("_DepthMap", SolidTexture(16, 8, 128, 128, 128));
        }
        auto object = engine::GameObject::Create("Depth mesh");
        meshFilter = object->AddComponent<engine::MeshFilter>();
        meshRenderer = object->AddComponent<engine::MeshRenderer>();
        meshRenderer->SetSharedMaterial(material);
        mesh = object->AddComponent<VellacorSkyboxMesh>();
        mesh->OnLoadingChanged.Subscribe([this](bool loading) {
            loadings.push_back(loading);
            // The text is read inside the event, because it is gone again once loading has ended.
            textsAtLoading.push_back(mesh->LoadingText().value_or("(none)"));
        });
        mesh->OnPropertyChanged.Subscribe([this] { ++propertyChanges; });
    }
    // Built, with the Low sphere shown.
    void BuildLow(bool withDepthMap = true) {
        Build(engine::builtin_shaders::kDepthMesh, withDepthMap);
        // Called before the first step, while the Medium sphere requested on enable is still
        // waiting. The one step below builds both, so Low is shown and Medium is already cached.
        mesh->SetMeshDensity(MeshDensity::Low);
        loop->Step(1);
        // Forgets the events of the setup, so tests count from zero.
        loadings.clear();
        textsAtLoading.clear();
        propertyChanges = 0;
    }
    // Reads the renderer's property block and not the material: 1 when the shader displaces the
    // sphere by the depth map, 0 when it must not.
    int DepthMode() const { return meshRenderer->PropertyBlock().GetInt("_DepthMode"); }

    engine::Ref<engine::Material> material;
    std::vector<bool> loadings;
    std::vector<std::string> textsAtLoading;
    int propertyChanges = 0;
};

TEST_F(SkyboxMeshTest, EnablingShowsTheDensitySphereAfterOneLoadingFrame) {
    Build();
    // Raised by enabling alone; no density was set.
    EXPECT_EQ(loadings, std::vector<bool>{true});
    EXPECT_EQ(mesh->LoadingText(), "Generating mesh...");
    EXPECT_EQ(ShownName(meshFilter), "(none)");
    loop->Step(1);
    EXPECT_EQ(loadings, (std::vector<bool>{true, false}));
    EXPECT_FALSE(mesh->LoadingText());
    // Medium is the starting density and stands for 128 subdivisions in the name.
    EXPECT_EQ(ShownName(meshFilter), "Tetrahedron_128");
    EXPECT_EQ(meshRenderer->PropertyBlock().GetFloat("_DepthScale"), 3.0f);
    EXPECT_EQ(DepthMode(), 1);
}

TEST_F(SkyboxMeshTest, DensityChangesBuildOnceAndSwitchBackAtOnce) {
    BuildLow();
    // Steps run in order on one component and build on the cache left by those before, so they
    // cannot be reordered freely.
    struct Step {
        const char* name;
        MeshDensity density;
        std::vector<bool> loadingAtOnce;
        std::string shownAtOnce;
        std::string shownAfterAFrame;
        int raises;
    };
    // A cached density is shown within the call and raises no loading event. Value 7 is not
    // cached: it raises loading, leaves Tetrahedron_128 in place for a frame and then shows
    // Tetrahedron_0.
    const std::vector<Step> steps = {
        {"the same density", MeshDensity::Low, {}, "Tetrahedron_64", "Tetrahedron_64", 0},
        {"a density built before (on enable)", MeshDensity::Medium, {}, "Tetrahedron_128", "Tetrahedron_128", 1},
        {"a value outside the table: the plain tetrahedron", static_cast<MeshDensity>(7), {true},
         "Tetrahedron_128", "Tetrahedron_0", 1},
        {"back to a cached one", MeshDensity::Low, {}, "Tetrahedron_64", "Tetrahedron_64", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the records are cleared; the density and the cache carry over to the next step.
        loadings.clear();
        propertyChanges = 0;
        mesh->SetMeshDensity(step.density);
        EXPECT_EQ(loadings, step.loadingAtOnce);
        EXPECT_EQ(ShownName(meshFilter), step.shownAtOnce);
        EXPECT_EQ(propertyChanges, step.raises);
        // Run for cached densities as well, to show that no late work replaces the mesh already on
        // display.
        loop->Step(1);
        EXPECT_EQ(ShownName(meshFilter), step.shownAfterAFrame);
        EXPECT_FALSE(mesh->LoadingText());
    }
    // The cache is looked up by subdivision count, not by density value, so the out-of-table
    // density is found under 0.
    EXPECT_TRUE(mesh->CachedMesh(0));
    EXPECT_TRUE(mesh->CachedMesh(64));
    EXPECT_TRUE(mesh->CachedMesh(128));
}

TEST_F(SkyboxMeshTest, ADensityChangedBackBeforeItsSphereIsBuiltStaysShown) {
    Build();
    loop->Step(1);  // Medium built and shown
    mesh->SetMeshDensity(MeshDensity::Low);
    // Medium is cached and returns at once, while the Low build requested a line earlier is still
    // pending.
    mesh->SetMeshDensity(MeshDensity::Medium);
    EXPECT_EQ(ShownName(meshFilter), "Tetrahedron_128");
    loop->Step(1);
    // The Low sphere is built and cached, but Medium is what was asked for last.
    EXPECT_EQ(ShownName(meshFilter), "Tetrahedron_128");
    // The pending build is not thrown away. Its result goes into the cache for a later switch, but
    // it must not take over the display.
    EXPECT_TRUE(mesh->CachedMesh(64));
    EXPECT_FALSE(mesh->LoadingText());
}

TEST_F(SkyboxMeshTest, DepthScaleGoesThroughThePropertyBlockOnly) {
    BuildLow();
    // Remembered because the material may be shared with other renderers, and a scale written into
    // it would change them too.
    const float materialScale = material->GetFloat("_DepthScale");
    // Equal to the starting scale, so it raises nothing.
    mesh->SetDepthScale(3.0f);
    EXPECT_EQ(propertyChanges, 0);
    mesh->SetDepthScale(7.5f);
    EXPECT_EQ(propertyChanges, 1);
    EXPECT_EQ(meshRenderer->PropertyBlock().GetFloat("_DepthScale"), 7.5f);
    EXPECT_EQ(material->GetFloat("_DepthScale"), materialScale);
}

TEST_F(SkyboxMeshTest, BakingShowsTheBakedMeshWithDepthModeZeroAndClearingItGoesBack) {
    BuildLow();
    mesh->SetDepthScale(5.0f);
    ASSERT_EQ(DepthMode(), 1);
    // The scale change above raised an event of its own, which must not count towards the bake.
    propertyChanges = 0;

    mesh->BakeMesh();
    EXPECT_EQ(loadings, std::vector<bool>{true});
    EXPECT_EQ(textsAtLoading, std::vector<std::string>{"Baking depth to mesh..."});
    // The call only announces the work; the baked mesh exists after the next frame.
    EXPECT_FALSE(mesh->BakedMesh());
    loop->Step(1);
    EXPECT_EQ(loadings, (std::vector<bool>{true, false}));
    auto baked = mesh->BakedMesh();
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->Name(), "Tetrahedron_64_DepthBaked");
    EXPECT_EQ(meshFilter->SharedMesh(), baked);
    // The depth is now part of the vertices, so the shader must not apply it a second time.
    EXPECT_EQ(DepthMode(), 0);
    EXPECT_EQ(propertyChanges, 1);
    // Depth 128/255 at scale 5: every vertex at the same radius, inside the scale.
    const float radius = glm::length(baked->Vertices()[0]);
    // Comparing two vertices far apart in the list is enough here, because a uniform map puts them
    // at one distance. The tolerance allows for rounding in the vertex directions.
    EXPECT_LE(radius, 5.0f);
    EXPECT_NEAR(glm::length(baked->Vertices()[baked->VertexCount() / 2]), radius, 1e-3f);

    // Removing the bake shows the cached sphere again within the call and turns shader
    // displacement back on.
    mesh->SetBakedMesh(nullptr);
    EXPECT_EQ(ShownName(meshFilter), "Tetrahedron_64");
    EXPECT_EQ(DepthMode(), 1);
    // Freeing takes a frame. The reference held here does not keep the mesh alive and reads as
    // empty afterwards.
    loop->Step(1);
    EXPECT_FALSE(baked) << "the replaced bake is freed";
}

TEST_F(SkyboxMeshTest, TwoBakesInOneFrameMakeOneBakeOfTheSphere) {
    BuildLow();
    mesh->SetDepthScale(5.0f);
    mesh->BakeMesh();
    loop->Step(1);
    ASSERT_TRUE(mesh->BakedMesh());
    const auto vertices = mesh->BakedMesh()->Vertices();
    // Copied out, because the first bake is replaced further down and its vertices cannot be
    // relied on after that.
    const std::vector<glm::vec3> single(vertices.begin(), vertices.end());

    std::vector<engine::Ref<engine::Mesh>> shownBakes;
    mesh->OnPropertyChanged.Subscribe([&] {
        // Clearing a bake can raise the event as well, so only moments with a baked mesh are
        // recorded.
        if (mesh->BakedMesh()) shownBakes.push_back(mesh->BakedMesh());
    });
    mesh->BakeMesh();
    // Both requests fall into the same frame. If the second took the first one's result as its
    // source, the depth would be applied twice.
    mesh->BakeMesh();
    loop->Step(1);
    ASSERT_EQ(shownBakes.size(), 1u) << "one bake, not a bake of the bake";
    EXPECT_EQ(shownBakes[0]->Name(), "Tetrahedron_64_DepthBaked");
    const auto again = shownBakes[0]->Vertices();
    // Compared exactly, without a tolerance: the same sphere, map and scale must give the same
    // numbers as the single bake.
    EXPECT_EQ(std::vector<glm::vec3>(again.begin(), again.end()), single) << "the depth is applied once";
    EXPECT_EQ(loadings.back(), false);
    EXPECT_FALSE(mesh->LoadingText());
    mesh->SetBakedMesh(nullptr);
    loop->Step(1);
    EXPECT_FALSE(shownBakes[0]) << "the replaced bake is freed";
}

TEST_F(SkyboxMeshTest, BakingWithoutADepthMapFailsAndEndsTheLoadingState) {
    // Without a depth map the mode is 0 even on an unbaked sphere, since there is nothing to
    // displace by.
    BuildLow(false);
    EXPECT_FALSE(mesh->HasDepthTexture());
    EXPECT_EQ(DepthMode(), 0);
    engine::LogCapture log;
    mesh->BakeMesh();
    loop->Step(1);
    // The failure must still end loading, or a listener showing a progress text would keep it up
    // for good.
    EXPECT_EQ(loadings, (std::vector<bool>{true, false}));
    EXPECT_FALSE(mesh->LoadingText());
    EXPECT_FALSE(mesh->BakedMesh());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Depth map is not readable!"));
}

TEST_F(SkyboxMeshTest, AMaterialWithoutDepthModeGetsOnlyTheScale) {
    Build(engine::builtin_shaders::kLit);
    loop->Step(1);
    // The mode is written only if the shader has the property, while the scale is written
    // regardless.
    EXPECT_FALSE(meshRenderer->PropertyBlock().HasProperty("_DepthMode"));
    EXPECT_TRUE(meshRenderer->PropertyBlock().HasProperty("_DepthScale"));
}

TEST_F(SkyboxMeshTest, DisablingClearsTheRenderersBlockAndEnablingRestoresIt) {
    BuildLow();
    ASSERT_TRUE(meshRenderer->HasPropertyBlock());
    mesh->SetEnabled(false);
    // The block belongs to the renderer and would outlive the disabled component, so it has to be
    // taken off explicitly.
    EXPECT_FALSE(meshRenderer->HasPropertyBlock());
    mesh->SetEnabled(true);
    EXPECT_TRUE(meshRenderer->HasPropertyBlock());
    // No step is needed: enabling writes the values back within the call.
    EXPECT_EQ(DepthMode(), 1);
}

TEST_F(SkyboxMeshTest, DestroyingTheComponentFreesItsSpheres) {
    BuildLow();
    // Taken before the destruction, as the component cannot be asked for it afterwards. The
    // reference does not own the sphere, so it shows whether it was freed.
    auto low = mesh->CachedMesh(64);
    ASSERT_TRUE(low);
    engine::Object::Destroy(engine::RefTo(mesh->GameObject()));
    loop->Step(1);
    EXPECT_FALSE(low);
}

// Without a playing loop (tools), the work runs at once and no loading state is shown.
TEST(SkyboxMeshOutsidePlay, BuildsAtOnce) {
    engine::SceneManager::Reset();
    // A precondition: with a playing loop the work would be put off to a frame that never comes in
    // this test.
    ASSERT_FALSE(engine::Application::IsPlaying());
    auto object = engine::GameObject::Create("Depth mesh");
    auto filter = object->AddComponent<engine::MeshFilter>();
    object->AddComponent<engine::MeshRenderer>();
    auto mesh = object->AddComponent<VellacorSkyboxMesh>();
    int loadingEvents = 0;
    // Subscribed after the component was added, so it watches the density change below.
    mesh->OnLoadingChanged.Subscribe([&](bool) { ++loadingEvents; });
    mesh->SetMeshDensity(MeshDensity::Low);
    EXPECT_EQ(ShownName(filter), "Tetrahedron_64");
    EXPECT_EQ(loadingEvents, 0);
    engine::SceneManager::Reset();
}

// ---- Saved asset and pipeline materials ----

TEST(ZenithorTest, FromSkyboxInfoCopiesTheMetadataOnly) {
    // Carries a file address on purpose: the asset must take over the texts and numbers without
    // fetching or creating textures.
    auto info = vellacor::SkyboxInfo::FromJson(nlohmann::json{
        {"id", 42}, {"obfuscated_id", "abc123"}, {"skybox_style_id", 202}, {"skybox_style_name", "Digital Painting"},
        {"type", "skybox"}, {"prompt", "snowy peaks"}, {"negative_text", "people"}, {"model", "Model 2"},
        {"status", "complete"}, {"file_url", "http://127.0.0.1/p.jpg"}});
    auto asset = vellacor::Zenithor::FromSkyboxInfo(*info);
    EXPECT_EQ(asset->Id(), 42);
    EXPECT_EQ(asset->ObfuscatedId(), "abc123");
    EXPECT_EQ(asset->SkyboxStyleId(), 202);
    EXPECT_EQ(asset->SkyboxStyleName(), "Digital Painting");
    EXPECT_EQ(asset->Type(), "skybox");
    EXPECT_EQ(asset->Prompt(), "snowy peaks");
    EXPECT_EQ(asset->NegativeText(), "people");
    EXPECT_EQ(asset->Model(), vellacor::SkyboxModel::Model2);
    EXPECT_FALSE(asset->SkyboxTexture());
    EXPECT_FALSE(asset->DepthTexture());
    EXPECT_FALSE(asset->SkyboxMaterial());
    EXPECT_FALSE(asset->DepthMaterial());
}

TEST(ZenithorTest, SavesItsMetadataAsJsonAndReadsItBack) {
    auto asset = engine::MakeObject<vellacor::Zenithor>();
    asset->SetId(42);
    asset->SetObfuscatedId("abc123");
    asset->SetSkyboxStyleId(202);
    // A quote, an accented letter and, in the prompt, a line break check that escaping survives
    // the trip through text.
    asset->SetSkyboxStyleName("Digital \"Painting\" \u00E9");
    asset->SetType("skybox");
    asset->SetPrompt("snowy peaks\nat night");
    asset->SetNegativeText("people");
    asset->SetModel(vellacor::SkyboxModel::Model2);
    // Set only to show that engine objects stay out of the JSON and are empty after reading.
    asset->SetSkyboxMaterial(engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap)));

    const auto json = asset->ToJson();
    // The key spelling is part of the saved format: Prompt, NegativeText and Model are capitalised
    // here, unlike in the service's JSON used in the test above.
    EXPECT_EQ(json, nlohmann::ordered_json::parse(R"({"id":42,"obfuscated_id":"abc123","skybox_style_id":202,
        "skybox_style_name":"Digital \"Painting\" \u00e9","type":"skybox","Prompt":"snowy peaks\nat night",
        "NegativeText":"people","Model":"Model 2"})"));
    // Goes through a string and not the JSON object, so that writing and parsing are both covered.
    auto read = vellacor::Zenithor::FromJson(nlohmann::json::parse(json.dump()));
    EXPECT_EQ(read->ToJson(), json);
    EXPECT_EQ(read->Model(), vellacor::SkyboxModel::Model2);
    EXPECT_FALSE(read->SkyboxMaterial()) << "engine objects are not part of the text";

    // A saved asset of a fresh skybox: defaults are left out and come back as defaults.
    auto empty = vellacor::Zenithor::FromJson(nlohmann::json::parse(engine::MakeObject<vellacor::Zenithor>()->ToJson().dump()));
    EXPECT_EQ(empty->Id(), 0);
    EXPECT_EQ(empty->Prompt(), "");
    EXPECT_EQ(empty->Model(), vellacor::SkyboxModel::Model3);
    // Wrong input raises an error instead of yielding a default asset, both for a top level that
    // is not an object and for a value of the wrong type.
    EXPECT_THROW(vellacor::Zenithor::FromJson(nlohmann::json::array()), vellacor::JsonReadError);
    EXPECT_THROW(vellacor::Zenithor::FromJson(nlohmann::json{{"id", "forty-two"}}), vellacor::JsonReadError);
}

namespace {

// A device that draws nothing and reports a chosen pipeline name, which is all the material choice
// depends on.
class PipelineDevice : public engine::NullGraphicsDevice {
public:
    explicit PipelineDevice(std::string pipeline) : pipeline_(std::move(pipeline)) {}
    // The view points into the member string, so it is valid only as long as the device exists.
    std::string_view RenderPipelineAssetTypeName() const override { return pipeline_; }

private:
    std::string pipeline_;
};

}  // namespace

TEST(DynamicMaterialTest, ThePipelineChoosesTheMaterial) {
    engine::SceneManager::Reset();
    auto standard = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kLit));
    // Copies of one material look alike but are separate objects, so the comparison below can tell
    // which one was chosen.
    auto urp = engine::MakeObject<engine::Material>(*standard);
    auto hdrp = engine::MakeObject<engine::Material>(*standard);
    struct Case {
        const char* name;
        std::string pipeline;
        engine::Ref<engine::Material> expected;
    };
    // An empty name means the built-in renderer. The rows use both a name with its namespace and a
    // bare one, and an unknown pipeline falls back to Standard.
    const std::vector<Case> cases = {
        {"built-in renderer", "", standard},
        {"universal pipeline", "UnityEngine.Rendering.Universal.UniversalRenderPipelineAsset", urp},
        {"high-definition pipeline", "HDRenderPipelineAsset", hdrp},
        {"another pipeline", "CustomPipelineAsset", standard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the component is enabled, because that is when the pipeline name is
        // looked at.
        engine::GraphicsDevice::SetCurrent(std::make_shared<PipelineDevice>(c.pipeline));
        auto object = engine::GameObject::Create("Lit");
        auto renderer = object->AddComponent<engine::MeshRenderer>();
        {
            engine::BuildScope scope;  // wired before it is enabled
            auto chooser = object->AddComponent<vellacor::DynamicMaterial>();
            chooser->Standard = standard;
            chooser->URP = urp;
            chooser->HDRP = hdrp;
        }
        // Checked after the scope has closed, since the chooser does its work only when it is
        // enabled there.
        EXPECT_EQ(renderer->SharedMaterial(), c.expected);
    }
    // On an object without a renderer it does nothing.
    auto bare = engine::GameObject::Create("Bare");
    // Added without a scope, so it is enabled at once, with neither a renderer nor materials to
    // work with.
    auto chooser = bare->AddComponent<vellacor::DynamicMaterial>();
    EXPECT_FALSE(chooser->MeshRenderer());
    // The current device is global; dropping it keeps the last row's pipeline from reaching later
    // tests.
    engine::GraphicsDevice::SetCurrent(nullptr);
    engine::SceneManager::Reset();
}
