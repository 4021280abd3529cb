// Resource life on the OpenGL device and the scene drawing: uploads follow version counters, GL
// objects go with the engine object, the sky fills the picture, the depth mesh covers it.

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/gpu/gl_framebuffer.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "tests/engine/gpu/gl_test_fixture.hpp"

namespace {
using engine::Color;
using engine::Cubemap;
using engine::MakeObject;
using engine::Texture2D;
namespace shaders = engine::builtin_shaders;

using GlDeviceTest = gltest::GlTest;

// Builds a cube map with one flat colour per face, faces[f] going to CubemapFace(f). The closing
// Apply is what lets the device see the pixels written here.
engine::Ref<Cubemap> SolidCube(int size, std::array<engine::Color32, 6> faces) {
    auto cube = MakeObject<Cubemap>(size);
    for (int f = 0; f < 6; ++f) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) cube->SetPixel(engine::CubemapFace(f), x, y, engine::ToColor(faces[std::size_t(f)]));
        }
    }
    cube->Apply(false);
    return cube;
}

TEST_F(GlDeviceTest, TexturesUploadAgainOnlyWhenTheirVersionMovesAndAreFreedOnDestroy) {
    auto texture = MakeObject<Texture2D>(4, 4);
    texture->SetPixel(1, 2, Color(1, 0, 0, 1));
    texture->Apply();
    // Asking for the name leaves the GL texture filled and current, so the recorded upload version
    // must now equal the texture's own.
    GLuint name = device->TextureName(*texture);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(texture->Device().uploadedVersion, texture->Version());
    EXPECT_EQ(device->TextureName(*texture), name) << "same version: same object, no new upload";
    // Texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36 of the tightly packed RGBA rows; offset 36
    // is red and 38 is blue.
    EXPECT_EQ(device->ReadTexture(*texture, 0)[(2 * 4 + 1) * 4], 255);

    texture->SetPixel(1, 2, Color(0, 0, 1, 1));
    texture->Apply();
    EXPECT_EQ(device->TextureName(*texture), name);
    auto read = device->ReadTexture(*texture, 0);
    EXPECT_EQ(read[(2 * 4 + 1) * 4], 0);
    EXPECT_EQ(read[(2 * 4 + 1) * 4 + 2], 255);

    // A texture handed to the GPU keeps its GPU copy after its CPU pixels are gone.
    texture->Apply(false, true);
    EXPECT_EQ(device->ReadTexture(*texture, 0)[(2 * 4 + 1) * 4 + 2], 255);

    engine::Object::Destroy(texture);
    EXPECT_FALSE(glIsTexture(name)) << "the GL texture goes with the engine object";
}

TEST_F(GlDeviceTest, RenderTextureArraysAreCopiedIntoCubeFacesAndReadBack) {
    auto target = engine::RenderTexture::GetTemporary(8, 8);
    // Shape, slice count and random write are set before Create, which makes the storage. Six
    // slices give one for each cube face.
    target->SetDimension(engine::TextureDimension::Tex2DArray);
    target->SetVolumeDepth(6);
    target->SetEnableRandomWrite(true);
    ASSERT_TRUE(target->Create());
    // Fill slice 3 through a copy from a 2D texture, then copy the slice into face 3.
    auto source = MakeObject<Texture2D>(8, 8);
    for (int y = 0; y < 8; ++y) {
        // Red grows with x and green with y, from 0 to 7 / 7 = 1, so a copy that swaps axes or
        // flips rows does not compare equal.
        for (int x = 0; x < 8; ++x) source->SetPixel(x, y, Color(x / 7.0f, y / 7.0f, 0.5f, 1.0f));
    }
    source->Apply();
    device->CopyTexture(*source, 0, 0, *target, 3, 0);
    auto cube = MakeObject<Cubemap>(8);
    device->CopyTexture(*target, 3, 0, *cube, 3, 0);
    auto pixels = cube->FacePixels(3);
    auto raw = source->RawData();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), raw.begin())) << "rows are copied in memory order";
    // The GPU copy counts as current after the copy. If the versions differed, the next use would
    // upload the CPU pixels again.
    EXPECT_EQ(cube->Device().uploadedVersion, cube->Version());
    // Slice 7 is beyond the valid range 0 to 5, and further down an 8x8 slice does not fit a 4x4
    // face; both are refused rather than clipped.
    EXPECT_THROW(device->CopyTexture(*target, 7, 0, *cube, 0, 0), std::runtime_error);
    auto wrongSize = MakeObject<Cubemap>(4);
    EXPECT_THROW(device->CopyTexture(*target, 0, 0, *wrongSize, 0, 0), std::runtime_error);
    engine::RenderTexture::ReleaseTemporary(target);
}

