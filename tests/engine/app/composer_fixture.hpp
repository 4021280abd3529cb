#pragma once
// A playing frame loop with a headless frame composer attached (160 x 90 pixels), skipped with a
// clear message where no headless OpenGL context can be made; and the small scene pieces the
// composer tests draw: a quad facing the camera, solid-colour cameras, materials.

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/app/frame_composer.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/input/input.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/screen.hpp"
#include "tests/support/frame_loop_test.hpp"

namespace composertest {

class ComposerTest : public support::FrameLoopTest {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 90;

    void SetUp() override {
        FrameLoopTest::SetUp();
        engine::RenderSettings::SetSkybox(nullptr);
        try {
            composer = engine::FrameComposer::Headless(kWidth, kHeight);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no headless OpenGL context on this machine (" << error.what() << ")";
        }
        composer->Attach(*loop);
    }
    void TearDown() override {
        composer.reset();
        FrameLoopTest::TearDown();
        engine::Input::Reset();
        engine::Screen::Reset();
    }

    struct Rgb {
        int r, g, b;
        int Sum() const { return r + g + b; }
    };
    // The composed pixel at (x, y), y counted from the top.
    Rgb At(int x, int y) const {
        auto pixels = composer->ReadPixels();
        const std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    static engine::Ref<engine::Camera> SolidCamera(const char* name, engine::Color color, float depth) {
        auto camera = engine::GameObject::Create(name)->AddComponent<engine::Camera>();
        camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
        camera->SetBackgroundColor(color);
        camera->SetDepth(depth);
        return camera;
    }

    static engine::Ref<engine::Material> MaterialOf(std::string_view shader, engine::Color color) {
        auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(shader));
        material->SetColor("_Color", color);
        return material;
    }

    // A quad of 4 x 2 units at z = 3 facing a camera at the origin that looks along +Z.
    static engine::Ref<engine::MeshRenderer> Quad(const char* name, engine::Ref<engine::Material> material) {
        auto mesh = engine::MakeObject<engine::Mesh>(name);
        const glm::vec3 vertices[] = {{-2, -1, 3}, {2, -1, 3}, {2, 1, 3}, {-2, 1, 3}};
        const glm::vec3 normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const std::uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
        mesh->SetVertices(vertices);
        mesh->SetNormals(engine::Buffer<glm::vec3>(std::begin(normals), std::end(normals)));
        mesh->SetUVs(0, uvs);
        mesh->SetTriangles(triangles);
        mesh->RecalculateBounds();
        auto object = engine::GameObject::Create(name);
        object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
        auto renderer = object->AddComponent<engine::MeshRenderer>();
        renderer->SetSharedMaterial(std::move(material));
        return renderer;
    }

    std::unique_ptr<engine::FrameComposer> composer;
};

}  // namespace composertest
