#pragma once
// The saved skybox asset: the few fields of a service record needed to show, regenerate or remix
// one finished skybox, plus the cube texture, depth texture and the two materials built from its
// downloads. The generator makes one per downloaded result; the depth mesh holds the current one.
// The asset refers to its textures and materials; whoever discards it frees them with
// engine::ObjectUtils::Destroy (DestroyContents does all four).
//
// Saved as JSON: "id", "obfuscated_id", "skybox_style_id", "skybox_style_name" and "type" (the
// names of the record's own fields), and "Prompt", "NegativeText" and "Model" under their property
// names, as the SDK writes members without a wire name. Members holding a default are left out.
// The textures and materials are engine objects built from the downloads, not part of the text.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/skybox/skybox_model.hpp"

namespace vellacor {

class Zenithor : public engine::Object {
public:
    Zenithor() : engine::Object("Zenithor") {}

    // A new asset with the record's metadata and no textures or materials yet.
    static engine::Ref<Zenithor> FromSkyboxInfo(const SkyboxInfo& skybox);

    // Copies Id, ObfuscatedId, SkyboxStyleId, SkyboxStyleName, Type, Prompt, NegativeText and
    // Model from the record; textures and materials are left as they are.
    void SetMetadata(const SkyboxInfo& skybox);

    // Destroys the textures and materials the asset refers to and clears the references.
    void DestroyContents();

    nlohmann::ordered_json ToJson() const;
    // A new asset with the metadata of `json` (an object, else a JsonReadError); no textures or
    // materials.
    static engine::Ref<Zenithor> FromJson(const nlohmann::json& json);

    std::int32_t Id() const { return _id; }
    void SetId(std::int32_t id) { _id = id; }
    const std::string& ObfuscatedId() const { return _obfuscatedId; }
    void SetObfuscatedId(std::string id) { _obfuscatedId = std::move(id); }
    std::int32_t SkyboxStyleId() const { return _skyboxStyleId; }
    void SetSkyboxStyleId(std::int32_t id) { _skyboxStyleId = id; }
    const std::string& SkyboxStyleName() const { return _skyboxStyleName; }
    void SetSkyboxStyleName(std::string name) { _skyboxStyleName = std::move(name); }
    const std::string& Type() const { return _type; }
    void SetType(std::string type) { _type = std::move(type); }
    const std::string& Prompt() const { return _prompt; }
    void SetPrompt(std::string prompt) { _prompt = std::move(prompt); }
    const std::string& NegativeText() const { return _negativeText; }
    void SetNegativeText(std::string text) { _negativeText = std::move(text); }
    SkyboxModel Model() const { return _model; }
    void SetModel(SkyboxModel model) { _model = model; }

    const engine::Ref<engine::Material>& DepthMaterial() const { return _depthMaterial; }
    void SetDepthMaterial(engine::Ref<engine::Material> material) { _depthMaterial = std::move(material); }
    const engine::Ref<engine::Material>& SkyboxMaterial() const { return _skyboxMaterial; }
    void SetSkyboxMaterial(engine::Ref<engine::Material> material) { _skyboxMaterial = std::move(material); }
    // The depth map; none for a skybox without one.
    const engine::Ref<engine::Texture2D>& DepthTexture() const { return _depthTexture; }
    void SetDepthTexture(engine::Ref<engine::Texture2D> texture) { _depthTexture = std::move(texture); }
    const engine::Ref<engine::Cubemap>& SkyboxTexture() const { return _skyboxTexture; }
    void SetSkyboxTexture(engine::Ref<engine::Cubemap> texture) { _skyboxTexture = std::move(texture); }

private:
    std::int32_t _id = 0;
    std::string _obfuscatedId;
    std::int32_t _skyboxStyleId = 0;
    std::string _skyboxStyleName;
    std::string _type;
    engine::Ref<engine::Material> _depthMaterial;
    engine::Ref<engine::Material> _skyboxMaterial;
    engine::Ref<engine::Texture2D> _depthTexture;
    engine::Ref<engine::Cubemap> _skyboxTexture;
    std::string _prompt;
    std::string _negativeText;
    SkyboxModel _model = SkyboxModel::Model3;
};

}  // namespace vellacor