TEST_F(GlDeviceTest, TheSkyFillsThePictureInTheCameraDirectionAndTheDepthMeshCoversIt) {
    // Face order is +X, -X, +Y, -Y, +Z, -Z. No two faces share a colour, so a wrong face cannot
    // pass for the right one.
    const std::array<engine::Color32, 6> colours = {
        engine::Color32{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    auto cube = SolidCube(16, colours);
    auto sky = MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    engine::RenderSettings::SetSkybox(sky);

    auto cameraObject = engine::GameObject::Create("Camera");
    auto camera = cameraObject->AddComponent<engine::Camera>();
    engine::GlFramebuffer target(64, 36);
    struct Look {
        glm::vec3 euler;
        int face;
    };
    // Yaw 0 looks along +Z (face 4) and yaw 90 along +X (face 0). A pitch of -90 looks up at +Y
    // (face 2), so a negative pitch raises the view.
    for (Look look : {Look{{0, 0, 0}, 4}, Look{{0, 90, 0}, 0}, Look{{0, 180, 0}, 5}, Look{{0, 270, 0}, 1},
                      Look{{-90, 0, 0}, 2}, Look{{90, 0, 0}, 3}}) {
        cameraObject->Transform().SetEulerAngles(look.euler);
        device->Render(*camera, target);
        auto pixels = target.ReadPixels();
        // Pixel (32, 18) lies at the middle of the 64x36 picture, byte (18 * 64 + 32) * 4 = 4736.
        // Being central, it tests the direction without depending on the field of view.
        const std::uint8_t* centre = &pixels[(18 * 64 + 32) * 4];
        auto expected = colours[std::size_t(look.face)];
        EXPECT_EQ(engine::Color32(centre[0], centre[1], centre[2]), expected)
            << "looking at Euler (" << look.euler.x << ", " << look.euler.y << ") should show face " << look.face;
    }

    // The depth sphere with a grey cube in front of the sky.
    auto grey = SolidCube(4, {engine::Color32{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90},
                              {90, 90, 90}});
    auto sphere = engine::GameObject::Create("Depth mesh");
    auto filter = sphere->AddComponent<engine::MeshFilter>();
    filter->SetSharedMesh(vellacor::TetrahedronMesh::GenerateMesh(8));
    auto renderer = sphere->AddComponent<engine::MeshRenderer>();
    auto depthMaterial = MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
    depthMaterial->SetTexture("_MainTex", grey);
    renderer->SetSharedMaterial(depthMaterial);
    cameraObject->Transform().SetEulerAngles({0, 0, 0});
    device->Render(*camera, target);
    auto pixels = target.ReadPixels();
    // A step of 97 pixels shares no factor with the width of 64, so the 24 samples spread over
    // different columns. The sky colours have red 0 or 255, so a gap in the mesh cannot read as
    // 90.
    for (std::size_t i = 0; i < pixels.size(); i += 4 * 97) ASSERT_EQ(pixels[i], 90) << "pixel " << i / 4;
}

TEST_F(GlDeviceTest, ProbesRenderOnRequestAndTheAmbientLightComesFromTheSky) {
    auto cube = SolidCube(32, {engine::Color32{200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {200, 100, 50},
                               {200, 100, 50}, {200, 100, 50}});
    auto sky = MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    engine::RenderSettings::SetSkybox(sky);
    engine::DynamicGI::UpdateEnvironment();
    glm::vec3 ambient = device->Ambient().ambientColor;
    // The stored bytes are taken as they are: red 200 / 255 is about 0.784, while a conversion to
    // linear light would give about 0.58.
    EXPECT_NEAR(ambient.r, 200 / 255.0f, 0.01f);
    EXPECT_NEAR(ambient.g, 100 / 255.0f, 0.01f);
    EXPECT_NEAR(ambient.b, 50 / 255.0f, 0.01f);

    auto probeObject = engine::GameObject::Create("Probe");
    auto probe = probeObject->AddComponent<engine::ReflectionProbe>();
    probe->SetMode(engine::ReflectionProbeMode::Realtime);
    probe->SetRefreshMode(engine::ReflectionProbeRefreshMode::ViaScripting);
    auto cameraObject = engine::GameObject::Create("Camera");
    auto camera = cameraObject->AddComponent<engine::Camera>();
    engine::GlFramebuffer target(8, 8);
    // RenderProbe leaves a request on the probe and the next device Render carries it out, so this
    // order matters. TakeRenderRequest clears the request as it reads it, and false afterwards
    // shows that Render got there first.
    probe->RenderProbe();
    device->Render(*camera, target);
    EXPECT_FALSE(probe->TakeRenderRequest()) << "the device took the request";
    GLuint texture = device->ProbeTexture(*probe);
    ASSERT_NE(texture, 0u);
    // glGetTexImage is not told the size of the buffer, so it must hold a full kProbeSize square
    // at 4 bytes a texel.
    std::vector<std::uint8_t> face(std::size_t(engine::GlGraphicsDevice::kProbeSize) * engine::GlGraphicsDevice::kProbeSize * 4);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
    EXPECT_EQ(engine::Color32(face[0], face[1], face[2]), (engine::Color32{200, 100, 50}));
}

}  // namespace
