/*
 * Runs a banner's life around one shared Impl that holds the widgets, the current creative and the
 * load under way. LoadAd starts a fetch; its completion swaps in the new creative, and Refresh
 * then decides whether the strip is active. The completion and the button's handler hold only weak
 * pointers to Impl, so either may fire after the view is gone. Once Destroy has set its flag,
 * later loads, clicks and refreshes do nothing.
 */
#include "engine/ads/banner_view.hpp"

#include "engine/ads/ad_canvas.hpp"
#include "engine/ads/ad_provider.hpp"
#include "engine/ads/mobile_ads.hpp"
#include "engine/async/cancellation_token.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace engine {

struct BannerView::Impl : std::enable_shared_from_this<Impl> {
    std::string adUnitId;
    AdSize size;
    AdPosition position;
    detail::BannerWidgets widgets;
    std::optional<AdCreative> creative;
    // Set exactly while a load is under way. Its address also tells a completion whether it still
    // belongs to the current load.
    std::unique_ptr<CancellationTokenSource> loading;
    bool hidden = false;
    bool destroyed = false;
    Event<> loaded;
    Event<const AdError&> failed;
    Event<> clicked;

    // Builds the canvas if there is none, or if a scene load has destroyed it. It needs
    // weak_from_this, so Impl must already be owned by a shared_ptr; that is why BannerView's
    // constructor calls it and not Impl's own.
    void EnsureWidgets() {
        if (widgets.root) return;
        widgets = detail::BuildBannerCanvas(size, position);
        std::weak_ptr<Impl> weak = weak_from_this();
        widgets.button->OnClick().Subscribe([weak] {
            if (auto self = weak.lock()) self->Click();
        });
        // A rebuilt canvas starts without a texture, so the creative still held is put back on it.
        if (creative) widgets.picture->SetTexture(creative->image);
    }

    // The strip is active only with a creative and no Hide in force. When it should be invisible
    // and has no canvas, none is built just to be switched off.
    void Refresh() {
        if (destroyed) return;
        const bool visible = creative && !hidden;
        if (!visible && !widgets.root) return;
        EnsureWidgets();
        widgets.root->SetActive(visible);
    }

    void Click() {
        if (destroyed || !creative) return;
        clicked.Raise();
        Application::OpenURL(creative->clickUrl);
    }

    // Clearing the source makes IsLoading false at once and makes the old load's completion fail
    // its identity test.
    void CancelLoad() {
        if (loading) loading->Cancel();
        loading.reset();
    }

    // The creative owns its texture, so the texture is destroyed explicitly before the creative is
    // dropped.
    void ReleaseCreative() {
        if (creative && creative->image) Object::Destroy(creative->image);
        creative.reset();
    }
};

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position) : impl_(std::make_shared<Impl>()) {
    impl_->adUnitId = std::move(adUnitId);
    impl_->size = size;
    impl_->position = position;
    impl_->EnsureWidgets();
}

BannerView::~BannerView() { Destroy(); }

void BannerView::LoadAd(const AdRequest& request) {
    auto& d = *impl_;
    if (d.destroyed) {
        Log::Warning("LoadAd on a destroyed banner view is ignored");
        return;
    }
    d.CancelLoad();
    d.loading = std::make_unique<CancellationTokenSource>();
    // The completion below captures this pointer, which keeps the provider alive for as long as
    // the fetch needs it.
    auto provider = std::make_shared<AdProvider>(MobileAds::AdServerUrl());
    auto task = provider->FetchAsync(d.adUnitId, AdFormat::Banner, d.size, request, d.loading->Token());
    std::weak_ptr<Impl> weak = impl_;
    // Only compared, never dereferenced, because the source may be gone by the time the completion
    // runs.
    auto* source = d.loading.get();
    task.OnCompleted([weak, task, provider, source] {
        auto self = weak.lock();
        // Drops the result if the view is gone or destroyed, if a newer LoadAd has taken over, or
        // if this load was cancelled. No event is raised in those cases.
        if (!self || self->destroyed || self->loading.get() != source || task.IsCanceled()) return;
        // Cleared before any event, so a handler sees IsLoading as false and can start the next
        // load itself.
        self->loading.reset();
        AdFetchResult result = task.IsFaulted()
                                   ? AdFetchResult{std::nullopt, AdError(AdError::InternalError, "The ad load failed.")}
                                   : task.Result();
        // A failed load returns before ReleaseCreative, so a creative from an earlier load stays
        // on screen.
        if (!result.creative) {
            self->failed.Raise(*result.error);
            return;
        }
        self->ReleaseCreative();
        self->creative = std::move(result.creative);
        self->EnsureWidgets();
        // Needed even when the widgets already existed, as they still refer to the texture just
        // destroyed.
        self->widgets.picture->SetTexture(self->creative->image);
        self->Refresh();
        self->loaded.Raise();
    });
}

void BannerView::Show() {
    impl_->hidden = false;
    impl_->Refresh();
}

void BannerView::Hide() {
    impl_->hidden = true;
    impl_->Refresh();
}

// Can be called repeatedly; the destructor calls it too. Afterwards there is no creative and no
// root, so the getters return empty values.
void BannerView::Destroy() {
    auto& d = *impl_;
    if (d.destroyed) return;
    d.CancelLoad();
    d.ReleaseCreative();
    if (d.widgets.root) Object::Destroy(d.widgets.root);
    d.widgets = {};
    d.destroyed = true;
}

const std::string& BannerView::AdUnitId() const { return impl_->adUnitId; }
AdSize BannerView::Size() const { return impl_->size; }
AdPosition BannerView::Position() const { return impl_->position; }
bool BannerView::IsLoaded() const { return impl_->creative.has_value(); }
bool BannerView::IsLoading() const { return impl_->loading != nullptr; }
// Looks at the canvas object as well as the flags, since a scene load can destroy the canvas while
// the creative is still held.
bool BannerView::IsVisible() const {
    return !impl_->destroyed && impl_->creative && !impl_->hidden && impl_->widgets.root &&
           impl_->widgets.root->ActiveSelf();
}
bool BannerView::IsDestroyed() const { return impl_->destroyed; }
ResponseInfo BannerView::GetResponseInfo() const {
    return impl_->creative ? impl_->creative->response : ResponseInfo();
}
std::string BannerView::ClickUrl() const { return impl_->creative ? impl_->creative->clickUrl : std::string(); }
Ref<GameObject> BannerView::Root() const { return impl_->widgets.root; }
void BannerView::Click() { impl_->Click(); }
Event<>& BannerView::OnBannerAdLoaded() { return impl_->loaded; }
Event<const AdError&>& BannerView::OnBannerAdLoadFailed() { return impl_->failed; }
Event<>& BannerView::OnAdClicked() { return impl_->clicked; }

}  // namespace engine
