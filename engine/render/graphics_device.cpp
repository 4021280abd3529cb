/*
 * Keeps the current device in a static made on first use and never leaves it empty: SetCurrent
 * replaces nullptr with a new null device, so Current() can dereference without a test.
 */
#include "engine/render/graphics_device.hpp"

#include "engine/render/null_graphics_device.hpp"

namespace engine {
namespace {
std::shared_ptr<GraphicsDevice>& Slot() {
    static std::shared_ptr<GraphicsDevice> device = std::make_shared<NullGraphicsDevice>();
    return device;
}
}  // namespace

GraphicsDevice& GraphicsDevice::Current() { return *Slot(); }

void GraphicsDevice::SetCurrent(std::shared_ptr<GraphicsDevice> device) {
    Slot() = device ? std::move(device) : std::make_shared<NullGraphicsDevice>();
}

}  // namespace engine
