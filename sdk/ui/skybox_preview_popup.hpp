#pragma once
// The details popup of one earlier skybox, opened from the history browser: a small 360° preview
// of its panorama that the user can drag (a camera of its own), the depth map when there is one,
// the prompt and negative text, status, seed, style, type, completion date and remix origin, a
// like toggle, a view button that loads the skybox into the scene (usable while the generator
// is Ready) and a close button. The panorama and depth textures of every record shown are kept
// for the whole process; the entry is written before the download starts, so a record is
// downloaded at most once per process.
//
// Partners are settings wired by the screen builder: the generator, the history toggle of the
// main screen, the preview camera and the renderer of the preview sphere.

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/toggle.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/ui/vella_demo_camera.hpp"

namespace vellacor {

class SkyboxPreviewPopup : public engine::Component, public engine::ICancelHandler {
public:
    // Escape closes it as its close button does.
    void OnCancel() override { OnCloseButtonClicked(); }
    using State = VellacorSkyboxGenerator::State;
    static constexpr std::string_view PreviewMaterialName = "Skybox Preview Material";
    static constexpr std::string_view PanoramicShaderName = "Skybox/Panoramic";

    // The textures of one record; either may be absent (not downloaded, failed or still running).
    // A record whose download failed is tried again at its next opening.
    struct CachedTextures {
        engine::Ref<engine::Texture2D> panorama;
        engine::Ref<engine::Texture2D> depth;
        bool loading = false;  // a download for it is running
    };

    // Fills every label, starts loading the textures and shows the popup.
    void ShowPreviewPopup(SkyboxInfoPtr imagineResult);
    // The panorama material of the preview sphere, made on first use and kept while the popup
    // lives.
    const engine::Ref<engine::Material>& PreviewMaterial();

    void OnViewButtonClicked();
    void OnCloseButtonClicked();
    engine::Task<void> OnLikeToggleValueChanged(bool value);
    void Generator_OnStateChanged(State state);
    // Shows the cached textures of `result`, or downloads them (both at once) and shows them if
    // `result` is still the record shown. Started and not awaited.
    engine::Task<void> GetSkyboxTextures(SkyboxInfoPtr result);

    static std::unordered_map<std::string, CachedTextures>& ImageCache();
    const SkyboxInfoPtr& Skybox() const { return _skybox; }

    // --- settings, wired by the screen builder ---
    engine::Ref<VellaDemoCamera> _previewCamera;
    engine::Ref<engine::MeshRenderer> _previewSkyboxRenderer;
    engine::Ref<engine::Shader> _skyboxShader;
    engine::Ref<VellacorSkyboxGenerator> _generator;
    // The main screen's history toggle (closes the history panel and leaves remix mode).
    std::function<void()> _toggleHistoryPanel;
    engine::Ref<engine::Label> _titleText;
    engine::Ref<engine::RawImage> _depthPreviewImage;
    engine::Ref<engine::Toggle> _likeToggle;
    engine::Ref<engine::GameObject> _model3Tag;
    engine::Ref<engine::Label> _statusText;
    engine::Ref<engine::Label> _promptText;
    engine::Ref<engine::Label> _negativeTextTitle;
    engine::Ref<engine::ScrollRect> _negativePromptScrollRect;
    engine::Ref<engine::Label> _negativePromptText;
    engine::Ref<engine::Label> _depthMapText;
    engine::Ref<engine::Label> _depthMapStatusText;
    engine::Ref<engine::Label> _seedText;
    engine::Ref<engine::Label> _styleText;
    engine::Ref<engine::Label> _typeText;
    engine::Ref<engine::Label> _dateCompletedText;
    engine::Ref<engine::Label> _remixDetails;
    engine::Ref<engine::Button> _viewButton;
    engine::Ref<engine::Button> _closeButton;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowTextures(const CachedTextures& textures);

    SkyboxInfoPtr _skybox;
    engine::Ref<engine::Material> _previewMaterial;
    engine::EventHandle viewHandle_ = 0, closeHandle_ = 0, likeHandle_ = 0, stateHandle_ = 0;
};

}  // namespace vellacor
