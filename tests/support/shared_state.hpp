#pragma once
// The process-wide state the SDK names (the generator's shared client and configuration, the
// cached default authentication and client settings, the sky), put back as a fresh process has
// it. Fixtures that make a generator call it before and after each test. Header-only: a folder
// that uses it links sdk_generation.

#include <optional>

#include "engine/render/render_settings.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"

namespace support {

inline void ResetSdkSharedState() {
    vellacor::VellacorSkyboxGenerator::SetVellacorClient(nullptr);
    vellacor::VellacorSkyboxGenerator::SetConfiguration(std::nullopt);
    vellacor::VellacorAuthentication::cachedDefault.reset();
    vellacor::VellacorClientSettings::cachedDefault.reset();
    engine::RenderSettings::SetSkybox(nullptr);
}

}  // namespace support
