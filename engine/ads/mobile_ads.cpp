/*
 * Keeps the process-wide ad settings in one state object, built on first use, and guards every
 * read and write of it with one mutex. Strings pass in and out by value, so no caller holds a
 * reference into the guarded state. Initialize takes its copy of the server address under the lock
 * and reports it afterwards.
 */
#include "engine/ads/mobile_ads.hpp"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/async/main_thread.hpp"

namespace engine {
namespace {
struct State {
    std::mutex mutex;
    bool initialized = false;
    std::string serverUrl;
    float scale = 1.0f;
};
State& S() {
    static State state;
    return state;
}
}  // namespace

void MobileAds::Initialize(InitializationCallback onComplete) {
    InitializationStatus status;
    {
        // The lock ends with this block, before the callback: std::mutex is not recursive, so a
        // callback run in place that asked for AdServerUrl() would lock it twice.
        std::lock_guard lock(S().mutex);
        S().initialized = true;
        status.adServerUrl = S().serverUrl;
    }
    if (!onComplete) return;
    if (MainThread::IsInitialized()) {
        MainThread::Post([onComplete = std::move(onComplete), status] { onComplete(status); });
    } else {
        onComplete(status);
    }
}

bool MobileAds::IsInitialized() {
    std::lock_guard lock(S().mutex);
    return S().initialized;
}

void MobileAds::SetAdServerUrl(std::string url) {
    std::lock_guard lock(S().mutex);
    S().serverUrl = std::move(url);
}

std::string MobileAds::AdServerUrl() {
    std::lock_guard lock(S().mutex);
    return S().serverUrl;
}

void MobileAds::SetScaleFactor(float factor) {
    // The finite test is needed beside the sign test, because NaN <= 0 is false and infinity is
    // above 0.
    if (!std::isfinite(factor) || factor <= 0) throw std::invalid_argument("the ad scale factor must be above 0");
    std::lock_guard lock(S().mutex);
    S().scale = factor;
}

float MobileAds::ScaleFactor() {
    std::lock_guard lock(S().mutex);
    return S().scale;
}

void MobileAds::Reset() {
    std::lock_guard lock(S().mutex);
    S().initialized = false;
    S().serverUrl.clear();
    S().scale = 1.0f;
}

}  // namespace engine
