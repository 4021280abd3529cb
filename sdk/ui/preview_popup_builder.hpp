#pragma once
// Builds the details popup in code: a backdrop over the screen and a card ("PreviewPopup") that
// fits the screen in both orientations, with the draggable 360° view ("PreviewView", seen by
// "PreviewCamera" on the sphere "PreviewSkybox", which stand apart from the scene's own sky),
// the depth picture and the detail lines. Objects carry the names of the fields they stand for
// (TitleText, Model3Tag, StatusText, PromptText, NegativeTextTitle, NegativePromptScrollRect,
// NegativePromptText, DepthMapText, DepthPreviewImage, DepthMapStatusText, SeedText, StyleText,
// TypeText, DateCompletedText, RemixDetails, LikeToggle, ViewButton, CloseButton).

#include <functional>

#include "engine/core/game_object.hpp"
#include "sdk/ui/skybox_preview_popup.hpp"

namespace vellacor {

struct PreviewPopupPartners {
    engine::Ref<VellacorSkyboxGenerator> generator;
    std::function<void()> toggleHistoryPanel;
};

class PreviewPopupBuilder {
public:
    // The popup under `parent` (a canvas or a full-screen rectangle), hidden.
    static engine::Ref<SkyboxPreviewPopup> Build(engine::GameObject& parent, const PreviewPopupPartners& partners);
};

}  // namespace vellacor
