#include "engine/render/texture.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/core/log.hpp"

namespace engine {
namespace {
std::atomic<std::size_t> g_liveTextures{0};

// Textures whose GPU copy is newer than their CPU pixels. Only the main thread marks and reads
// back, but the last handle to a texture may be dropped on any thread.
struct PendingSet {
    std::mutex mutex;
    std::unordered_set<Texture*> textures;
};
PendingSet& Pending() {
    static PendingSet set;
    return set;
}
}  // namespace

int BytesPerPixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGBA32: return 4;
        case TextureFormat::RGB24: return 3;
    }
    // Reached only by a value cast from outside the enum.
    throw std::invalid_argument("unknown texture format");
}

Texture::Texture(TextureDimension dimension, int width, int height, bool linear)
    : width_(width), height_(height), dimension_(dimension), linear_(linear) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("texture size must be positive, got " + std::to_string(width) +
                                    " x " + std::to_string(height));
    }
    ++g_liveTextures;
}

Texture::~Texture() {
    ClearReadBackPending();
    --g_liveTextures;
}

std::size_t Texture::LiveTextureCount() { return g_liveTextures.load(); }

void Texture::OnDestroy() {
    ClearReadBackPending();
    device_.Reset();
}

void Texture::MarkGpuCopyNewer() {
    if (!HasCpuPixels() || IsDestroyed()) return;
    FreeCpuPixels();
    if (readBackPending_) return;
    std::lock_guard lock(Pending().mutex);
    Pending().textures.insert(this);
    readBackPending_ = true;
}

void Texture::ClearReadBackPending() {
    if (!readBackPending_) return;
    std::lock_guard lock(Pending().mutex);
    Pending().textures.erase(this);
    readBackPending_ = false;
}

void Texture::EnsureCpuPixels() const {
    if (!readBackPending_) return;
    auto& self = const_cast<Texture&>(*this);
    self.ReadPixelsFromDevice();
    self.ClearReadBackPending();
}

void Texture::ReadBackAllPending() {
    // Held while they are read: a texture whose last handle goes on another thread meanwhile
    // waits in its destructor for the lock and is skipped here.
    std::vector<std::shared_ptr<Texture>> textures;
    {
        std::lock_guard lock(Pending().mutex);
        for (Texture* texture : Pending().textures) {
            if (auto held = std::static_pointer_cast<Texture>(texture->weak_from_this().lock())) {
                textures.push_back(std::move(held));
            }
        }
    }
    for (const auto& texture : textures) {
        try {
            texture->EnsureCpuPixels();
        } catch (const std::exception& error) {
            Log::Error("texture '" + texture->Name() + "' lost its pixels: " + error.what());
        }
    }
}

}  // namespace engine
