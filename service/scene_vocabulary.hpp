#pragma once
// The painter's vocabulary: every scene element it can paint, with the words and phrases that
// name it, and the shaping words that change how an element is painted. Words match whole words
// of the prompt and their usual endings ("mountain" matches "mountains" and "mountainous").

#include <cstddef>
#include <span>
#include <string_view>

namespace service {

enum class Element : unsigned char {
    // land, water and what stands on them
    Beach, Palms, PineForest, BroadleafForest, Jungle, Fields, Flowers, Meadow, Hills, Mountains,
    Canyon, Cliffs, Volcano, Lake, River, Waterfall, Ocean, Islands, Ice, Glacier, Dunes, SnowGround,
    City, Towers, Neon, Village, Castle, Ruins, Road, Bridge,
    // sky, light and weather
    Clear, Cumulus, Overcast, Storm, Rain, Fog, Snowfall, Aurora, Rainbow, Sunrise, GoldenHour,
    Noon, Sunset, Dusk, Night, Stars, MilkyWay, FullMoon, HalfMoon, CrescentMoon, Planets, Nebula,
    Space,
    Count
};
inline constexpr std::size_t kElementCount = static_cast<std::size_t>(Element::Count);

// One element and the words that name it; a phrase of several words matches them in a row.
struct VocabularyEntry {
    Element element;
    std::string_view name;
    std::span<const std::string_view> words;
};

// Every element, in the order of `Element`.
std::span<const VocabularyEntry> Vocabulary();
// The entry of one element.
const VocabularyEntry& VocabularyOf(Element element);

}  // namespace service
