#pragma once
// What a panorama shows, read from the words of a prompt: time of day, the terrain bands from the
// horizon inwards, weather, colour words and the style's look. The painter works only from this
// recipe and the seed, so the same prompt, negative text, style and seed always give the same
// picture. Words in the negative text take features away.

#include <cstdint>
#include <string_view>

namespace service {

// A colour in linear light.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

// How a style shifts the painting: a tint multiplied in, saturation and contrast around mid
// grey, and an optional number of tone steps (0 = smooth) for flat, illustrated looks.
struct StyleLook {
    Rgb tint{1, 1, 1};
    float saturation = 1;
    float contrast = 1;
    int toneSteps = 0;
};

enum class TimeOfDay { Day, Sunset, Sunrise, Night };

// The features and palette of one panorama.
struct SceneRecipe {
    TimeOfDay time = TimeOfDay::Day;
    bool sea = false;
    bool desert = false;
    bool snow = false;
    bool forest = false;
    bool city = false;
    bool mountains = false;
    bool hills = false;      // gentle far relief when no other terrain was named
    bool clouds = true;
    bool sunOrMoon = true;
    bool stars = false;
    float cloudCover = 0.45f;  // 0 clear .. 1 overcast
    bool hasColourWord = false;
    Rgb colourWord;            // tints sky and light when the prompt names a colour
    bool hasControlTint = false;
    Rgb controlTint;           // mean colour of a control image, mixed into the light
    StyleLook look;

    // Reads the features from the prompt (case-insensitively, by whole-word prefixes such as
    // "mountain" for "mountains") and removes those named in the negative text.
    static SceneRecipe FromText(std::string_view prompt, std::string_view negativeText,
                                const StyleLook& look);
};

}  // namespace service
