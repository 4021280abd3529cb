#pragma once
// The one way textures, materials, meshes and objects are freed: deferred to the end of the
// frame while the app plays, immediate in tools that run no frame loop.

#include "engine/core/object.hpp"

namespace engine {

struct ObjectUtils {
    static void Destroy(const Ref<Object>& object) { Object::Destroy(object); }
};

}  // namespace engine
