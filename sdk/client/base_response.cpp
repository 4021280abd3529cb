/*
 * Stamps a record, and through recursion the records it lists, with the client and the rate-limit
 * numbers parsed from one response's headers.
 */
#include "sdk/client/base_response.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "sdk/client/rest_response.hpp"
#include "sdk/client/string_extensions.hpp"

namespace vellacor {

namespace {

// A decimal 32-bit integer (optional sign, digits, blanks around) and nothing else.
std::optional<std::int32_t> ParseInt32(const std::string& text) {
    std::string_view digits = Trim(text);
    // from_chars takes a minus but no plus, so one leading plus is dropped. "+-5" keeps its plus
    // and is therefore refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "12abc"; a number beyond 32 bits comes back as
    // an error.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

}  // namespace

void SetResponseData(BaseResponse& response, const RestResponse& restResponse, VellacorClient* client) {
    if (auto* list = dynamic_cast<IListResponse*>(&response)) {
        for (BaseResponse* item : list->ListItems()) {
            if (item != nullptr) SetResponseData(*item, restResponse, client);
        }
    }
    // Set before the return below, so a record gets its client even when the response has no
    // headers.
    response.client_ = client;
    const auto& headers = restResponse.Headers();
    if (!headers || headers->empty()) return;
    if (auto limit = restResponse.GetHeader("X-RateLimit-Limit")) {
        if (auto value = ParseInt32(*limit)) response.rateLimit_ = *value;
    }
    if (auto remaining = restResponse.GetHeader("X-RateLimit-Remaining")) {
        if (auto value = ParseInt32(*remaining)) response.rateLimitRemaining_ = *value;
    }
}

}  // namespace vellacor
