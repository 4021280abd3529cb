/*
 * Keeps a process-wide map from name to shader, guarded by a mutex. Find() makes sure the built-in
 * shaders are registered before it looks up a name, and the built-ins enter through the same
 * Register() as other shaders. A shader's property list is set by its constructor and then only
 * read, so FindProperty() needs no lock.
 */
#include "engine/render/shader.hpp"

#include <map>
#include <mutex>

#include "engine/render/builtin_shaders.hpp"

namespace engine {
namespace {
struct Registry {
    std::mutex mutex;
    // std::less<> lets find() take a string_view without building a std::string for each lookup.
    std::map<std::string, Ref<Shader>, std::less<>> shaders;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

Shader::Shader(std::string name, std::vector<ShaderProperty> properties, std::string mainTexture)
    : Object(std::move(name)), properties_(std::move(properties)), mainTexture_(std::move(mainTexture)) {
    if (mainTexture_.empty()) mainTexture_ = "_MainTex";
}

Ref<Shader> Shader::Find(std::string_view name) {
    // Must come before the lock: the first call runs Register(), which locks the same
    // non-recursive mutex and would deadlock.
    builtin_shaders::RegisterBuiltinShaders();
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.shaders.find(name);
    // An entry whose Ref tests false is treated like a missing name.
    if (it == registry.shaders.end() || !it->second) return nullptr;
    return it->second;
}

Ref<Shader> Shader::Register(std::string name, std::vector<ShaderProperty> properties,
                             std::string mainTexture) {
    // The name is copied here because it is moved into the map key below. Building the shader
    // before locking keeps the locked section short.
    auto shader = MakeObject<Shader>(name, std::move(properties), std::move(mainTexture));
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Operator [] inserts or overwrites, so the latest registration of a name wins.
    registry.shaders[std::move(name)] = shader;
    return shader;
}

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
    // The first match wins if a name is declared twice. The returned pointer leads into
    // properties_ and must not outlive the shader.
    for (const auto& property : properties_) {
        if (property.name == name) return &property;
    }
    return nullptr;
}

namespace builtin_shaders {
void RegisterBuiltinShaders() {
    // Threads arriving during the first call wait until it finishes, so none sees a half-filled
    // registry. The callback must not call Find(), which would enter the same call_once again and
    // hang.
    static std::once_flag once;
    std::call_once(once, [] {
        using T = ShaderPropertyType;
        auto texture = [](const char* name, TextureDimension dimension) {
            return ShaderProperty{name, T::Texture, glm::vec4(0.0f), dimension};
        };
        // A scalar default sits in x with the rest zero: an exposure of 1 becomes (1, 0, 0, 0).
        auto number = [](const char* name, T type, float value) {
            return ShaderProperty{name, type, glm::vec4(value, 0, 0, 0), TextureDimension::Tex2D};
        };
        auto color = [](const char* name, glm::vec4 value) {
            return ShaderProperty{name, T::Color, value, TextureDimension::Tex2D};
        };
        // Mid grey tint as the usual sky shaders have it: exposure 1 shows the texture unchanged.
        const glm::vec4 skyTint(0.5f, 0.5f, 0.5f, 0.5f);
        // This shader declares "_Tex" and no "_MainTex", so the last argument is needed; the
        // default would name a property it does not have.
        Shader::Register(std::string(kSkyboxCubemap),
                         {texture("_Tex", TextureDimension::Cube), color("_Tint", skyTint),
                          number("_Exposure", T::Float, 1.0f), number("_Rotation", T::Float, 0.0f)},
                         "_Tex");
        Shader::Register(std::string(kDepthMesh),
                         {texture("_MainTex", TextureDimension::Cube),
                          texture("_DepthMap", TextureDimension::Tex2D),
                          number("_DepthScale", T::Float, 3.0f), number("_DepthMode", T::Int, 1.0f)},
                         "_MainTex");
        Shader::Register(std::string(kSkyboxPanoramic),
                         {texture("_MainTex", TextureDimension::Tex2D), color("_Tint", skyTint),
                          number("_Exposure", T::Float, 1.0f), number("_Rotation", T::Float, 0.0f)},
                         "_MainTex");
        Shader::Register(std::string(kLit),
                         {texture("_MainTex", TextureDimension::Tex2D),
                          color("_Color", glm::vec4(1.0f)), number("_Glossiness", T::Float, 0.5f),
                          number("_Metallic", T::Float, 0.0f),
                          color("_EmissionColor", glm::vec4(0, 0, 0, 1))},
                         "_MainTex");
        Shader::Register(std::string(kUnlit),
                         {texture("_MainTex", TextureDimension::Tex2D), color("_Color", glm::vec4(1.0f))},
                         "_MainTex");
    });
}
}  // namespace builtin_shaders

}  // namespace engine
