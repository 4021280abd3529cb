/*
 * Fills one history row from a skybox and passes the row's clicks on to callbacks. SetItemData
 * stores the item and callbacks, writes the texts and badges, then fetches the thumbnail through a
 * cache shared by the rows before it shows the row. OnEnable and OnDisable connect and disconnect
 * the controls, whose handlers act on the stored item. The like toggle is the exception: it calls
 * the service directly and takes its final state from the answer.
 */
#include "sdk/ui/history_item_behaviour.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/event_system.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "sdk/ui/culture_text.hpp"

namespace vellacor {
namespace {

// Without an event system this is false, so a routine waiting on it keeps waiting.
bool PrimaryReleasedThisFrame() {
    auto* events = engine::EventSystem::Current();
    return events && events->PrimaryReleasedThisFrame();
}

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

std::unordered_map<std::string, engine::Ref<engine::Texture2D>>& HistoryItemBehaviour::ImageCache() {
    static std::unordered_map<std::string, engine::Ref<engine::Texture2D>> cache;
    return cache;
}

engine::Task<void> HistoryItemBehaviour::SetItemData(SkyboxInfoPtr item, Callback click, Callback remove,
                                                     Callback download) {
    // Keeps the row's memory while the download runs; `self` reads false once it is destroyed.
    auto self = engine::RefTo(*this);
    // Not clickable until the thumbnail has arrived or failed; switched on again at the end.
    if (_button) _button->SetInteractable(false);
    _skybox = item;
    _clickCallback = std::move(click);
    _deleteCallback = std::move(remove);
    _downloadCallback = std::move(download);

    if (_descriptionText) _descriptionText->SetText("<b>" + item->SkyboxStyleName() + "</b> | " + item->Prompt());
    if (_timestampText) _timestampText->SetText(culture::GeneralDateTime(item->CompletedAt()));
    // Without notification, because OnValueChanged would send a favourite request to the service
    // just for filling the row.
    if (_likeToggle) _likeToggle->SetIsOnWithoutNotify(item->IsMyFavorite());
    Show(_modelBadge, item->Model() == SkyboxModel::Model3);
    // Hidden only for a key id of exactly 0; a missing id shows the badge just as a non-zero one
    // does.
    Show(_apiBadge, !item->ApiKeyId().has_value() || *item->ApiKeyId() != 0);

    try {
        auto& cache = ImageCache();
        engine::Ref<engine::Texture2D> thumbnail;
        // An entry holding an empty or destroyed texture counts as a miss and is downloaded again.
        if (auto found = cache.find(item->ObfuscatedId()); found != cache.end() && found->second) {
            thumbnail = found->second;
        } else {
            thumbnail = co_await Rest::DownloadTextureAsync(item->ThumbUrl(), {}, false, DestroyCancellationToken());
            cache[item->ObfuscatedId()] = thumbnail;
        }
        // The row may have been destroyed during the download, so `self` is tested before the
        // image is touched. The texture is in the cache by then either way.
        if (self && _thumbnailImage) _thumbnailImage->SetTexture(thumbnail);
    } catch (...) {
        auto error = std::current_exception();
        // A failed download is logged and goes no further: the row is still shown and made
        // clickable below. Cancellation isn't logged.
        if (!engine::IsCancellation(error) && !DestroyCancellationToken().IsCancellationRequested())
            engine::Log::Exception(error, "HistoryItemBehaviour.SetItemData");
    }
    if (!self) co_return;
    GameObject().SetActive(true);
    if (_button) _button->SetInteractable(true);
}

// Each handle is kept for OnDisable to unsubscribe. Without that pairing, a row disabled and
// enabled again would answer every click twice.
void HistoryItemBehaviour::OnEnable() {
    if (_button) clickHandle_ = _button->OnClick().Subscribe([this] { OnClick(); });
    if (_likeToggle) {
        likeHandle_ = _likeToggle->OnValueChanged().Subscribe(
            [this](bool value) { engine::Forget(OnLikeToggleValueChanged(value), "HistoryItemBehaviour.OnLikeToggleValueChanged"); });
    }
    if (_removeButton) removeHandle_ = _removeButton->OnClick().Subscribe([this] { OnRemoveButtonClicked(); });
    if (_downloadButton) downloadHandle_ = _downloadButton->OnClick().Subscribe([this] { OnDownloadButtonClicked(); });
    if (_exportButton) exportHandle_ = _exportButton->OnClick().Subscribe([this] { OnExportButtonClicked(); });
    if (_optionsToggle) {
        optionsHandle_ = _optionsToggle->OnValueChanged.Subscribe([this](bool on) { OnOptionsToggleValueChanged(on); });
    }
}

void HistoryItemBehaviour::OnDisable() {
    if (_button) _button->OnClick().Unsubscribe(clickHandle_);
    if (_likeToggle) _likeToggle->OnValueChanged().Unsubscribe(likeHandle_);
    if (_removeButton) _removeButton->OnClick().Unsubscribe(removeHandle_);
    if (_downloadButton) _downloadButton->OnClick().Unsubscribe(downloadHandle_);
    if (_exportButton) _exportButton->OnClick().Unsubscribe(exportHandle_);
    if (_optionsToggle) _optionsToggle->OnValueChanged.Unsubscribe(optionsHandle_);
}

void HistoryItemBehaviour::OnClick() {
    if (_clickCallback) _clickCallback(_skybox);
}

// The new value is ignored: the request asks the service to flip the favourite, and the toggle is
// then set to what the service reports.
engine::Task<void> HistoryItemBehaviour::OnLikeToggleValueChanged(bool) {
    auto self = engine::RefTo(*this);
    auto skybox = _skybox;
    if (!skybox) co_return;
    auto client = VellacorSkyboxGenerator::VellacorClient();
    // Taken before the wait, so the handler below can still ask it once the row is gone.
    auto token = DestroyCancellationToken();
    SkyboxInfoPtr answer;
    try {
        answer = co_await client->SkyboxEndpoint().ToggleFavoriteAsync(skybox->Id(), token);
    } catch (...) {
        // A request cut short because this object went away is no failure.
        if (token.IsCancellationRequested()) co_return;
        // Other failures travel to the engine::Forget call that started this task in OnEnable.
        throw;
    }
    if (self && _likeToggle && answer) _likeToggle->SetIsOnWithoutNotify(answer->IsMyFavorite());
}

void HistoryItemBehaviour::OnRemoveButtonClicked() {
    if (_deleteCallback) _deleteCallback(_skybox);
}

void HistoryItemBehaviour::OnDownloadButtonClicked() {
    if (_downloadCallback) _downloadCallback(_skybox);
}

void HistoryItemBehaviour::SetExportCallback(Callback exportWorld) {
    _exportCallback = std::move(exportWorld);
    // The export button is visible only while there is a callback; passing an empty one hides it.
    Show(_exportButton ? engine::RefTo(_exportButton->GameObject()) : engine::Ref<engine::GameObject>(),
         static_cast<bool>(_exportCallback));
}

void HistoryItemBehaviour::OnExportButtonClicked() {
    // Closes the menu before the callback runs.
    if (_optionsToggle) _optionsToggle->SetIsOn(false);
    if (_exportCallback) _exportCallback(_skybox);
}

void HistoryItemBehaviour::OnOptionsToggleValueChanged(bool isOn) {
    // Opening the menu starts a routine that closes it at the next primary release, wherever the
    // pointer is.
    if (isOn) StartRoutine([this]() -> engine::Routine { return CoListenForMouseClick(); });
}

engine::Routine HistoryItemBehaviour::CoListenForMouseClick() {
    co_await engine::EndOfFrame{};
    // The click that opened the menu was released in the frame just ended: look from the next.
    co_await engine::NextFrame{};
    while (!PrimaryReleasedThisFrame()) co_await engine::NextFrame{};
    // The menu stays open to the end of the release's frame, so handlers running in that frame
    // still find it open.
    co_await engine::EndOfFrame{};
    if (_optionsToggle) _optionsToggle->SetIsOn(false);
    // Also ends any other listener still waiting, as when the menu was closed and reopened before
    // a release was seen.
    StopAllRoutines();
}

}  // namespace vellacor
