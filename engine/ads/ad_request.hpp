#pragma once
// What a load asks the ad server for. Our house-ad server needs nothing beyond the ad unit, so a
// new request is empty; keywords are passed along for servers that pick creatives by topic.

#include <string>
#include <vector>

namespace engine {

struct AdRequest {
    std::vector<std::string> keywords;
};

}  // namespace engine
