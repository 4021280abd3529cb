/*
 * Keeps the current device in a function-local static that starts as a null device, so Current()
 * has an object to dereference from the first call.
 */
#include "engine/render/graphics_device.hpp"

#include <stdexcept>
#include <string>

#include "engine/render/null_graphics_device.hpp"
#include "engine/render/texture.hpp"

namespace engine {
namespace {
std::shared_ptr<GraphicsDevice>& Slot() {
    static std::shared_ptr<GraphicsDevice> device = std::make_shared<NullGraphicsDevice>();
    return device;
}
}  // namespace

GraphicsDevice& GraphicsDevice::Current() { return *Slot(); }

void GraphicsDevice::ReadPixels(Texture& texture, int, std::span<std::uint8_t>, int) {
    throw std::runtime_error("the graphics device '" + std::string(Name()) + "' holds no pixels of texture '" +
                             texture.Name() + "'");
}

void GraphicsDevice::SetCurrent(std::shared_ptr<GraphicsDevice> device) {
    // Has to precede the assignment: a cube's read-back goes through Current(), which must still
    // be the device holding its pixels.
    if (device.get() != Slot().get()) Texture::ReadBackAllPending();
    Slot() = device ? std::move(device) : std::make_shared<NullGraphicsDevice>();
}

}  // namespace engine
