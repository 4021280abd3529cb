#pragma once
// The generation models of the Skybox service. The number goes into "model_version"; the texts
// "Model 2" and "Model 3" are what JSON carries.

#include <array>
#include <cstdint>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

enum class SkyboxModel : std::int32_t {
    Model2 = 2,
    Model3 = 3,
};

template <>
struct EnumNames<SkyboxModel> {
    static constexpr std::array<EnumEntry<SkyboxModel>, 2> entries{{
        {SkyboxModel::Model2, "Model2", "Model 2"},
        {SkyboxModel::Model3, "Model3", "Model 3"},
    }};
};

}  // namespace vellacor
