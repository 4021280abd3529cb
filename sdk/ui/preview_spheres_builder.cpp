// The preview spheres of the generator screen: three small balls at the centre of the sky (a
// mirror, a glossy and a matte one) that show how the current skybox lights and reflects, with
// the reflection probe that captures the sky for them and a key light. They live in the world,
// not in the UI.

#include <utility>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/shader.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "sdk/ui/detail/screen_panels.hpp"

namespace vellacor::screen_panels {

engine::Ref<engine::GameObject> BuildPreviewSpheres() {
    auto root = engine::GameObject::Create("Spheres");
    // Above the balls, so that it sees the sky and the balls from outside.
    auto probe = engine::GameObject::Create("ReflectionProbe", root);
    probe->Transform().SetLocalPosition({0, 0.3f, 0});
    probe->AddComponent<engine::ReflectionProbe>()->SetRefreshMode(engine::ReflectionProbeRefreshMode::ViaScripting);

    // A key light over the viewer's shoulder, on only while the balls are shown, so that the
    // matte and glossy ones read as balls whatever the sky gives as ambient light.
    auto key = engine::GameObject::Create("KeyLight", root);
    key->Transform().SetRotation(engine::EulerToQuaternion(glm::vec3(40, 30, 0)));
    auto light = key->AddComponent<engine::Light>();
    light->SetType(engine::LightType::Directional);
    light->SetIntensity(0.45f);

    // One shared sphere mesh (radius 3) scaled down per ball. The sky's sphere faces inwards;
    // a ball is seen from outside, so its triangles turn the other way.
    auto mesh = TetrahedronMesh::GenerateMesh(24);
    std::vector<std::uint32_t> triangles(mesh->Triangles().begin(), mesh->Triangles().end());
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) std::swap(triangles[i + 1], triangles[i + 2]);
    mesh->SetTriangles(triangles);
    mesh->RecalculateNormals();
    mesh->SetName("Preview Sphere");
    struct Ball {
        const char* name;
        float x, metallic, glossiness;
    };
    const Ball balls[] = {{"MirrorSphere", -0.35f, 1.0f, 0.95f}, {"GlossySphere", 0.0f, 0.0f, 0.85f},
                          {"MatteSphere", 0.35f, 0.0f, 0.1f}};
    auto shader = engine::Shader::Find(engine::builtin_shaders::kLit);
    for (const auto& ball : balls) {
        auto object = engine::GameObject::Create(ball.name, root);
        object->Transform().SetLocalPosition({ball.x, 0, 0});
        object->Transform().SetLocalScale(glm::vec3(0.04f));
        object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
        auto material = engine::MakeObject<engine::Material>(shader);
        material->SetName(std::string(ball.name) + " Material");
        if (material->HasProperty("_Metallic")) material->SetFloat("_Metallic", ball.metallic);
        if (material->HasProperty("_Glossiness")) material->SetFloat("_Glossiness", ball.glossiness);
        if (material->HasProperty("_Color")) material->SetColor("_Color", {0.62f, 0.62f, 0.66f, 1});
        object->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    }
    root->SetActive(false);
    return root;
}

}  // namespace vellacor::screen_panels
