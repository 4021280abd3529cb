#pragma once
// A kind of file a skybox can be exported to. Id goes out as "type_id"; Key names the file in
// SkyboxInfo::Exports. The built-in kinds are in DefaultExportOptions.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/client/base_response.hpp"

namespace vellacor {

class SkyboxExportOption : public BaseResponse {
public:
    SkyboxExportOption() = default;
    SkyboxExportOption(std::string name, std::int32_t id, std::string key, bool isPremium)
        : _name(std::move(name)), _id(id), _key(std::move(key)), _isPremium(isPremium) {}

    static SkyboxExportOption FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;

    const std::string& Name() const { return _name; }
    std::int32_t Id() const { return _id; }
    const std::string& Key() const { return _key; }
    bool IsPremium() const { return _isPremium; }

    // An option stands for its Key where an export key is wanted.
    operator const std::string&() const { return _key; }

private:
    std::string _name;
    std::int32_t _id = 0;
    std::string _key;
    bool _isPremium = false;
};

}  // namespace vellacor
