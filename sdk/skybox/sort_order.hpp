#pragma once
// The order of a history page; sent upper case ("DESC", "ASC").

#include <array>
#include <cstdint>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

enum class SortOrder : std::int32_t {
    Desc = 0,
    Asc = 1,
};

template <>
struct EnumNames<SortOrder> {
    static constexpr std::array<EnumEntry<SortOrder>, 2> entries{{
        {SortOrder::Desc, "Desc"},
        {SortOrder::Asc, "Asc"},
    }};
};

}  // namespace vellacor
