#pragma once
// One row of the history browser: the thumbnail, "<b>style</b> | prompt", the completion time, a
// like toggle, the model 3 and API badges, and an options menu (the options toggle's OnObjects)
// with delete and download. A row is made hidden and shows itself once its thumbnail step has
// ended, so rows appear one by one as their thumbnails arrive. Thumbnails are kept for the whole
// process in one cache shared by all rows, keyed by the record's ObfuscatedId.
//
// Settings are wired by the row template; the callbacks are given by the history panel.

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/toggle.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/ui/multi_toggle.hpp"

namespace vellacor {

class HistoryItemBehaviour : public engine::Component {
public:
    using Callback = std::function<void(SkyboxInfoPtr)>;

    // Shows `item`: texts, like state and badges at once, the thumbnail from the cache or the
    // download cache; then shows the row and makes its button usable. Started and not awaited.
    engine::Task<void> SetItemData(SkyboxInfoPtr item, Callback click, Callback remove, Callback download);
    // The options menu's "Export world (.glb)" entry; without a callback the entry is hidden.
    void SetExportCallback(Callback exportWorld);

    void OnClick();
    // Asks the service to flip the favourite and shows its answer (the value is not used).
    engine::Task<void> OnLikeToggleValueChanged(bool value);
    void OnRemoveButtonClicked();
    void OnDownloadButtonClicked();
    void OnExportButtonClicked();
    // Turning the options menu on starts listening for the next click anywhere, which closes it.
    void OnOptionsToggleValueChanged(bool isOn);
    engine::Routine CoListenForMouseClick();

    // The thumbnails of every row, for the life of the process.
    static std::unordered_map<std::string, engine::Ref<engine::Texture2D>>& ImageCache();

    const SkyboxInfoPtr& Skybox() const { return _skybox; }

    // --- settings, wired by the row template (named as the layout names them) ---
    engine::Ref<engine::Button> _button;
    engine::Ref<engine::RawImage> _thumbnailImage;
    engine::Ref<engine::Label> _descriptionText;
    engine::Ref<engine::Label> _timestampText;
    engine::Ref<engine::Toggle> _likeToggle;
    engine::Ref<engine::Button> _removeButton;
    engine::Ref<engine::Button> _downloadButton;
    engine::Ref<engine::Button> _exportButton;
    engine::Ref<MultiToggle> _optionsToggle;
    engine::Ref<engine::GameObject> _modelBadge;
    engine::Ref<engine::GameObject> _apiBadge;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { StopAllRoutines(); }

private:
    SkyboxInfoPtr _skybox;
    Callback _clickCallback;
    Callback _deleteCallback;
    Callback _downloadCallback;
    Callback _exportCallback;
    engine::EventHandle clickHandle_ = 0, likeHandle_ = 0, removeHandle_ = 0, downloadHandle_ = 0, exportHandle_ = 0,
                        optionsHandle_ = 0;
};

}  // namespace vellacor
