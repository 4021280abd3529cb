// What the generator keeps over a session, against the reference Skybox service on loopback: ten
// generations in a row, each with a remix image shown and cleared, leave no engine objects or
// textures behind, and the remix image's cube is no larger than a downloaded world's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/cubemap.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/texture.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"

using namespace generator_test;

class GeneratorMemoryTest : public GeneratorTest {
protected:
    void Ready(int faceSize) {
        StartService();
        BuildScene();
        generator->SetConfigurationAsset(ServiceConfiguration());
        generator->SetCubemapFaceSize(faceSize);
        Await(generator->LoadAsync());
        ASSERT_EQ(generator->CurrentState(), State::Ready);
        generator->SetSelectedStyle(vellacor::FindStyle(generator->AllModelStyleFamilies(), {.id = 101}));
        ASSERT_TRUE(generator->SelectedStyle());
    }
    void Generate(const std::string& prompt) {
        generator->SetPrompt(prompt);
        Events events(*generator);
        generator->GenerateSkybox();
        ASSERT_TRUE(RunUntil([&] {
            return events.states.size() >= 2 && generator->CurrentState() == State::Ready &&
                   generator->PercentageCompleted() == -1.0f;
        }));
        ASSERT_EQ(generator->LastError(), "");
    }
    engine::Ref<engine::Cubemap> ShownCube() const {
        auto sky = engine::RenderSettings::Skybox();
        return sky ? engine::RefCast<engine::Cubemap>(sky->GetTexture("_Tex")) : nullptr;
    }
};

TEST_F(GeneratorMemoryTest, TenGenerationsInARowLeaveNoObjectsOrTexturesBehind) {
    Ready(32);
    struct Level {
        std::size_t objects, textures;
        bool operator==(const Level&) const = default;
    };
    std::vector<Level> levels;
    for (int world = 0; world < 10; ++world) {
        SCOPED_TRACE(world);
        Generate("leak check world " + std::to_string(world));
        generator->SetRemixImage(SolidTexture(48, 24, 20, 200, 20));
        ASSERT_TRUE(ShownCube());
        generator->SetViewRemixImage(false);
        generator->SetRemixImage(nullptr);
        loop->Step(1);  // destruction is deferred to the end of a frame
        ASSERT_TRUE(mesh->SkyboxAsset() && mesh->SkyboxAsset()->SkyboxTexture());
        levels.push_back({engine::Object::LiveCount(), engine::Texture::LiveTextureCount()});
    }
    // The first world fills what a session keeps anyway (catalogue, client, caches); from then on
    // one world, its textures and materials replace the last one's.
    for (std::size_t i = 1; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].objects, levels[0].objects) << "engine objects after world " << i;
        EXPECT_EQ(levels[i].textures, levels[0].textures) << "textures after world " << i;
    }
}

TEST_F(GeneratorMemoryTest, TheRemixCubeIsAsWideAsTheImageUpToTheWorldsFaceSize) {
    struct Case {
        const char* name;
        int imageWidth;
        int faceSize;
        int expected;
    };
    const Case cases[] = {
        {"narrower image: its own width", 64, 128, 64},
        {"as wide as the faces", 128, 128, 128},
        {"wider image: the world's face size", 512, 128, 128},
    };
    Ready(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        generator->SetCubemapFaceSize(c.faceSize);
        generator->SetRemixImage(SolidTexture(c.imageWidth, c.imageWidth / 2, 200, 30, 30));
        auto cube = ShownCube();
        ASSERT_TRUE(cube);
        EXPECT_EQ(cube->Size(), c.expected);
        EXPECT_GT(cube->GetPixel32(engine::CubemapFace::PositiveZ, 0, 0).r, 150) << "the image's colour";
        generator->SetRemixImage(nullptr);
    }
}
