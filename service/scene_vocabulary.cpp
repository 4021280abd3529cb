/*
 * Holds the words and phrases that name each scene element and hands them out as one fixed table.
 * Read in scene_recipe.cpp walks the table three times: phrases, exact words, then words with an
 * ending added. A matched word is taken, so a phrase listed here also keeps its words from other
 * elements, and within a pass the earlier row wins. Entries have to be lower-case with single
 * spaces, as prompts are split that way and an entry with a hyphen would match nothing. Plurals
 * formed by adding "s" need no entry of their own.
 */
#include "service/scene_vocabulary.hpp"

#include <array>

namespace service {
namespace {

using W = std::string_view;

constexpr std::array kBeach{W{"beach"}, W{"sand"}, W{"sandy"}, W{"shore"}, W{"seashore"}, W{"coast"}, W{"bay"}, W{"lagoon"}};
constexpr std::array kPalms{W{"palm"}, W{"palms"}, W{"palm trees"}, W{"coconut"}, W{"tropical"}, W{"tropics"}, W{"paradise"}};
constexpr std::array kPine{W{"pine"}, W{"conifer"}, W{"spruce"}, W{"fir"}, W{"taiga"}, W{"evergreen"}, W{"boreal"}, W{"cedar"}};
// FromText treats forest, woods, woodland, tree and grove as generic and drops them beside pines,
// palms or jungle; oak, maple, birch, beech and orchard keep the broad-leaf forest there. A new
// generic word has to be added to that list too.
constexpr std::array kBroadleaf{W{"forest"}, W{"woods"}, W{"woodland"}, W{"tree"}, W{"grove"}, W{"oak"}, W{"maple"}, W{"birch"}, W{"beech"}, W{"orchard"}};
// The phrases claim "rain", "tropical" and "forest" before Rain, Palms and BroadleafForest can.
constexpr std::array kJungle{W{"jungle"}, W{"rainforest"}, W{"rain forest"}, W{"tropical forest"}};
constexpr std::array kFields{W{"field"}, W{"farm"}, W{"farmland"}, W{"wheat"}, W{"crop"}, W{"countryside"}, W{"vineyard"}, W{"prairie"}};
// "poppies" is not "poppy" plus an ending, so it is listed.
constexpr std::array kFlowers{W{"flower"}, W{"blossom"}, W{"bloom"}, W{"tulip"}, W{"poppy"}, W{"poppies"}, W{"lavender"}, W{"wildflower"}};
constexpr std::array kMeadow{W{"meadow"}, W{"grass"}, W{"grassland"}, W{"pasture"}, W{"lawn"}, W{"savanna"}, W{"steppe"}};
// "downs" is listed in the plural, so "down" alone names no hills.
constexpr std::array kHills{W{"hill"}, W{"rolling"}, W{"downs"}, W{"knoll"}};
constexpr std::array kMountains{W{"mountain"}, W{"alps"}, W{"alpine"}, W{"peak"}, W{"ridge"}, W{"himalaya"}, W{"summit"}, W{"massif"}};
constexpr std::array kCanyon{W{"canyon"}, W{"gorge"}, W{"mesa"}, W{"badlands"}, W{"butte"}, W{"ravine"}};
constexpr std::array kCliffs{W{"cliff"}, W{"crag"}, W{"escarpment"}, W{"bluff"}, W{"fjord"}, W{"rock wall"}};
constexpr std::array kVolcano{W{"volcano"}, W{"volcanic"}, W{"lava"}, W{"magma"}, W{"eruption"}, W{"crater"}};
constexpr std::array kLake{W{"lake"}, W{"pond"}, W{"loch"}, W{"reservoir"}, W{"tarn"}};
constexpr std::array kRiver{W{"river"}, W{"stream"}, W{"creek"}, W{"brook"}, W{"canal"}};
constexpr std::array kWaterfall{W{"waterfall"}, W{"cascade"}};
constexpr std::array kOcean{W{"ocean"}, W{"sea"}, W{"seascape"}, W{"waves"}, W{"harbour"}, W{"harbor"}, W{"marine"}};
constexpr std::array kIslands{W{"island"}, W{"isle"}, W{"islet"}, W{"archipelago"}, W{"atoll"}};
// "icy" drops the "e" of "ice", so no ending reaches it.
constexpr std::array kIce{W{"ice"}, W{"icy"}, W{"frozen"}, W{"arctic"}, W{"antarctic"}, W{"polar"}, W{"iceberg"}, W{"tundra"}};
// The phrases take "ice" from the Ice row, but FromText adds Ice and Mountains for a glacier
// unless the negative text refuses them.
constexpr std::array kGlacier{W{"glacier"}, W{"glacial"}, W{"ice cap"}, W{"ice field"}};
constexpr std::array kDunes{W{"desert"}, W{"dune"}, W{"sahara"}, W{"oasis"}, W{"arid"}};
constexpr std::array kSnowGround{W{"snow"}, W{"snowy"}, W{"winter"}, W{"wintry"}, W{"frost"}, W{"frosty"}};
constexpr std::array kCity{W{"city"}, W{"town"}, W{"urban"}, W{"metropolis"}, W{"downtown"}, W{"street"}, W{"building"}, W{"cyberpunk"}};
// "high-rise" is split at its hyphen, so the two-word form catches it.
constexpr std::array kTowers{W{"skyline"}, W{"skyscraper"}, W{"tower"}, W{"futuristic"}, W{"highrise"}, W{"high rise"}, W{"megacity"}};
constexpr std::array kNeon{W{"neon"}, W{"synthwave"}, W{"vaporwave"}, W{"glowing signs"}, W{"cyber"}, W{"retrowave"}};
constexpr std::array kVillage{W{"village"}, W{"hamlet"}, W{"cottage"}, W{"houses"}, W{"house"}, W{"farmhouse"}, W{"cabin"}};
constexpr std::array kCastle{W{"castle"}, W{"fortress"}, W{"citadel"}, W{"palace"}, W{"kingdom"}};
constexpr std::array kRuins{W{"ruin"}, W{"ruined"}, W{"ancient"}, W{"temple"}, W{"abandoned"}, W{"crumbling"}};
constexpr std::array kRoad{W{"road"}, W{"highway"}, W{"path"}, W{"route"}, W{"lane"}, W{"trail"}, W{"avenue"}};
constexpr std::array kBridge{W{"bridge"}, W{"viaduct"}, W{"aqueduct"}};
// As a phrase, "blue sky" also keeps "blue" from becoming the colour word.
constexpr std::array kClear{W{"clear"}, W{"cloudless"}, W{"sunny"}, W{"blue sky"}};
// "partly cloudy" is matched as a phrase before Overcast can take "cloudy".
constexpr std::array kCumulus{W{"cloud"}, W{"cumulus"}, W{"puffy"}, W{"fluffy"}, W{"partly cloudy"}};
constexpr std::array kOvercast{W{"overcast"}, W{"grey"}, W{"gray"}, W{"gloomy"}, W{"dreary"}, W{"cloudy"}};
constexpr std::array kStorm{W{"storm"}, W{"thunder"}, W{"thunderstorm"}, W{"lightning"}, W{"tempest"}, W{"hurricane"}};
constexpr std::array kRain{W{"rain"}, W{"rainy"}, W{"drizzle"}, W{"downpour"}, W{"shower"}, W{"wet"}};
// The doubled "g" in "foggy" and the lost "e" in "hazy" put them out of reach of the endings.
constexpr std::array kFog{W{"fog"}, W{"foggy"}, W{"mist"}, W{"misty"}, W{"haze"}, W{"hazy"}};
// "snowing" must be exact here: left to the endings, it would go to SnowGround as "snow" plus
// "ing".
constexpr std::array kSnowfall{W{"snowfall"}, W{"snowing"}, W{"snowflake"}, W{"blizzard"}, W{"falling snow"}, W{"snowstorm"}};
constexpr std::array kAurora{W{"aurora"}, W{"northern lights"}, W{"southern lights"}, W{"borealis"}, W{"australis"}};
constexpr std::array kRainbow{W{"rainbow"}};
constexpr std::array kSunrise{W{"sunrise"}, W{"dawn"}, W{"daybreak"}, W{"sunup"}};
// "golden hour" and "golden light" keep "golden" from tinting the scene.
constexpr std::array kGoldenHour{W{"golden hour"}, W{"golden light"}, W{"late afternoon"}, W{"afternoon"}, W{"magic hour"}};
constexpr std::array kNoon{W{"noon"}, W{"midday"}, W{"daytime"}, W{"day"}, W{"morning"}, W{"bright"}};
constexpr std::array kSunset{W{"sunset"}, W{"sundown"}, W{"evening"}};
constexpr std::array kDusk{W{"dusk"}, W{"twilight"}, W{"blue hour"}, W{"gloaming"}};
// "moonlit" and "moonlight" make it night without naming a moon.
constexpr std::array kNight{W{"night"}, W{"midnight"}, W{"nocturnal"}, W{"moonlit"}, W{"moonlight"}, W{"dark"}};
constexpr std::array kStars{W{"star"}, W{"starry"}, W{"starlit"}, W{"constellation"}, W{"starfield"}};
constexpr std::array kMilkyWay{W{"milky way"}, W{"galaxy"}, W{"galactic"}};
// A bare "moon" means a full one; phrases such as "half moon" and "new moon" are matched first and
// take the word. "crescent moon" is not listed as a phrase, so it names both phases.
constexpr std::array kFullMoon{W{"full moon"}, W{"moon"}, W{"lunar"}};
constexpr std::array kHalfMoon{W{"half moon"}, W{"gibbous"}, W{"quarter moon"}, W{"first quarter"}, W{"last quarter"}};
constexpr std::array kCrescent{W{"crescent"}, W{"new moon"}, W{"sickle moon"}};
// "moons" is exact here, so the plural means planets rather than FullMoon's "moon" plus "s".
constexpr std::array kPlanets{W{"planet"}, W{"saturn"}, W{"jupiter"}, W{"alien"}, W{"exoplanet"}, W{"moons"}, W{"gas giant"}};
constexpr std::array kNebula{W{"nebula"}, W{"nebulae"}, W{"cosmic"}, W{"stardust"}};
constexpr std::array kSpace{W{"space"}, W{"outer space"}, W{"cosmos"}, W{"universe"}, W{"orbit"}, W{"spaceship"}, W{"interstellar"}};

// Row n must describe the element whose enum value is n, since VocabularyOf indexes by that value;
// a swapped pair still compiles and returns the wrong words.
constexpr std::array<VocabularyEntry, kElementCount> kVocabulary{{
    {Element::Beach, "beach", kBeach},
    {Element::Palms, "palm trees", kPalms},
    {Element::PineForest, "pine forest", kPine},
    {Element::BroadleafForest, "broad-leaf forest", kBroadleaf},
    {Element::Jungle, "jungle", kJungle},
    {Element::Fields, "fields", kFields},
    {Element::Flowers, "flowers", kFlowers},
    {Element::Meadow, "meadow", kMeadow},
    {Element::Hills, "hills", kHills},
    {Element::Mountains, "mountains", kMountains},
    {Element::Canyon, "canyon", kCanyon},
    {Element::Cliffs, "cliffs", kCliffs},
    {Element::Volcano, "volcano", kVolcano},
    {Element::Lake, "lake", kLake},
    {Element::River, "river", kRiver},
    {Element::Waterfall, "waterfall", kWaterfall},
    {Element::Ocean, "ocean", kOcean},
    {Element::Islands, "islands", kIslands},
    {Element::Ice, "ice", kIce},
    {Element::Glacier, "glacier", kGlacier},
    {Element::Dunes, "desert dunes", kDunes},
    {Element::SnowGround, "snow", kSnowGround},
    {Element::City, "city", kCity},
    {Element::Towers, "towers", kTowers},
    {Element::Neon, "neon", kNeon},
    {Element::Village, "village", kVillage},
    {Element::Castle, "castle", kCastle},
    {Element::Ruins, "ruins", kRuins},
    {Element::Road, "road", kRoad},
    {Element::Bridge, "bridge", kBridge},
    {Element::Clear, "clear sky", kClear},
    {Element::Cumulus, "cumulus", kCumulus},
    {Element::Overcast, "overcast", kOvercast},
    {Element::Storm, "storm", kStorm},
    {Element::Rain, "rain", kRain},
    {Element::Fog, "fog", kFog},
    {Element::Snowfall, "falling snow", kSnowfall},
    {Element::Aurora, "aurora", kAurora},
    {Element::Rainbow, "rainbow", kRainbow},
    {Element::Sunrise, "sunrise", kSunrise},
    {Element::GoldenHour, "golden hour", kGoldenHour},
    {Element::Noon, "noon", kNoon},
    {Element::Sunset, "sunset", kSunset},
    {Element::Dusk, "dusk", kDusk},
    {Element::Night, "night", kNight},
    {Element::Stars, "stars", kStars},
    {Element::MilkyWay, "milky way", kMilkyWay},
    {Element::FullMoon, "full moon", kFullMoon},
    {Element::HalfMoon, "half moon", kHalfMoon},
    {Element::CrescentMoon, "crescent moon", kCrescent},
    {Element::Planets, "planets", kPlanets},
    {Element::Nebula, "nebula", kNebula},
    {Element::Space, "space", kSpace},
}};

}  // namespace

// The span views a constant table, so it stays valid for the whole run.
std::span<const VocabularyEntry> Vocabulary() { return kVocabulary; }

// The value is used as the index as it stands, so it has to be below kElementCount.
const VocabularyEntry& VocabularyOf(Element element) { return kVocabulary[static_cast<std::size_t>(element)]; }

}  // namespace service
