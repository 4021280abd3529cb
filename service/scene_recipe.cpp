/*
 * Turns a prompt and a negative text into a scene recipe. Both texts are split into words and
 * matched to elements; the prompt's words that no element took can still be colours, and what is
 * left over becomes a tint made from its hash. Rules then add or drop elements, and the subject,
 * time of day, moon, stars and clouds are chosen from the result. The order matters, since each
 * rule reads the elements as the rules before it left them. Nothing is random, so with the same
 * vocabulary and look the same texts give the same recipe.
 */
#include "service/scene_recipe.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace service {
namespace {

// Lower-case words; bytes outside ASCII stay in their word, so words of any language count.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            current.push_back(u >= 'A' && u <= 'Z' ? static_cast<char>(u - 'A' + 'a') : static_cast<char>(u));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string holds an unspecified value, so it must be cleared before the
            // next word.
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::vector<std::string_view> Split(std::string_view phrase) {
    std::vector<std::string_view> parts;
    while (!phrase.empty()) {
        auto space = phrase.find(' ');
        parts.push_back(phrase.substr(0, space));
        // The last part has no space after it; going on would remove `npos` + 1, which is 0,
        // characters and loop for ever.
        if (space == std::string_view::npos) break;
        phrase.remove_prefix(space + 1);
    }
    return parts;
}

// A word is the stem itself or the stem with one of the usual endings.
bool Inflects(std::string_view word, std::string_view stem) {
    if (word.size() < stem.size() || word.compare(0, stem.size(), stem) != 0) return false;
    static constexpr std::string_view kEndings[] = {"s", "es", "y", "ies", "ed", "ing", "ous", "ern", "er", "ers", "ly", "ish", "n"};
    // The bare stem leaves an empty rest, which is not among the endings, so callers compare for
    // equality themselves. The stem is not altered either: "foggy" leaves "gy" after "fog" and
    // does not match.
    const auto rest = word.substr(stem.size());
    return std::find(std::begin(kEndings), std::end(kEndings), rest) != std::end(kEndings);
}

struct NamedColour {
    std::string_view name;
    Rgb colour;
};

constexpr NamedColour kColours[] = {
    {"red", {0.9f, 0.12f, 0.08f}},     {"crimson", {0.7f, 0.05f, 0.1f}},  {"orange", {1.0f, 0.4f, 0.08f}},
    {"gold", {1.0f, 0.7f, 0.2f}},      {"golden", {1.0f, 0.7f, 0.2f}},    {"yellow", {1.0f, 0.85f, 0.2f}},
    {"green", {0.2f, 0.8f, 0.3f}},     {"emerald", {0.1f, 0.7f, 0.35f}},  {"teal", {0.1f, 0.6f, 0.6f}},
    {"cyan", {0.1f, 0.8f, 0.9f}},      {"turquoise", {0.2f, 0.8f, 0.75f}}, {"blue", {0.15f, 0.3f, 1.0f}},
    {"azure", {0.3f, 0.55f, 1.0f}},    {"purple", {0.55f, 0.15f, 0.8f}},  {"violet", {0.6f, 0.3f, 0.95f}},
    {"magenta", {0.9f, 0.1f, 0.7f}},   {"pink", {1.0f, 0.45f, 0.65f}},    {"silver", {0.75f, 0.78f, 0.82f}},
    {"white", {0.95f, 0.95f, 0.95f}},
};

struct Shaping {
    std::string_view word;
    float size, density, distance;
};

// A word may stand here only once: the search goes on after a match, so a second entry would be
// multiplied in as well.
constexpr Shaping kShaping[] = {
    {"tall", 1.5f, 1, 1},     {"huge", 1.6f, 1, 1},      {"giant", 1.6f, 1, 1},     {"towering", 1.7f, 1, 1},
    {"high", 1.4f, 1, 1},     {"massive", 1.6f, 1, 1},   {"enormous", 1.7f, 1, 1},  {"big", 1.3f, 1, 1},
    {"vast", 1.3f, 1.3f, 1},  {"majestic", 1.4f, 1, 1},  {"soaring", 1.6f, 1, 1},   {"steep", 1.4f, 1, 1},
    {"small", 0.6f, 1, 1},    {"tiny", 0.45f, 1, 1},     {"low", 0.6f, 1, 1},       {"gentle", 0.6f, 1, 1},
    {"little", 0.6f, 1, 1},   {"short", 0.65f, 1, 1},    {"dense", 1, 1.7f, 1},     {"thick", 1, 1.6f, 1},
    {"lush", 1, 1.5f, 1},     {"many", 1, 1.6f, 1},      {"crowded", 1, 1.7f, 1},   {"busy", 1, 1.5f, 1},
    {"endless", 1, 1.5f, 1.2f}, {"sprawling", 1, 1.6f, 1}, {"sparse", 1, 0.4f, 1},  {"few", 1, 0.4f, 1},
    {"lone", 1, 0.15f, 1},    {"single", 1, 0.15f, 1},   {"lonely", 1, 0.2f, 1},    {"scattered", 1, 0.45f, 1},
    {"solitary", 1, 0.15f, 1}, {"isolated", 1, 0.25f, 1}, {"distant", 0.9f, 1, 1.7f}, {"far", 0.9f, 1, 1.6f},
    {"faraway", 0.9f, 1, 1.7f}, {"remote", 1, 0.8f, 1.5f}, {"near", 1, 1, 0.6f},    {"nearby", 1, 1, 0.6f},
    {"close", 1, 1, 0.55f},
};

constexpr std::string_view kCalm[] = {"calm", "still", "glassy", "tranquil", "serene", "peaceful", "placid", "mirror", "quiet"};
constexpr std::string_view kRough[] = {"rough", "choppy", "wild", "raging", "turbulent", "crashing", "stormy", "angry"};
constexpr std::string_view kAutumn[] = {"autumn", "autumnal", "fall"};
constexpr std::string_view kBlossom[] = {"cherry", "sakura", "spring", "blossoming"};
constexpr std::string_view kRocky[] = {"rocky", "rock", "rocks", "stony", "stone", "stones", "boulder", "boulders", "scree",
                                       "pebbles", "pebbly", "craggy", "rugged"};
constexpr std::string_view kPass[] = {"pass", "valley", "saddle"};
// Elements a picture can be about: each is framed as the subject when the prompt names it first.
constexpr Element kLandmarks[] = {Element::Mountains, Element::Volcano, Element::Cliffs, Element::Canyon,
                                  Element::Castle, Element::Ruins, Element::Islands, Element::Ice,
                                  Element::Village, Element::Waterfall, Element::Glacier};
// Words that carry no picture of their own: they neither tint nor count as unknown.
constexpr std::string_view kPlain[] = {
    "a", "an", "the", "with", "and", "of", "at", "in", "on", "over", "under", "by", "from", "to", "into",
    "onto", "above", "below", "beside", "behind", "across", "through", "between", "for", "its", "is",
    "are", "this", "that", "some", "very", "sky", "skies", "view", "landscape", "scene", "scenery",
    "panorama", "panoramic", "world", "place", "land", "lights", "light", "lit", "beautiful", "lovely",
    "360", "degree", "degrees", "hdr", "4k", "8k", "realistic", "epic", "full", "among", "along",
    "around", "under", "amid", "where", "there", "lots", "lot", "or", "as", "like", "time", "hour"};

template <std::size_t N>
bool In(const std::string_view (&list)[N], std::string_view word) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Where each element is named in a list of words, with a flag per word that some element,
// shaping word or colour took it.
struct Reading {
    // For each element the index of the word where a match begins, in the order the matches were
    // found (phrases first), not sorted. A phrase adds the index of its first word alone.
    std::array<std::vector<std::size_t>, kElementCount> at;
    std::vector<bool> taken;
};

Reading Read(const std::vector<std::string>& words) {
    Reading r;
    r.taken.assign(words.size(), false);
    // phrases first, then whole words, then inflected words: each word goes to one element
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& entry : Vocabulary()) {
            for (auto name : entry.words) {
                const auto parts = Split(name);
                if ((pass == 0) != (parts.size() > 1)) continue;
                for (std::size_t i = 0; i + parts.size() <= words.size(); ++i) {
                    bool match = true;
                    for (std::size_t k = 0; k < parts.size() && match; ++k) {
                        const auto& w = words[i + k];
                        // A taken word cannot match again. In a phrase each word may carry an
                        // ending; a single word must be equal in the second pass and carry an
                        // ending in the third.
                        match = !r.taken[i + k] && (pass < 2 ? w == parts[k] || (parts.size() > 1 && Inflects(w, parts[k]))
                                                             : Inflects(w, parts[k]));
                    }
                    if (!match) continue;
                    for (std::size_t k = 0; k < parts.size(); ++k) r.taken[i + k] = true;
                    r.at[static_cast<std::size_t>(entry.element)].push_back(i);
                }
            }
        }
    }
    return r;
}

