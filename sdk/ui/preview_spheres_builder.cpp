// The preview spheres of the generator screen: three small balls at the centre of the sky (a
// mirror, a glossy and a matte one) that show how the current skybox lights and reflects, with
// the reflection probe that captures the sky for them. They live in the world, not in the UI.

#include <utility>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/shader.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "sdk/ui/screen_panels.hpp"

namespace vellacor::screen_panels {

engine::Ref<engine::GameObject> BuildPreviewSpheres() {
    auto root = engine::GameObject::Create("Spheres");
    auto probe = engine::GameObject::Create("ReflectionProbe", root);
    probe->AddComponent<engine::ReflectionProbe>()->SetRefreshMode(engine::ReflectionProbeRefreshMode::ViaScripting);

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
    const Ball balls[] = {{"MirrorSphere", -0.5f, 1.0f, 0.95f}, {"GlossySphere", 0.0f, 0.0f, 0.85f},
                          {"MatteSphere", 0.5f, 0.0f, 0.1f}};
    auto shader = engine::Shader::Find(engine::builtin_shaders::kLit);
    for (const auto& ball : balls) {
        auto object = engine::GameObject::Create(ball.name, root);
        object->Transform().SetLocalPosition({ball.x, 0, 0});
        object->Transform().SetLocalScale(glm::vec3(0.06f));
        object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
        auto material = engine::MakeObject<engine::Material>(shader);
        material->SetName(std::string(ball.name) + " Material");
        if (material->HasProperty("_Metallic")) material->SetFloat("_Metallic", ball.metallic);
        if (material->HasProperty("_Glossiness")) material->SetFloat("_Glossiness", ball.glossiness);
        object->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    }
    root->SetActive(false);
    return root;
}

}  // namespace vellacor::screen_panels
