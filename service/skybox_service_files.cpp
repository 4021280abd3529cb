// Files the service paints when a client first asks for them instead of at start: a start that
// painted every style's preview and the seeded records' pictures took seconds (far more under
// sanitizers), and most runs never look at them.

#include "service/detail/skybox_service_impl.hpp"

namespace service {
namespace {

constexpr int kPreviewWidth = 256;  // 2:1, as the style picker shows it

// The style whose preview `name` is ("style-101-preview.jpg" or .png), if it is one.
std::optional<int> PreviewStyleId(const std::string& name) {
    static const std::string prefix = "style-";
    static const std::string suffix = "-preview";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < prefix.size() + suffix.size()) return std::nullopt;
    if (name.compare(dot - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
    const auto id = ParseInteger(name.substr(prefix.size(), dot - suffix.size() - prefix.size()));
    if (!id || *id <= 0 || *id > std::numeric_limits<int>::max()) return std::nullopt;
    if (name != StylePreviewJpg(int(*id)) && name != StylePreviewPng(int(*id))) return std::nullopt;
    return int(*id);
}

// The obfuscated id of the skybox whose own picture `name` is, if it names one.
std::optional<std::string> SkyboxOfFile(const std::string& name) {
    for (auto fileName : {PanoramaFileName, DepthFileName, ThumbnailFileName}) {
        const std::string suffix = fileName("");
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return name.substr(0, name.size() - suffix.size());
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SkyboxService::Impl::PaintOnFirstUse(const std::string& name) {
    if (auto styleId = PreviewStyleId(name)) {
        const auto* style = StyleCatalogue::Default().FindStyle(*styleId);
        if (!style) return std::nullopt;
        std::lock_guard lock(previewMutex);
        if (auto bytes = files->ReadFile(name)) return bytes;  // painted while this request waited
        PanoramaPainter painter(SceneRecipe::FromText(style->previewPrompt, "", style->look),
                                static_cast<std::uint32_t>(style->id));
        const auto rgb = painter.PaintRgb8(kPreviewWidth);
        auto png = engine::EncodePng(rgb.data(), kPreviewWidth, kPreviewWidth / 2, 3);
        auto jpg = engine::EncodeJpeg(rgb.data(), kPreviewWidth, kPreviewWidth / 2, 3, 85);
        files->WriteFile(StylePreviewPng(style->id), png);
        files->WriteFile(StylePreviewJpg(style->id), jpg);
        return name == StylePreviewPng(style->id) ? std::move(png) : std::move(jpg);
    }
    if (auto obfuscatedId = SkyboxOfFile(name)) {
        auto row = store->GetSkyboxByObfuscatedId(*obfuscatedId);
        // Only a finished skybox has pictures; a running job's appear when it completes.
        if (!row || row->status != kComplete || row->painted) return std::nullopt;
        if (runner->EnsurePainted(*row)) return files->ReadFile(name);
        // Another instance holds the painting: its files appear within its lease.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.leaseSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto bytes = files->ReadFile(name)) return bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return std::nullopt;
}

}  // namespace service
