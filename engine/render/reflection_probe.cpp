/*
 * Merges repeated requests: after three RenderProbe() calls, one TakeRenderRequest() returns true
 * and the next false, because taking copies the whole count.
 */
#include "engine/render/reflection_probe.hpp"

#include "engine/render/render_world.hpp"

namespace engine {

int ReflectionProbe::RenderProbe() { return ++requests_; }

bool ReflectionProbe::TakeRenderRequest() {
    if (taken_ == requests_) return false;
    taken_ = requests_;
    return true;
}

void ReflectionProbe::OnEnable() { RenderWorld::Add(*this); }
void ReflectionProbe::OnDisable() { RenderWorld::Remove(*this); }

}  // namespace engine
