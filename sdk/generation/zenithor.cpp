#include "sdk/generation/zenithor.hpp"

#include "engine/core/object_utils.hpp"

namespace vellacor {

engine::Ref<Zenithor> Zenithor::FromSkyboxInfo(const SkyboxInfo& skybox) {
    auto asset = engine::MakeObject<Zenithor>();
    asset->SetMetadata(skybox);
    return asset;
}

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
