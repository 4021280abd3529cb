#include "engine/render/quality_settings.hpp"

#include <atomic>

namespace engine {
namespace {
// Read by worker kernels, so atomic.
std::atomic<ColorSpace> activeColorSpace{ColorSpace::Gamma};
}  // namespace

ColorSpace QualitySettings::ActiveColorSpace() { return activeColorSpace.load(); }
void QualitySettings::SetActiveColorSpace(ColorSpace space) { activeColorSpace = space; }

}  // namespace engine
