#pragma once
// Project-wide rendering settings. The colour space says how colours are stored and blended: in
// gamma space (the default) textures are used as they are; in linear space sRGB textures are
// decoded first, and the CPU conversions turn sampled colours from gamma to linear themselves.

namespace engine {

enum class ColorSpace { Gamma, Linear };

class QualitySettings {
public:
    static ColorSpace ActiveColorSpace();
    static void SetActiveColorSpace(ColorSpace space);
};

}  // namespace engine
