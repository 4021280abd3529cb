#pragma once
// What a panorama shows, read from the words of a prompt: the scene elements it names (each with
// the words that shape it: tall, dense, distant, calm...), the time of day, the weather, colour
// words and the style's look. The painter works only from this recipe and the seed, so the same
// prompt, negative text, style and seed always give the same picture. Words in the negative text
// take elements away; words the vocabulary does not know tint the colours and change the seed.

#include <array>
#include <cstdint>
#include <string_view>

#include "service/scene_vocabulary.hpp"

namespace service {

// A colour in linear light.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

// How a style treats a painting. The first four are grading: a tint multiplied in, saturation and
// contrast around mid grey, and a number of soft tone steps (0 = smooth) for flat, illustrated
// looks. The rest are treatments, each 0 when off: brush strokes, a watercolour wash on paper,
// ink outlines along silhouettes, flat facets of `facets` degrees, neon glow lines, pencil
// hatching on paper, film grain.
struct StyleLook {
    Rgb tint{1, 1, 1};
    float saturation = 1;
    float contrast = 1;
    int toneSteps = 0;
    float brush = 0;
    float wash = 0;
    float outline = 0;
    float facets = 0;
    float neon = 0;
    float hatching = 0;
    float grain = 0;
};

enum class TimeOfDay { Day, Sunset, Sunrise, Night, Noon, Morning, GoldenHour, Dusk };

// How one element was asked for: 1 is ordinary; the shaping words move these.
struct ElementShape {
    float size = 1;      // tall, huge / small, low
    float density = 1;   // dense, many / sparse, lone
    float distance = 1;  // distant / near
};

// The elements and palette of one panorama.
struct SceneRecipe {
    std::array<bool, kElementCount> elements{};
    std::array<ElementShape, kElementCount> shapes{};
    TimeOfDay time = TimeOfDay::Day;
    float moonPhase = 0;       // 0 full .. 1 new
    float cloudCover = 0.42f;  // 0 clear .. 1 overcast
    bool clouds = true;
    bool sunOrMoon = true;
    bool stars = false;
    bool calmWater = false, roughWater = false;
    bool autumn = false, blossom = false, tropical = false;
    bool rocky = false;  // rock in the ground and on the slopes
    bool pass = false;   // the viewer stands between two slopes (a pass, a valley)
    // The landmark the picture is about, placed in front of the view and framed to fill it: the
    // first landmark the prompt names, or the one a shaping word points at.
    bool hasSubject = false;
    Element subject = Element::Mountains;
    bool hasColourWord = false;
    Rgb colourWord;             // tints sky and light when the prompt names a colour
    bool hasUnknownTint = false;
    Rgb unknownTint;            // a hue drawn from the words the vocabulary does not know
    std::uint32_t wordHash = 0;  // all words of the prompt: mixed into the seed
    bool hasControlTint = false;
    Rgb controlTint;            // mean colour of a control image, mixed into the light
    StyleLook look;

    bool Has(Element e) const { return elements[static_cast<std::size_t>(e)]; }
    bool Subject(Element e) const { return hasSubject && subject == e; }
    const ElementShape& Shape(Element e) const { return shapes[static_cast<std::size_t>(e)]; }
    bool Night() const { return time == TimeOfDay::Night; }
    // Ground of any kind below the horizon (false for a scene out in space).
    bool HasGround() const;
    bool Sea() const { return Has(Element::Ocean) || Has(Element::Beach) || Has(Element::Islands); }

    // Reads the elements from the prompt (case-insensitively, by whole words and their plural or
    // adjective forms, and by phrases such as "palm trees") and removes those named in the
    // negative text.
    static SceneRecipe FromText(std::string_view prompt, std::string_view negativeText,
                                const StyleLook& look);
};

}  // namespace service
