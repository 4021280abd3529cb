/*
 * Carries a skybox's metadata between a service record, the asset and its saved JSON, and releases
 * the engine objects the asset refers to. Both factories make a fresh asset and touch only its
 * metadata, so the textures and materials have to be set afterwards. The keys ToJson writes are
 * the ones FromJson asks for, so a renamed key has to change in both.
 */
#include "sdk/generation/zenithor.hpp"

#include "engine/core/object_utils.hpp"
#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

engine::Ref<Zenithor> Zenithor::FromSkyboxInfo(const SkyboxInfo& skybox) {
    auto asset = engine::MakeObject<Zenithor>();
    asset->SetMetadata(skybox);
    return asset;
}

// Each of these fields is overwritten, so an empty prompt in the record also clears an earlier
// one.
void Zenithor::SetMetadata(const SkyboxInfo& skybox) {
    _id = skybox.Id();
    _obfuscatedId = skybox.ObfuscatedId();
    _skyboxStyleId = skybox.SkyboxStyleId();
    _skyboxStyleName = skybox.SkyboxStyleName();
    _type = skybox.Type();
    _prompt = skybox.Prompt();
    _negativeText = skybox.NegativeText();
    _model = skybox.Model();
}

nlohmann::ordered_json Zenithor::ToJson() const {
    JsonWriter writer;
    writer.Put("id", _id);
    writer.Put("obfuscated_id", _obfuscatedId);
    writer.Put("skybox_style_id", _skyboxStyleId);
    writer.Put("skybox_style_name", _skyboxStyleName);
    writer.Put("type", _type);
    writer.Put("Prompt", _prompt);
    writer.Put("NegativeText", _negativeText);
    writer.PutEnum("Model", _model);
    return writer.Json();
}

engine::Ref<Zenithor> Zenithor::FromJson(const nlohmann::json& json) {
    // Throws for anything but an object, before an asset is made. Absent numbers then read as 0
    // and absent texts as empty.
    JsonReader reader(json, "Zenithor");
    auto asset = engine::MakeObject<Zenithor>();
    asset->_id = reader.Int("id");
    asset->_obfuscatedId = reader.Text("obfuscated_id");
    asset->_skyboxStyleId = reader.Int("skybox_style_id");
    asset->_skyboxStyleName = reader.Text("skybox_style_name");
    asset->_type = reader.Text("type");
    asset->_prompt = reader.Text("Prompt");
    asset->_negativeText = reader.Text("NegativeText");
    // An absent model is the enumeration's 0, which is no model: keep the asset's default.
    if (reader.Has("Model")) asset->_model = reader.Enum<SkyboxModel>("Model");
    return asset;
}

// Clearing each reference after its object is destroyed makes a second call do nothing, and lets
// the asset be filled again.
void Zenithor::DestroyContents() {
    if (_skyboxTexture) engine::ObjectUtils::Destroy(_skyboxTexture);
    if (_depthTexture) engine::ObjectUtils::Destroy(_depthTexture);
    if (_skyboxMaterial) engine::ObjectUtils::Destroy(_skyboxMaterial);
    if (_depthMaterial) engine::ObjectUtils::Destroy(_depthMaterial);
    _skyboxTexture = nullptr;
    _depthTexture = nullptr;
    _skyboxMaterial = nullptr;
    _depthMaterial = nullptr;
}

}  // namespace vellacor
