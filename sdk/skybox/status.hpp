#pragma once
// The state of a generation or export job. Pending, Dispatched and Processing mean the job still
// runs; All is only a history filter value. JSON carries the name, read in any letter case.

#include <array>
#include <cstdint>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

enum class Status : std::int32_t {
    All = 0,
    Pending = 1,
    Dispatched = 2,
    Processing = 3,
    Complete = 4,
    Abort = 5,
    Error = 6,
};

template <>
struct EnumNames<Status> {
    static constexpr std::array<EnumEntry<Status>, 7> entries{{
        {Status::All, "All"},
        {Status::Pending, "Pending"},
        {Status::Dispatched, "Dispatched"},
        {Status::Processing, "Processing"},
        {Status::Complete, "Complete"},
        {Status::Abort, "Abort"},
        {Status::Error, "Error"},
    }};
};

// True while the job still runs on the service (the polling loops wait for anything else).
constexpr bool IsRunning(Status status) {
    return status == Status::Pending || status == Status::Dispatched ||
           status == Status::Processing;
}

}  // namespace vellacor
