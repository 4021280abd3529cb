#pragma once
// What the current GL context offers, read once by the device and handed to its parts, so that
// none of them takes a row of bare bools.

namespace engine {

struct GlContextFeatures {
    bool gles = false;            // OpenGL ES rather than desktop GL
    bool computeShaders = false;  // GL 4.3 or GLES 3.1
};

}  // namespace engine
