#include "service/scene_recipe.hpp"

#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace service {
namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            current.push_back(static_cast<char>(std::tolower(u)));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

// True when a word starts with one of the stems ("mountain" matches "mountains").
bool Mentions(const std::vector<std::string>& words, std::initializer_list<std::string_view> stems) {
    for (const auto& word : words) {
        for (auto stem : stems) {
            if (word.size() >= stem.size() && word.compare(0, stem.size(), stem) == 0) return true;
        }
    }
    return false;
}

struct NamedColour {
    std::string_view name;
    Rgb colour;
};

constexpr std::array kColours{
    NamedColour{"red", {0.9f, 0.12f, 0.08f}},     NamedColour{"crimson", {0.7f, 0.05f, 0.1f}},
    NamedColour{"orange", {1.0f, 0.4f, 0.08f}},   NamedColour{"gold", {1.0f, 0.7f, 0.2f}},
    NamedColour{"yellow", {1.0f, 0.85f, 0.2f}},   NamedColour{"green", {0.2f, 0.8f, 0.3f}},
    NamedColour{"emerald", {0.1f, 0.7f, 0.35f}},  NamedColour{"teal", {0.1f, 0.6f, 0.6f}},
    NamedColour{"cyan", {0.1f, 0.8f, 0.9f}},      NamedColour{"turquoise", {0.2f, 0.8f, 0.75f}},
    NamedColour{"blue", {0.15f, 0.3f, 1.0f}},     NamedColour{"azure", {0.3f, 0.55f, 1.0f}},
    NamedColour{"purple", {0.55f, 0.15f, 0.8f}},  NamedColour{"violet", {0.6f, 0.3f, 0.95f}},
    NamedColour{"magenta", {0.9f, 0.1f, 0.7f}},   NamedColour{"pink", {1.0f, 0.45f, 0.65f}},
    NamedColour{"silver", {0.75f, 0.78f, 0.82f}}, NamedColour{"white", {0.95f, 0.95f, 0.95f}},
};

}  // namespace

SceneRecipe SceneRecipe::FromText(std::string_view prompt, std::string_view negativeText,
                                  const StyleLook& look) {
    const auto words = Words(prompt);
    const auto negative = Words(negativeText);
    auto has = [&](std::initializer_list<std::string_view> stems) {
        return Mentions(words, stems) && !Mentions(negative, stems);
    };

    SceneRecipe recipe;
    recipe.look = look;
    if (has({"night", "midnight", "moon", "star", "galaxy", "nebula", "aurora"})) {
        recipe.time = TimeOfDay::Night;
    } else if (has({"sunset", "dusk", "evening", "twilight"})) {
        recipe.time = TimeOfDay::Sunset;
    } else if (has({"sunrise", "dawn", "morning"})) {
        recipe.time = TimeOfDay::Sunrise;
    }
    recipe.stars = recipe.time == TimeOfDay::Night && !Mentions(negative, {"star"});
    recipe.sea = has({"ocean", "sea", "beach", "coast", "lake", "water", "island", "bay", "harbo"});
    recipe.desert = has({"desert", "dune", "sand", "sahara", "canyon"});
    recipe.snow = has({"snow", "ice", "icy", "winter", "arctic", "frozen", "glacier", "frost"});
    recipe.forest = has({"forest", "jungle", "tree", "wood", "pine", "grove", "taiga"});
    recipe.city = has({"city", "town", "skyline", "urban", "metropol", "building", "street",
                       "cyberpunk", "village"});
    recipe.mountains = has({"mountain", "alps", "alpine", "peak", "volcano", "cliff", "ridge",
                            "himalaya", "summit"});
    if (recipe.snow && !Mentions(negative, {"mountain"})) recipe.mountains = true;
    recipe.hills = !recipe.mountains && !recipe.city && !Mentions(negative, {"hill"});

    if (has({"storm", "overcast", "cloudy", "rain", "fog", "mist"})) {
        recipe.cloudCover = 0.75f;
    } else if (has({"clear", "cloudless"})) {
        recipe.cloudCover = 0.15f;
    } else if (has({"cloud"})) {
        recipe.cloudCover = 0.6f;
    }
    if (Mentions(negative, {"cloud"})) recipe.clouds = false;
    if (Mentions(negative, {"sun", "moon"})) recipe.sunOrMoon = false;

    for (const auto& colour : kColours) {
        if (has({colour.name})) {
            recipe.hasColourWord = true;
            recipe.colourWord = colour.colour;
            break;
        }
    }
    return recipe;
}

}  // namespace service
