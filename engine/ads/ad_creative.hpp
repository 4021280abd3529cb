#pragma once
// One advertisement as the ad server delivered it: its picture, already decoded, and the address
// a click leads to. A creative is data only: nothing in it is ever run.

#include <string>

#include "engine/ads/response_info.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {

struct AdCreative {
    std::string id;
    Ref<Texture2D> image;   // owned by the ad that holds the creative
    std::string clickUrl;   // http or https, checked on arrival
    ResponseInfo response;
};

}  // namespace engine