// FNV-1a in 32 bits, with wrapping multiplication. Passing an earlier result as `hash` continues
// it: "b" hashed onto "a" equals "ab" hashed at once.
std::uint32_t Fnv(std::string_view text, std::uint32_t hash = 2166136261u) {
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// Maps a hue in 0 to 1 to a full-strength colour through three ramps set apart by a third of the
// circle: 0 gives (1, 0, 0), and 1/3 gives (0, 1, 0).
Rgb Hue(float h) {
    auto channel = [h](float offset) {
        float t = std::fabs(std::fmod(h * 6 + offset, 6.0f) - 3) - 1;
        return std::clamp(t, 0.0f, 1.0f);
    };
    return {channel(0), channel(4), channel(2)};
}

}  // namespace

bool SceneRecipe::HasGround() const {
    if (!Has(Element::Space)) return true;
    // Elements declared before Clear count as ground, so the order of the enum is part of this
    // rule. Without Space the answer is true even when nothing was named.
    for (std::size_t i = 0; i < static_cast<std::size_t>(Element::Clear); ++i) {
        if (elements[i]) return true;
    }
    return false;
}

SceneRecipe SceneRecipe::FromText(std::string_view prompt, std::string_view negativeText, const StyleLook& look) {
    const auto words = Words(prompt);
    const auto negative = Words(negativeText);
    Reading reading = Read(words);
    const Reading removed = Read(negative);

    SceneRecipe recipe;
    recipe.look = look;
    for (std::size_t e = 0; e < kElementCount; ++e) {
        // The negative text is read through the same vocabulary, so it refuses an element under
        // any of its names, not just the word the prompt used.
        recipe.elements[e] = !reading.at[e].empty() && removed.at[e].empty();
    }
    // a shaping word shapes the first element named within the next three words
    std::optional<Element> pointedSubject;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        for (const auto& s : kShaping) {
            if (w != s.word) continue;
            reading.taken[i] = true;
            std::size_t nearest = words.size(), element = kElementCount;
            for (std::size_t e = 0; e < kElementCount; ++e) {
                for (std::size_t at : reading.at[e]) {
                    // For a shaping word at 0, elements at 2 and 3 are in reach and the one at 2
                    // is shaped; one at 4 is too far.
                    if (at > i && at <= i + 3 && at < nearest) {
                        nearest = at;
                        element = e;
                    }
                }
            }
            if (element < kElementCount) {
                // The first landmark shaped this way is remembered; the negative text may have
                // refused it, so it is checked again before it becomes the subject.
                if (!pointedSubject && std::find(std::begin(kLandmarks), std::end(kLandmarks), Element(element)) !=
                                           std::end(kLandmarks)) {
                    pointedSubject = Element(element);
                }
                // Factors build up by multiplication: "huge" (1.6) and "towering" (1.7) before one
                // element make its size 2.72 times as large.
                recipe.shapes[element].size *= s.size;
                recipe.shapes[element].density *= s.density;
                recipe.shapes[element].distance *= s.distance;
            }
        }
        // These four count even if an element has taken the word, so "stormy" also roughens the
        // water; rocky and pass below need a word still free.
        if (In(kCalm, w)) recipe.calmWater = reading.taken[i] = true;
        if (In(kRough, w)) recipe.roughWater = reading.taken[i] = true;
        if (In(kAutumn, w)) recipe.autumn = reading.taken[i] = true;
        if (In(kBlossom, w)) recipe.blossom = reading.taken[i] = true;
        if (In(kRocky, w) && !reading.taken[i]) recipe.rocky = reading.taken[i] = true;
        if (In(kPass, w) && !reading.taken[i]) recipe.pass = reading.taken[i] = true;
        if (In(kPlain, w)) reading.taken[i] = true;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (reading.taken[i]) continue;
        for (const auto& colour : kColours) {
            if (words[i] == colour.name) {
                bool refused = std::find(negative.begin(), negative.end(), words[i]) != negative.end();
                // The first colour that is not refused wins. "Red and blue" with "red" in the
                // negative text gives blue, and red is marked as taken either way, so it does not
                // turn into an unknown tint.
                if (!recipe.hasColourWord && !refused) {
                    recipe.hasColourWord = true;
                    recipe.colourWord = colour.colour;
                }
                reading.taken[i] = true;
            }
        }
    }
    std::uint32_t all = 2166136261u, unknown = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A space goes in before each word, so "ab c" and "a bc" hash differently. Letter case and
        // ASCII punctuation are gone by now: "Red, sky" and "red sky" give one hash.
        all = Fnv(words[i], Fnv(" ", all));
        if (!reading.taken[i]) unknown = Fnv(words[i], unknown == 0 ? 2166136261u : Fnv(" ", unknown));
    }
    recipe.wordHash = all;
    if (unknown != 0) {
        recipe.hasUnknownTint = true;
        // 3600 steps round the colour circle: a hash of 4800 leaves 1200, a hue of 1/3, which is
        // green.
        recipe.unknownTint = Hue(static_cast<float>(unknown % 3600u) / 3600.0f);
    }

    // Elements brought in by a rule go through `set`, so the negative text can keep out what the
    // prompt did not name but a rule would add.
    auto set = [&](Element e) {
        if (removed.at[static_cast<std::size_t>(e)].empty()) recipe.elements[static_cast<std::size_t>(e)] = true;
    };
    auto has = [&](Element e) { return recipe.Has(e); };
    // "forest" or "trees" next to a named kind of tree means that kind, not broad-leaf trees too
    if (has(Element::PineForest) || has(Element::Palms) || has(Element::Jungle)) {
        // Stays true when broad-leaf trees were not named at all, and clearing the element then
        // changes nothing. One word outside the list below keeps them.
        bool onlyGeneric = true;
        for (std::size_t at : reading.at[static_cast<std::size_t>(Element::BroadleafForest)]) {
            const auto& w = words[at];
            bool generic = false;
            for (std::string_view g : {"forest", "wood", "woods", "woodland", "tree", "grove"}) generic = generic || w == g || Inflects(w, g);
            onlyGeneric = onlyGeneric && generic;
        }
        if (onlyGeneric) recipe.elements[static_cast<std::size_t>(Element::BroadleafForest)] = false;
    }
    // "sand" in a desert is the desert's own: no beach (and no sea) unless a shore is named
    if (has(Element::Dunes) && has(Element::Beach)) {
        // Must be settled before the beach rule below, which would already have brought in the
        // sea.
        bool onlySand = true;
        for (std::size_t at : reading.at[static_cast<std::size_t>(Element::Beach)]) {
            onlySand = onlySand && (words[at] == "sand" || words[at] == "sandy" || Inflects(words[at], "sand"));
        }
        if (onlySand) recipe.elements[static_cast<std::size_t>(Element::Beach)] = false;
    }
    // elements that bring what they stand on or in
    recipe.tropical = has(Element::Palms) || has(Element::Jungle);
    // Palms alone bring a beach, and the next line then brings the sea; beside a lake they bring
    // neither.
    if (has(Element::Palms) && !has(Element::Dunes) && !has(Element::City) && !has(Element::Lake)) set(Element::Beach);
    if (has(Element::Beach) && !has(Element::Lake) && !has(Element::River)) set(Element::Ocean);
    if (has(Element::Islands)) set(Element::Ocean);
    if (has(Element::Waterfall)) {
        set(Element::Cliffs);
        // Islands bring the sea before this test, so a waterfall among them gets no river.
        if (!has(Element::Lake) && !has(Element::Ocean)) set(Element::River);
    }
    if (has(Element::Bridge) && !has(Element::River) && !has(Element::Lake) && !has(Element::Ocean) && !has(Element::Canyon)) {
        set(Element::River);
    }
    if (has(Element::Towers) || has(Element::Neon)) set(Element::City);
    if (has(Element::Glacier)) {
        set(Element::Mountains);
        set(Element::Ice);
    }
    if (has(Element::Storm)) set(Element::Rain);
    // a pass runs between slopes: mountains unless the prompt names other ones
    if (recipe.pass && !has(Element::Hills) && !has(Element::Cliffs) && !has(Element::Canyon)) set(Element::Mountains);
    // autumn colours broad leaves: a forest in autumn has broad-leaf trees among its pines
    if (recipe.autumn && has(Element::PineForest)) set(Element::BroadleafForest);

    // the subject: the landmark a shaping word points at, else the first one named
    std::size_t firstAt = words.size();
    for (Element e : kLandmarks) {
        if (!has(e)) continue;
        const auto& at = reading.at[static_cast<std::size_t>(e)];
        // An element that only a rule brought in has no word of its own, so it cannot become the
        // subject here.
        if (!at.empty() && at.front() < firstAt) {
            firstAt = at.front();
            recipe.subject = e;
            recipe.hasSubject = true;
        }
    }
    // A landmark named first gives way: a castle loses to mountains that "towering" points at.
    if (pointedSubject && has(*pointedSubject)) {
        recipe.subject = *pointedSubject;
        recipe.hasSubject = true;
    }
    if (!recipe.hasSubject && recipe.pass && has(Element::Mountains)) {
        recipe.subject = Element::Mountains;
        recipe.hasSubject = true;
    }
    // a glacier is the ice on the mountains it brings
    if (recipe.Subject(Element::Glacier)) recipe.subject = Element::Mountains;
    // icebergs are a subject out on the water only
    if (recipe.Subject(Element::Ice) && !recipe.Sea()) recipe.hasSubject = false;

    // Fixed before Neon adds Night, so neon means night only when the prompt names no time: neon
    // at sunset stays at sunset.
    const bool explicitTime = has(Element::Sunrise) || has(Element::GoldenHour) || has(Element::Noon) ||
                              has(Element::Sunset) || has(Element::Dusk) || has(Element::Night);
    const bool nightSky = has(Element::Stars) || has(Element::MilkyWay) || has(Element::Aurora) ||
                          has(Element::FullMoon) || has(Element::HalfMoon) || has(Element::CrescentMoon) ||
                          has(Element::Nebula) || has(Element::Space);
    if (has(Element::Neon) && !explicitTime) set(Element::Night);
    // a named time of day wins over the moon or stars named with it ("a crescent moon at dusk")
    const bool explicitDay = has(Element::Sunrise) || has(Element::GoldenHour) || has(Element::Noon) ||
                             has(Element::Sunset) || has(Element::Dusk);
    // Stars or a moon at sunset leave it sunset, while an aurora, the Milky Way, a nebula or space
    // turns even a named day into night. If no branch applies, `time` keeps its default.
    if (has(Element::Night) || (nightSky && (!explicitDay || has(Element::Space) || has(Element::Nebula) ||
                                             has(Element::Aurora) || has(Element::MilkyWay)))) {
        recipe.time = TimeOfDay::Night;
    } else if (has(Element::Dusk)) {
        recipe.time = TimeOfDay::Dusk;
    } else if (has(Element::Sunset)) {
        recipe.time = TimeOfDay::Sunset;
    } else if (has(Element::Sunrise)) {
        recipe.time = TimeOfDay::Sunrise;
    } else if (has(Element::GoldenHour)) {
        recipe.time = TimeOfDay::GoldenHour;
    } else if (has(Element::Noon)) {
        bool morning = std::find(words.begin(), words.end(), "morning") != words.end();
        recipe.time = morning ? TimeOfDay::Morning : TimeOfDay::Noon;
    }
    // Keeps the element in step with the chosen time, unless the negative text refuses it; the
    // time stays Night even then.
    if (recipe.time == TimeOfDay::Night && !has(Element::Space)) set(Element::Night);
    recipe.moonPhase = has(Element::CrescentMoon) ? 0.82f : has(Element::HalfMoon) ? 0.5f : 0.0f;
    if (std::find(words.begin(), words.end(), "new") != words.end() && has(Element::CrescentMoon)) recipe.moonPhase = 0.93f;
    recipe.stars = (recipe.time == TimeOfDay::Night || recipe.time == TimeOfDay::Dusk) && removed.at[static_cast<std::size_t>(Element::Stars)].empty();

    // The first match decides. Storm has also set Rain by now, so testing Rain earlier would give
    // 0.85 instead of 0.97. If nothing matches, the default stays.
    if (has(Element::Storm)) {
        recipe.cloudCover = 0.97f;
    } else if (has(Element::Overcast)) {
        recipe.cloudCover = 0.93f;
    } else if (has(Element::Rain) || has(Element::Snowfall)) {
        recipe.cloudCover = 0.85f;
    } else if (has(Element::Clear)) {
        recipe.cloudCover = 0.1f;
    } else if (has(Element::Cumulus)) {
        recipe.cloudCover = 0.55f;
    } else if (has(Element::Fog)) {
        recipe.cloudCover = 0.6f;
    } else if (recipe.time == TimeOfDay::Night && (has(Element::Stars) || has(Element::MilkyWay) || has(Element::Aurora))) {
        recipe.cloudCover = 0.2f;  // a starry night is a clear one
    }
    // A cap, not a value: a storm's 0.97 falls to 0.5 and a clear sky's 0.1 stays.
    if (has(Element::Rainbow)) recipe.cloudCover = std::min(recipe.cloudCover, 0.5f);  // the sun breaks through
    if (has(Element::Space) && !recipe.HasGround()) recipe.clouds = false;
    if (!removed.at[static_cast<std::size_t>(Element::Cumulus)].empty()) recipe.clouds = false;
    for (auto w : negative) {
        // Compared as plain words, so other names of the sun or moon in the negative text do not
        // count here.
        if (w == "sun" || w == "moon") recipe.sunOrMoon = false;
    }
    return recipe;
}

}  // namespace service
