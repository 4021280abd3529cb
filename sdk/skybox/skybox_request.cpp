/*
 * Builds a generation request whose control image, if any, is a stream the request owns. The
 * texture and stream constructors both delegate to the plain one and then call SetControl, which
 * stores the stream, settles its file name and derives the control model from the style. A texture
 * is first encoded to PNG in memory, so from there on both forms are handled alike.
 */
#include "sdk/skybox/skybox_request.hpp"

#include <sstream>

#include "engine/io/image_codec.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

namespace {

std::unique_ptr<std::istream> EncodeControlImage(const engine::Ref<engine::Texture2D>& image) {
    if (!image) return nullptr;
    const int width = image->Width();
    const int height = image->Height();
    // Bytes per pixel serves as the channel count, which fits formats with one byte per channel:
    // 8-bit RGBA gives 4.
    const int channels = engine::BytesPerPixel(image->Format());
    auto pixels = std::as_const(*image).RawData();
    // Image files start at the top row, textures at the bottom one: encoded from the bottom up,
    // with no flipped copy of a picture that may be 6144 x 3072.
    auto png = engine::EncodePngBottomRowFirst(pixels.data(), width, height, channels);
    std::string text(png.begin(), png.end());
    png = {};
    // The stream holds its own text, so it no longer depends on the texture.
    return std::make_unique<std::istringstream>(std::move(text), std::ios::in | std::ios::binary);
}

// A texture named "Sketch" gives "Sketch.png". Without a texture or a name the result is empty,
// and SetControl puts its default in.
std::string ControlImageName(const engine::Ref<engine::Texture2D>& image) {
    if (!image || IsBlank(image->Name())) return {};
    return image->Name() + ".png";
}

}  // namespace

SkyboxRequest::SkyboxRequest(const SkyboxStylePtr& style, std::string prompt,
                             std::string negativeText, std::optional<bool> enhancePrompt,
                             std::optional<std::int32_t> seed,
                             std::optional<std::int32_t> remixImagineId,
                             std::optional<bool> hqDepth)
    : _prompt(std::move(prompt)),
      _negativeText(std::move(negativeText)),
      _enhancePrompt(enhancePrompt),
      _seed(seed),
      _skyboxStyleId(StyleId(style)),
      _remixImagineId(remixImagineId),
      _hqDepth(hqDepth) {}

SkyboxRequest::SkyboxRequest(const SkyboxStylePtr& style, std::string prompt,
                             const engine::Ref<engine::Texture2D>& controlImage,
                             std::string negativeText, std::optional<bool> enhancePrompt,
                             std::optional<std::int32_t> seed,
                             std::optional<std::int32_t> remixImagineId,
                             std::optional<bool> hqDepth)
    : SkyboxRequest(style, std::move(prompt), std::move(negativeText), enhancePrompt, seed,
                    remixImagineId, hqDepth) {
    // An absent texture passes a null stream, yet the style is still required and the file name
    // and control model are still set. Test ControlImage(), not those two, to learn whether there
    // is an image.
    SetControl(style, EncodeControlImage(controlImage), ControlImageName(controlImage));
}

SkyboxRequest::SkyboxRequest(const SkyboxStylePtr& style, std::string prompt,
                             std::unique_ptr<std::istream> controlImage,
                             std::string controlImageFileName, std::string negativeText,
                             std::optional<bool> enhancePrompt, std::optional<std::int32_t> seed,
                             std::optional<std::int32_t> remixImagineId,
                             std::optional<bool> hqDepth)
    : SkyboxRequest(style, std::move(prompt), std::move(negativeText), enhancePrompt, seed,
                    remixImagineId, hqDepth) {
    // The caller has given the stream up by now: if SetControl throws for a missing style, the
    // stream is destroyed too.
    SetControl(style, std::move(controlImage), std::move(controlImageFileName));
}

void SkyboxRequest::SetControl(const SkyboxStylePtr& style,
                               std::unique_ptr<std::istream> controlImage,
                               std::string controlImageFileName) {
    // The control model depends on the style's model, so a control image needs a style.
    if (!style) throw ArgumentNullException("style");
    _controlImage = std::move(controlImage);
    _controlImageFileName =
        IsBlank(controlImageFileName) ? "control_image.png" : std::move(controlImageFileName);
    // Only Model2 gives "scribble". Any other value, also one added to the enum later, falls to
    // "remix".
    _controlModel = style->Model() == SkyboxModel::Model2 ? "scribble" : "remix";
}

}  // namespace vellacor
