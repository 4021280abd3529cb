#include "engine/render/reflection_probe.hpp"

namespace engine {

int ReflectionProbe::RenderProbe() { return ++requests_; }

bool ReflectionProbe::TakeRenderRequest() {
    if (taken_ == requests_) return false;
    taken_ = requests_;
    return true;
}

}  // namespace engine
