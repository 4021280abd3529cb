#pragma once
// What the caller wants generated: prompt, style, optional negative text, seed, remix source,
// depth quality, and an optional control image that steers the composition. Absent options send
// nothing. The request owns its control image stream until the generation has copied it.

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/object.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/skybox/skybox_style.hpp"

namespace vellacor {

class SkyboxRequest {
public:
    // Without a control image. SkyboxStyleId is the style's Id, or 0 without a style.
    SkyboxRequest(const SkyboxStylePtr& style, std::string prompt, std::string negativeText = {},
                  std::optional<bool> enhancePrompt = std::nullopt,
                  std::optional<std::int32_t> seed = std::nullopt,
                  std::optional<std::int32_t> remixImagineId = std::nullopt,
                  std::optional<bool> hqDepth = std::nullopt);
    // With a control image given as a texture: it is encoded as PNG (top row first, as image
    // files are), named after the texture plus ".png" when it has a name. An absent texture sends
    // no control image. Throws ArgumentNullException without a style.
    SkyboxRequest(const SkyboxStylePtr& style, std::string prompt,
                  const engine::Ref<engine::Texture2D>& controlImage, std::string negativeText = {},
                  std::optional<bool> enhancePrompt = std::nullopt,
                  std::optional<std::int32_t> seed = std::nullopt,
                  std::optional<std::int32_t> remixImagineId = std::nullopt,
                  std::optional<bool> hqDepth = std::nullopt);
    // With a control image stream (taken over) and its file name ("control_image.png" when
    // blank). The control model is "scribble" for a Model 2 style, else "remix". Throws
    // ArgumentNullException without a style.
    SkyboxRequest(const SkyboxStylePtr& style, std::string prompt,
                  std::unique_ptr<std::istream> controlImage, std::string controlImageFileName,
                  std::string negativeText = {}, std::optional<bool> enhancePrompt = std::nullopt,
                  std::optional<std::int32_t> seed = std::nullopt,
                  std::optional<std::int32_t> remixImagineId = std::nullopt,
                  std::optional<bool> hqDepth = std::nullopt);

    SkyboxRequest(SkyboxRequest&&) noexcept = default;
    SkyboxRequest& operator=(SkyboxRequest&&) noexcept = default;
    SkyboxRequest(const SkyboxRequest&) = delete;
    SkyboxRequest& operator=(const SkyboxRequest&) = delete;

    const std::string& Prompt() const { return _prompt; }
    const std::string& NegativeText() const { return _negativeText; }
    std::optional<bool> EnhancePrompt() const { return _enhancePrompt; }
    std::optional<std::int32_t> Seed() const { return _seed; }
    std::optional<std::int32_t> SkyboxStyleId() const { return _skyboxStyleId; }
    std::optional<std::int32_t> RemixImagineId() const { return _remixImagineId; }
    void SetRemixImagineId(std::optional<std::int32_t> id) { _remixImagineId = id; }
    std::optional<bool> HqDepth() const { return _hqDepth; }
    // The control image stream; null when there is none (or after Release).
    std::istream* ControlImage() const { return _controlImage.get(); }
    void SetControlImage(std::unique_ptr<std::istream> stream) { _controlImage = std::move(stream); }
    const std::string& ControlImageFileName() const { return _controlImageFileName; }
    const std::string& ControlModel() const { return _controlModel; }
    void SetControlModel(std::string model) { _controlModel = std::move(model); }

    // Closes and drops the control image stream.
    void Release() { _controlImage.reset(); }

private:
    void SetControl(const SkyboxStylePtr& style, std::unique_ptr<std::istream> controlImage,
                    std::string controlImageFileName);

    std::string _prompt;
    std::string _negativeText;
    std::optional<bool> _enhancePrompt;
    std::optional<std::int32_t> _seed;
    std::optional<std::int32_t> _skyboxStyleId;
    std::optional<std::int32_t> _remixImagineId;
    std::optional<bool> _hqDepth;
    std::unique_ptr<std::istream> _controlImage;
    std::string _controlImageFileName;
    std::string _controlModel;
};

}  // namespace vellacor
